// Fuzz target: the game shaders. The first byte chooses what runs:
//   bit 0      the device's pixel shader version: 1.0 (fixed-function "t1") or 1.1 (effects "t0")
//   bits 1-3   0 ground, 1 building, 2 reflection building, 3 people, 4 vehicle, 5 item: the rest is a
//              ".stdmat" loaded through that family's material form onto a small mesh piece, which is
//              then drawn once; 6 and 7: the rest are key bytes, looked up in every technique table
// One engine on a real device (OpenGL, offscreen under SDL) and one registry serve the whole process.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Item.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2ReflectionBuilding.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Vehicle.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Turns each input into either one draw through a material form or a round of technique lookups,
// on an engine and a loader that the first input creates and later ones reuse. The entry point
// sets the pixel shader version ahead of both paths, so neither inherits it from the previous
// input. Run and Keys use s_loader unchecked, so OpenEngine has to finish first.
std::unique_ptr<mgEngineDx> s_engine;
// Declared after s_engine so that it is destroyed first at exit, while the engine that supplied
// its device still exists.
std::unique_ptr<shdVN2Loader> s_loader;

bool OpenEngine()
{
    kxFuzzSilenceReports();
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    mgEngineFrame::s_RegisterWithDevice();
    s_engine = std::make_unique<mgEngineDx>();
    s_engine->CreateManagers();
    if (!s_engine->CreateInterface())
        std::abort();
    plWindowDesc window;
    window.width = window.height = 16;
    const uint32_t id = plCreateWindow(window);
    mgRequestedMode mode;
    mode.windowWidth = mode.fullScreenWidth = 16;
    mode.windowHeight = mode.fullScreenHeight = 16;
    mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
    s_engine->SetRequestedMode(mode);
    mgDeviceParameters parameters;
    parameters.window = id;
    if (!s_engine->DeviceInit() || !s_engine->Begin3D(&parameters))
        std::abort();
    s_loader = std::make_unique<shdVN2Loader>(s_engine->GetDispDev(), kxString("Textures/"));
    return true;
}

kxString Effect(const char* name)
{
    return kxString((std::string(BRIGADE_SOURCE_DIR) + "/Data/Shader/" + name).c_str());
}

template <class Shader>
void Run(const shdStdmat& material, const char* effect)
{
    mgTriMeshdata data;
    data.name = "Fuzz";
    data.positions.resize(8);
    data.normals.resize(8);
    data.texCoords[0].resize(8);
    kxVector<uint16_t> indices;
    for (uint16_t i : {4, 5, 6, 4, 6, 7})
        indices.push_back(i);
    shdLoadDesc desc;
    desc.meshData = &data;
    desc.indices = &indices;
    // Six indices make two triangles over vertices 4 to 7: endIndex is one past the last index,
    // while lastVertex is itself used. Vertices 0 to 3 stay unused, so the piece starts at a
    // non-zero vertex.
    desc.firstIndex = 0, desc.endIndex = 6, desc.firstVertex = 4, desc.lastVertex = 7;
    Shader shader;
    shader.Load(material, &desc, Effect(effect), kxString("Textures/"));
    const int32_t passes = shader.Begin(nullptr);
    for (int32_t i = 0; i < passes; ++i)
        shader.RenderPass(i);
    // End is paired only with a Begin that returned at least one pass.
    if (passes > 0)
        shader.End();
    s_loader->ReleaseSharedBuffers();
}

void Keys(const uint8_t* data, size_t size)
{
    for (uint32_t t = 0; t < shdVN2_TABLE_COUNT; ++t)
    {
        const shdVN2Table table = shdVN2Table(t);
        // Bytes beyond the input stay zero: with 3 input bytes and a key size of 8, key[3] to
        // key[7] are 0.
        uint8_t key[16] = {};
        const uint32_t bytes = shdVN2GetTableDesc(table).size;
        for (uint32_t i = 0; i < bytes && i < size; ++i)
            key[i] = data[i];
        const int32_t index = s_loader->Lookup(table, key);
        // Whatever the key, the lookup must give an index inside the table; an index equal to the
        // count already aborts.
        if (index < 0 || uint32_t(index) >= s_loader->GetTable(table).GetCount())
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = OpenEngine();
    (void)ready;
    if (size < 1)
        return 0;
    s_engine->SetPixelShaderVersion(data[0] & 1 ? 0xFFFF0101u : 0xFFFF0100u);
    // For example, 0x09 has bit 0 set, which selects version 1.1, and (0x09 >> 1) & 7 is 4, the
    // vehicle. Bits 4 to 7 have no effect.
    const uint32_t family = (data[0] >> 1) & 7;
    if (family >= 6)
    {
        Keys(data + 1, size - 1);
        return 0;
    }
    // Declared before the stream attached to it, so the buffer outlives the stream.
    std::vector<uint8_t> bytes(data + 1, data + size);
    kxStreamBin stream;
    stream.Attach(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
    stream.SetDirection(kxSTREAM_READ);
    shdStdmat material;
    // Nothing checks how the read went, so a material from a truncated record is still loaded and
    // drawn.
    material.Serialize(stream);
    switch (family)
    {
    case 0: Run<shdVN2Ground>(material, "VN2Ground.fx.bin"); break;
    case 1: Run<shdVN2Building>(material, "VN2Building.fx"); break;
    case 2: Run<shdVN2ReflectionBuilding>(material, "VN2ReflectionBuilding.fx"); break;
    case 3: Run<shdVN2Fireman>(material, "VN2Fireman.fx.bin"); break;
    case 4: Run<shdVN2Vehicle>(material, "VN2Vehicle.fx.bin"); break;
    // Only family 5 gets here, since 6 and 7 have already returned.
    default: Run<shdVN2Item>(material, "VN2Item.fx.bin"); break;
    }
    return 0;
}
