// Morph files: read with their base and target mesh data (files made here, named by the input),
// then blended over the base at every weight.
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Mesh/mshMorphMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <fstream>
#include <memory>

namespace
{
void Save(mgTriMeshdata& data, const std::string& path)
{
    kxFile file(kxString(path.c_str()), "wb");
    data.Serialize(file);
}

// "base.meshdata", "smile.meshdata" (positions, normals, colours move) and "short.meshdata" (fewer
// vertices) beside the input.
bool MakeFiles()
{
    // Four vertices on the x axis, at x = 0 to 3, each with a normal, a second-channel texture
    // coordinate and a colour.
    mgTriMeshdata base;
    for (int i = 0; i < 4; ++i)
    {
        base.positions.push_back({float(i), 0, 0});
        base.normals.push_back({0, 0, 1});
        base.texCoords[1].push_back({0, float(i)});
        base.colors.push_back(0x80808080u);
    }
    // A full copy, so it keeps the base's vertex count; every z goes from 0 to 2, while one
    // normal, one colour and one texture coordinate change on single vertices.
    mgTriMeshdata smile = base;
    for (auto& p : smile.positions)
        p.z += 2;
    smile.normals[0] = {1, 0, 0};
    smile.colors[1] = 0xFFFF0000u;
    smile.texCoords[1][2] = {1, 1};
    mgTriMeshdata shorter = base;
    // Only the positions shrink, to three; normals, texture coordinates and colours stay at four,
    // so the streams of this file differ in length.
    shorter.positions.pop_back();
    const std::string folder = fuzzTempFolder().string() + "/";
    Save(base, folder + "base.meshdata");
    Save(smile, folder + "smile.meshdata");
    Save(shorter, folder + "short.meshdata");
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool silent = kxFuzzSilenceReports();
    // Runs on the first input only; later inputs reuse the three mesh files and rewrite just
    // input.morph.
    static const bool made = MakeFiles();
    (void)silent;
    (void)made;
    const std::string path = fuzzTempFolder().string() + "/input.morph";
    {
        // The inner block closes the stream, so the bytes are on disk before the morph data is
        // built from that path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    }
    auto data = std::make_shared<mshMorphData>(kxString(path.c_str()));

    mshTriMesh mesh;
    auto base = std::make_shared<mgTriMeshdata>(kxString((fuzzTempFolder().string() + "/base.meshdata").c_str()));
    mesh.SetMeshData(base);
    auto morph = std::make_shared<mshMorphMdl>(data);
    mesh.AddModifier(morph);
    // Besides the usual 0 to 1, the weights go above one and below zero.
    for (float weight : {0.0f, 0.5f, 1.0f, 3.0f, -2.0f})
    {
        for (float& w : morph->GetWeights())
            w = weight;
        // The weights were written in place through references, so the modifiers are marked dirty
        // by hand before each update.
        mesh.SetModifiersDirty();
        mesh.UpdateModifiers();
    }
    return 0;
}
