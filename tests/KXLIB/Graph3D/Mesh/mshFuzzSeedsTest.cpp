// Writes the seed corpora of the mesh and morph fuzz targets from the writers themselves (the older
// mesh version by hand):
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_mshMesh --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteFuzzSeeds*'   (one command line)
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Mesh/mshMorphData.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// Creates the folder when needed and replaces a seed of the same name, so the corpus can be
// written again over an old one.
void Seed(const std::filesystem::path& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A mesh over the fuzz target's six vertices: two materials, optionally a skin of three bones.
std::vector<uint8_t> MeshSeed(bool skinned, const char* morph)
{
    mshTriMesh mesh;
    mesh.GetIndices() = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4};
    // The first pair is the lowest and highest vertex used, the second a half-open index range.
    // Indices 0 to 5 use vertices 0 to 4, and indices 6 to 11 use vertices 1 to 5.
    mesh.AddMaterial(kxString("Body.stdmat"), {0, 4}, {0, 6});
    mesh.AddMaterial(kxString("Head.stdmat"), {1, 5}, {6, 12});
    mesh.GetBankName() = "fuzz.meshdata";
    mesh.GetMorphName() = morph;
    mesh.SetBoundingSphere(mmSphere({1, 0.5f, 1.25f}, 2));
    mesh.SetBoundingBox(mmAABB(0, 0, 0, 2, 1, 2.5f));
    mesh.SetMeshData(std::make_shared<mgTriMeshdata>(mshLineData(6)));
    if (skinned)
    {
        auto skin = std::make_shared<mshSkinMdl>();
        skin->GetBones().resize(3);
        const char* names[] = {"Bip01", "Bip01 Spine", "Bip01 Head"};
        for (uint32_t b = 0; b < 3; ++b)
        {
            skin->GetBones()[b].name = names[b];
            // The bones stand one above the other at heights 0, 1 and 2, so each has a different
            // bind matrix.
            skin->GetBones()[b].bindMatrix.SetTranslationMatrix({0, 0, float(b)});
        }
        mmMatrix44 identity;
        identity.SetIdentity();
        skin->SetBindShapeMatrix(identity);
        skin->GetVertices().resize(6);
        for (uint32_t v = 0; v < 6; ++v)
        {
            auto& influences = skin->GetVertices()[v].influences;
            // Mixes both cases in one skin: vertices 0 and 3 follow one bone with weight 1, the
            // others two bones. Vertex 4, for example, has bone 1 at 0.6 and bone 2 at 0.4.
            influences.resize(v % 3 == 0 ? 1 : 2);
            influences[0].bone = v % 3;
            influences[0].weight = influences.size() == 1 ? 1.0f : 0.6f;
            if (influences.size() == 2)
            {
                influences[1].bone = (v + 1) % 3;
                influences[1].weight = 0.4f;
            }
        }
        mesh.AddModifier(skin);
    }
    kxStreamBin out;
    // The stream has to be set to writing before Serialize, which uses the stream it is given for
    // its output.
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(mesh.Serialize(out, false));
    return mshWritten(out);
}

// Writes the version, the number of targets, their names and the base name by hand, so that a seed
// can carry a version chosen by the caller.
std::vector<uint8_t> MorphSeed(uint32_t version, std::initializer_list<const char*> targets)
{
    mshBytes b;
    b.u32(version).u32(uint32_t(targets.size()));
    for (const char* t : targets)
        b.text(t);
    b.text("base.meshdata");
    return b.b;
}

// GoogleTest skips tests whose name begins with DISABLED_, so a normal run writes no files.
TEST(mshMesh, DISABLED_WriteFuzzSeeds)
{
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path mesh = std::filesystem::path(root) / "mesh";
    Seed(mesh, "v106_plain.mesh", MeshSeed(false, ""));
    Seed(mesh, "v106_skinned.mesh", MeshSeed(true, ""));
    Seed(mesh, "v106_morph.mesh", MeshSeed(false, "face.morph"));
    // Version 105: the same body without the box.
    std::vector<uint8_t> old = MeshSeed(true, "");
    // The version is the first field, stored low byte first, so changing one byte turns 106 into
    // 105.
    old[0] = 105;
    // Adds up the fields before the box: version, index count, 12 indices, two 12-byte names, two
    // ranges, the 14-byte bank name and the sphere, each list or name with its 4-byte count. That
    // makes 126, so bytes 126 to 149, six floats, are removed. Changing the names or indices in
    // MeshSeed changes this sum.
    const size_t boxAt = 4 + 4 + 12 * 2 + 4 + (4 + 12) * 2 + 4 + 8 * 2 + 4 + 14 + 4 + 16;
    old.erase(old.begin() + boxAt, old.begin() + boxAt + 24);
    Seed(mesh, "v105_skinned.mesh", old);

    const std::filesystem::path morph = std::filesystem::path(root) / "morph";
    mshMorphData data;
    data.GetTargetNames().push_back(kxString("smile.meshdata"));
    data.SetBaseName(kxString("base.meshdata"));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(data.SerializeNames(out));
    Seed(morph, "v101_smile.morph", mshWritten(out));
    Seed(morph, "v100_two_targets.morph", MorphSeed(100, {"smile.meshdata", "short.meshdata"}));
    Seed(morph, "v101_none.morph", MorphSeed(101, {}));
}
} // namespace
