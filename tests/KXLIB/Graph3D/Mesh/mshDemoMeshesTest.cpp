// The committed demo meshes: every mesh record of the demo scenes finds its ".mesh" file with its
// materials and mesh data; each mesh has the size, bounds and shader family it is made for; the
// fireman's skin moves on the bones of its scene.
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/Core/kxFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The folder comes from the build as a macro, so the tests do not depend on the directory they are
// started in.
const std::string kData = BRIGADE_DATA_FOLDER;

// False covers both a file that cannot be opened and one whose contents cannot be read, so callers
// need a single check.
bool ReadScene(siGraph& graph, const std::string& path)
{
    kxFile file(path.c_str(), "rb");
    return file.IsOpen() && graph.Serialize(file, true);
}

// Collects the names of nodes of class 5, the mesh records, parent before children and in child
// order. A name is added once for each node that carries it.
void MeshRecords(const siNode* node, std::vector<std::string>& out)
{
    if (node->classId == 5)
        out.push_back(node->name.GetText());
    for (const std::unique_ptr<siNode>& child : node->children)
        MeshRecords(child.get(), out);
}

// The same walk for class 24, the nodes that serve as bones. The order matters here: the skin test
// compares this list with the skin's bones index by index.
void Dummies(const siNode* node, std::vector<std::string>& out)
{
    if (node->classId == 24)
        out.push_back(node->name.GetText());
    for (const std::unique_ptr<siNode>& child : node->children)
        Dummies(child.get(), out);
}

// Loads the shared entry, so a second request for the same file name answers the mesh already in
// the bank.
std::shared_ptr<mshTriMesh> LoadMesh(mshBank& bank, const std::string& path)
{
    return bank.Load(kxString(path.c_str()), false);
}
} // namespace

TEST(mshDemoMeshes, EveryMeshRecordOfTheDemoScenesHasItsMeshMaterialsAndMeshData)
{
    // One bank serves all three scenes and keys meshes by bare file name, so mesh files of
    // different scenes need different names to be checked separately.
    mshBank bank;
    for (const char* scene : {"Gfx/Demo/DemoLevel.sg", "Gfx/Unit/FireVehicle/Truck.sg", "Gfx/Unit/Fireman/Fireman.sg"})
    {
        SCOPED_TRACE(scene);
        siGraph graph;
        ASSERT_TRUE(ReadScene(graph, kData + "/" + scene));
        std::vector<std::string> records;
        MeshRecords(graph.GetRoot(), records);
        // Without this, a scene in which no record was found would pass, as the loop below would
        // have nothing to do.
        ASSERT_FALSE(records.empty());
        const std::string folder = std::filesystem::path(kData + "/" + scene).parent_path().string() + "/";
        for (const std::string& record : records)
        {
            SCOPED_TRACE(record);
            // "Tyre.003" is a use of "Tyre.mesh".
            const std::string path = folder + record.substr(0, record.find('.')) + ".mesh";
            // Checked before loading because the bank answers a missing file with an empty mesh,
            // not with null. A record name without a dot is used whole, since substr then runs to
            // the end.
            ASSERT_TRUE(std::filesystem::exists(path));
            std::shared_ptr<mshTriMesh> mesh = LoadMesh(bank, path);
            ASSERT_GT(mesh->GetMaterialCount(), 0u);
            EXPECT_GT(mesh->GetVertexCount(), 0u);
            for (uint32_t i = 0; i < mesh->GetMaterialCount(); ++i)
            {
                // Materials are looked up in the "Shaders" folder beside the scene, the same place
                // from which a mesh instance takes them.
                EXPECT_TRUE(std::filesystem::exists(folder + "Shaders/" + mesh->GetMaterialName(i).GetText()))
                    << mesh->GetMaterialName(i).GetText();
                // A material has to own at least one index; first equal to end would be an empty
                // range.
                EXPECT_LT(mesh->GetIndexRange(i).first, mesh->GetIndexRange(i).end);
            }
        }
    }
}

// The level names are repeated here and the LOD file itself is not read, so a renamed level has to
// be changed in this list too.
TEST(mshDemoMeshes, TheBuildingLevelsNamedByItsLodFileAreMeshRecordsOfTheLevel)
{
    siGraph graph;
    ASSERT_TRUE(ReadScene(graph, kData + "/Gfx/Demo/DemoLevel.sg"));
    for (const char* level : {"Building01_Near", "Building01_Far"})
    {
        const siNode* node = graph.FindNode(kxString(level));
        ASSERT_NE(node, nullptr) << level;
        // Class 5 is the mesh record, the same number MeshRecords looks for.
        EXPECT_EQ(node->classId, 5);
        EXPECT_TRUE(std::filesystem::exists(kData + "/Gfx/Demo/" + level + ".mesh"));
    }
}

TEST(mshDemoMeshes, EachMeshHasItsSizeBoundsAndShaderFamily)
{
    // Lengths are in centimetres: the pond's four cells of 2 m run from -400 to 400. Bounds are
    // those of the mesh itself, before any scene transform.
    struct Case
    {
        const char* path;
        const char* dataName;
        // Counts are written as sums over the parts. A closed box has 24 vertices and 12
        // triangles, four vertices to a face so that each face has its own normals. The ladder
        // thus has 20 + 48 + 264 = 332 vertices and 10 + 24 + 132 = 166 triangles.
        uint32_t vertices, triangles;
        std::vector<std::string> materials;
        mmPnt3<float> lo, hi;
    } cases[] = {
        {"Gfx/Demo/GROUND.mesh", "VN2Ground", 21 * 21, 20 * 20 * 2, {"ground.stdmat"}, {0, 0, 0}, {10000, 10000, 0}},
        {"Gfx/Demo/Demo_Floor.mesh", "Floor", 4, 2, {"floor.stdmat"}, {-500, -500, 0}, {500, 500, 0}},
        // A pond of 4 x 3 cells of 2 m.
        {"Gfx/Demo/Demo_Water.mesh", "VN2Water", 5 * 4, 4 * 3 * 2, {"water.stdmat"}, {-400, -300, 0}, {400, 300, 0}},
        // Four walls and two gables, then two roof slopes with their eaves out to 5.5 m, ridge 11 m.
        {"Gfx/Demo/Building01_Near.mesh", "VN2Building", 16 + 6 + 8, 8 + 2 + 4, {"wall.stdmat", "roof.stdmat"},
         {-530, -550, 0}, {530, 550, 1100}},
        {"Gfx/Demo/Building01_Far.mesh", "VN2Building", 16 + 4, 8 + 2, {"wall.stdmat", "roof.stdmat"},
         {-500, -500, 0}, {500, 500, 800}},
        {"Gfx/Unit/FireVehicle/Body.mesh", "VN2Vehicle", 20, 10, {"truck_body.stdmat"}, {-140, -200, -60}, {140, 300, 160}},
        {"Gfx/Unit/FireVehicle/Cab.mesh", "VN2Vehicle", 20 + 12, 10 + 6, {"truck_body.stdmat", "truck_glass.stdmat"},
         {-141, -101, -80}, {141, 100, 160}},
        // A turntable, two rails and eleven rungs.
        {"Gfx/Unit/FireVehicle/Ladder.mesh", "VN2Vehicle", 20 + 2 * 24 + 11 * 24, 10 + 2 * 12 + 11 * 12,
         {"ladder.stdmat"}, {-60, -150, 0}, {60, 250, 20}},
        {"Gfx/Unit/FireVehicle/Tyre.mesh", "VN2Vehicle", 16 * 4 + 2 * 16 * 3, 16 * 2 + 2 * 16, {"wheel.stdmat"},
         {-18, -50, -50}, {18, 50, 50}},
        {"Gfx/Unit/FireVehicle/Beacon.mesh", "VN2Item", 20, 10, {"beacon.stdmat"}, {-18, -18, 0}, {18, 18, 22}},
        // Fifteen boxes: hips, torso, head and both arms and legs in three pieces each.
        {"Gfx/Unit/Fireman/Fireman_Body.mesh", "VN2Fireman", 15 * 24, 15 * 12, {"uniform.stdmat"}, {-26, -20, 0},
         {26, 11, 188}},
    };
    mshBank bank;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::shared_ptr<mshTriMesh> mesh = LoadMesh(bank, kData + "/" + c.path);
        // Stops the case here if the mesh data was not loaded, since the next line reads through
        // the pointer.
        ASSERT_NE(mesh->GetMeshData(), nullptr);
        EXPECT_STREQ(mesh->GetMeshData()->name.GetText(), c.dataName);
        EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
        // Three indices per triangle: the ground's 20 x 20 cells of two triangles give 800
        // triangles and 2400 indices.
        EXPECT_EQ(mesh->GetIndices().size(), 3u * c.triangles);
        ASSERT_EQ(mesh->GetMaterialCount(), c.materials.size());
        for (uint32_t i = 0; i < mesh->GetMaterialCount(); ++i)
            EXPECT_EQ(mesh->GetMaterialName(i).GetText(), c.materials[i]);
        // The last material's range has to end at the last index, so no triangles are left over
        // behind it.
        EXPECT_EQ(mesh->GetIndexRange(c.materials.size() - 1).end, 3u * c.triangles);
        const mmAABB& box = mesh->GetBoundingBox();
        // The corners are copied into arrays so that one loop can compare all three axes and name
        // the one that differs.
        const float lo[3] = {c.lo.x, c.lo.y, c.lo.z}, hi[3] = {c.hi.x, c.hi.y, c.hi.z};
        const float bmin[3] = {box.min.x, box.min.y, box.min.z}, bmax[3] = {box.max.x, box.max.y, box.max.z};
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(bmin[a], lo[a], 0.01f) << "axis " << a;
            EXPECT_NEAR(bmax[a], hi[a], 0.01f) << "axis " << a;
        }
        // The sphere holds every vertex (positions are stored packed: within a centimetre).
        const mmSphere& sphere = mesh->GetBoundingSphere();
        for (const mmPnt3<float>& p : mesh->GetMeshData()->positions)
            ASSERT_LE((p - sphere.centre).Length(), sphere.radius + 1.0f);
        // One normal per vertex; the two arrays are read with the same index.
        EXPECT_EQ(mesh->GetMeshData()->normals.size(), c.vertices);
    }
}

TEST(mshDemoMeshes, TheFiremanIsSkinnedOnTheBonesOfItsSceneTwoInfluencesPerVertex)
{
    siGraph graph;
    ASSERT_TRUE(ReadScene(graph, kData + "/Gfx/Unit/Fireman/Fireman.sg"));
    std::vector<std::string> bones;
    // The scene's dummies in walking order are the expected bone list.
    Dummies(graph.GetRoot(), bones);
    mshBank bank;
    std::shared_ptr<mshTriMesh> mesh = LoadMesh(bank, kData + "/Gfx/Unit/Fireman/Fireman_Body.mesh");
    mshSkinMdl* skin = mesh->GetSkin();
    ASSERT_NE(skin, nullptr);
    // Fatal, because the loop below indexes the scene's names with the skin's bone numbers.
    ASSERT_EQ(skin->GetBoneCount(), bones.size());
    EXPECT_LE(skin->GetBoneCount(), 20u); // one palette of the people's shader
    for (uint32_t i = 0; i < skin->GetBoneCount(); ++i)
        EXPECT_EQ(skin->GetBone(i).name.GetText(), bones[i]);
    // The skin keeps one entry per mesh vertex at the same index. The loops further down rely on
    // this when they use v for both.
    ASSERT_EQ(skin->GetVertices().size(), mesh->GetVertexCount());
    // The graphics card skins it in one palette.
    skin->Split(20, mesh->GetIndices(), 0, uint32_t(mesh->GetIndices().size()));
    // With at most 20 bones, a palette of 20 holds them all, so the whole index range stays in one
    // piece and no skinning on the processor is needed.
    EXPECT_EQ(skin->GetPieces().size(), 1u);
    EXPECT_FALSE(skin->NeedsProcessorSkinning());
    for (const mshSkinVertex& vertex : skin->GetVertices())
    {
        // Fatal, as the next lines read the second influence.
        ASSERT_EQ(vertex.influences.size(), 2u);
        EXPECT_NE(vertex.influences[0].bone, vertex.influences[1].bone);
        // Weights have to add up to one; otherwise a vertex would shrink towards the origin or
        // move away from it even in the bind pose.
        EXPECT_NEAR(vertex.influences[0].weight + vertex.influences[1].weight, 1.0f, 1e-6f);
    }

    // In the bind pose the skin gives the stored vertices back; the left arm reaching 50 cm forward
    // (-Y) moves the left hand whole and leaves the right one.
    kxVector<mmMatrix44> skeleton;
    // The arm's slots are upper arm, forearm and hand in that order; the checks at the end use
    // slot 2 as the hand.
    uint32_t leftArm[3] = {}, rightHand = 0;
    for (uint32_t i = 0; i < skin->GetBoneCount(); ++i)
    {
        // Starting from the bind matrices, in the skin's bone order, makes each bone's movement
        // zero.
        skeleton.push_back(skin->GetBone(i).bindMatrix);
        const std::string name = skin->GetBone(i).name.GetText();
        if (name == "Bip01 L UpperArm")
            leftArm[0] = i;
        if (name == "Bip01 L Forearm")
            leftArm[1] = i;
        if (name == "Bip01 L Hand")
            leftArm[2] = i;
        if (name == "Bip01 R Hand")
            rightHand = i;
    }
    // The mesh is given a pointer to the vector. The later change to the matrices takes effect
    // without a second call, so the vector must stay alive while the mesh uses it.
    mesh->SetSkeleton(&skeleton);
    // The modifiers have to be marked dirty after the matrices change and before the update, or
    // the update has no sign that there is new work.
    mesh->SetModifiersDirty();
    mesh->UpdateModifiers();
    const mgTriMeshdata& source = *mesh->GetMeshData();
    const mgTriMeshdata* out = mesh->GetCurrentMeshData();
    // Skinning writes to a separate copy. The stored vertices stay as they were loaded, which is
    // what lets them serve as the reference below.
    ASSERT_NE(out, &source);
    for (uint32_t v = 0; v < source.GetVertexCount(); ++v)
        ASSERT_LT((out->positions[v] - source.positions[v]).Length(), 0.01f) << v;

    // Row 3 holds the translation, so this moves y. The matrices are not relative to a parent:
    // moving the upper arm alone would leave the forearm and hand behind, so all three are
    // shifted.
    for (uint32_t bone : leftArm)
        skeleton[bone].m[3][1] -= 50.0f;
    mesh->SetModifiersDirty();
    mesh->UpdateModifiers();
    int leftHand = 0, right = 0;
    for (uint32_t v = 0; v < source.GetVertexCount(); ++v)
    {
        const auto& influences = skin->GetVertices()[v].influences;
        const mmPnt3<float> moved = out->positions[v] - source.positions[v];
        // The first influence decides which part a vertex belongs to. The full -50 is reached only
        // if the second bone moved as well: weights of 0.6 and 0.4 would give -30 and -20.
        if (influences[0].bone == leftArm[2])
        {
            ++leftHand;
            EXPECT_NEAR(moved.y, -50.0f, 0.01f);
            EXPECT_NEAR(moved.x, 0.0f, 0.01f);
        }
        if (influences[0].bone == rightHand)
        {
            ++right;
            EXPECT_LT(moved.Length(), 0.01f);
        }
    }
    // Each hand is one box of 24 vertices. The count also proves that the checks inside the loop
    // really ran.
    EXPECT_EQ(leftHand, 24);
    EXPECT_EQ(right, 24);
}
