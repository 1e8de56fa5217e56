// Writes the seed corpus of the graphics streams' fuzz target (tests/fuzz/fuzzDeviceStreams.cpp) into
// the folder named by BRIGADE_DEVICE_CORPUS_DIR. Disabled in normal runs; from the repository's root:
//   BRIGADE_DEVICE_CORPUS_DIR=$PWD/tests/fuzz/corpus/device build/<dir>/tests/KXLIB/Graph3D/LowLevel/test_mgVertexDx
//   --gtest_also_run_disabled_tests --gtest_filter='mgDeviceStreamsCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by a stream the code writes; older camera versions are the same
// stream with its version set back.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "tests/PLATFORM/Device3D/pl3DTestDevice.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
class mgDeviceStreamsCorpus : public pl3DDeviceTest
{
protected:
    void Seed(const std::string& name, uint8_t reader, const std::vector<uint8_t>& stream)
    {
        std::ofstream out(std::string(m_dir) + "/" + name, std::ios::binary);
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    template <class T> std::vector<uint8_t> Write(T& object)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(object.Serialize(out));
        return {out.GetBuffer(), out.GetBuffer() + out.GetSize()};
    }
    const char* m_dir = nullptr;
};

TEST_F(mgDeviceStreamsCorpus, DISABLED_WriteTheSeeds)
{
    m_dir = std::getenv("BRIGADE_DEVICE_CORPUS_DIR");
    ASSERT_NE(m_dir, nullptr) << "BRIGADE_DEVICE_CORPUS_DIR names the corpus folder";

    // Cameras: the newest version written, the two older ones by their version word.
    mgCamera camera;
    camera.SetName("Cam_StartPos");
    camera.SetProjection(0.8f, 4.0f / 3.0f, 10.0f, 50000.0f);
    std::vector<uint8_t> cameraStream = Write(camera);
    for (uint8_t version : {100, 101, 102})
    {
        cameraStream[0] = version;
        Seed("camera_v" + std::to_string(version), 0, cameraStream);
    }

    // Vertex buffers: by format word, by declaration, and empty.
    mgVBDx byFormat(device);
    byFormat.Init();
    byFormat.Create(3, 0, 0x21, pl3DPT_TRIANGLELIST);
    for (uint32_t i = 0; i < 3; ++i)
    {
        byFormat.SetPositionRHW(i, float(i), 2.0f * float(i), 0.5f, 1.0f);
        byFormat.SetDiffuse(i, 0xFF102030u + i);
    }
    byFormat.Unlock();
    Seed("mgvb_format_0x21", 1, Write(byFormat));

    mgVBDeclaration declaration;
    declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    declaration.AddElementSimple(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD);
    mgVBDx byDeclaration(device);
    byDeclaration.Init();
    byDeclaration.CreateFromDeclaration(2, 0, declaration, 0, pl3DPT_LINELIST);
    byDeclaration.Unlock();
    Seed("mgvb_declaration", 1, Write(byDeclaration));

    mgVBDx empty(device);
    empty.Init();
    Seed("mgvb_empty", 1, Write(empty));

    // Declarations: three elements on stream 0, and one on stream 1.
    Seed("decl_three_elements", 2, Write(declaration));
    mgVBDeclaration second;
    second.AddStreamElement(1, pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
    Seed("decl_stream1", 2, Write(second));
}
} // namespace
