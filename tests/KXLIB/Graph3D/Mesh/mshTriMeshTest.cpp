// Triangle meshes and the ".mesh" file: the fields as stored, old versions, the mesh-data binding
// (shared and unique), the checks of a read mesh and its skin, the ray test and the statistics.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphMdl.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The indices of a material run from first up to but not including end, so (0, 3) and (3, 6) cover
// six indices without overlap.
struct Material
{
    const char* name;
    uint32_t first, end;
};

// A mesh file body of the given fields.
struct MeshFile
{
    uint32_t version = 106;
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    std::vector<Material> materials = {{"Wall.stdmat", 0, 3}, {"Roof.stdmat", 3, 6}};
    int32_t rangeCount = -1; // -1: one per material
    const char* bank = "quad.meshdata";
    float sphere[4] = {1, 2, 3, 2};
    float box[6] = {-5, -6, -7, 5, 6, 7};
    uint32_t hasSkin = 0;
    std::vector<uint8_t> skin;
    const char* morph = "";

    // Writes the fields in file order without checking them, so a test can change one field and
    // get a broken file that is sound otherwise. The skin bytes are written as given, whatever
    // hasSkin says.
    std::vector<uint8_t> Bytes() const
    {
        mshBytes b;
        b.u32(version).u32(uint32_t(indices.size()));
        for (uint16_t i : indices)
            b.u16(i);
        b.u32(uint32_t(materials.size()));
        for (const Material& m : materials)
            b.text(m.name);
        b.u32(rangeCount < 0 ? uint32_t(materials.size()) : uint32_t(rangeCount));
        // A range count above the material count is padded with (0, 0) ranges, and a smaller one
        // cuts the list short. Either way the count in the file agrees with the ranges that follow
        // it, so only the mismatch with the materials is wrong.
        for (size_t i = 0; i < (rangeCount < 0 ? materials.size() : size_t(rangeCount)); ++i)
            b.u32(i < materials.size() ? materials[i].first : 0).u32(i < materials.size() ? materials[i].end : 0);
        b.text(bank).u32(100);
        for (float f : sphere)
            b.f32(f);
        // Files before version 106 have no box. Writing it for them would shift the fields that
        // follow.
        if (version >= 106)
            for (float f : box)
                b.f32(f);
        b.u32(hasSkin);
        b.b.insert(b.b.end(), skin.begin(), skin.end());
        b.text(morph);
        return b.b;
    }
    void Save(const char* path) const { mshBytes{Bytes()}.Save(path); }
};

// Four vertices of a unit square in the z = 0 plane, facing +z.
mgTriMeshdata Quad()
{
    mgTriMeshdata d;
    d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    d.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    d.name = "Quad";
    return d;
}

class mshTriMeshFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("Mesh");
        mgTriMeshdata quad = Quad();
        mshSaveData(quad, "Mesh/quad.meshdata");
    }
    // A skin record for the quad: bones named, each vertex on the given bone.
    static std::vector<uint8_t> SkinRecord(uint32_t bones, std::vector<uint32_t> vertexBones)
    {
        // Each vertex gets one influence of weight 1 with a zero offset. The bone numbers are not
        // checked against the bone count, which lets a test name a bone that does not exist.
        mshBytes b;
        b.u32(100).u8(0).identity().u32(bones);
        for (uint32_t i = 0; i < bones; ++i)
            b.text(("Bone" + std::to_string(i)).c_str()).identity();
        b.u32(uint32_t(vertexBones.size()));
        for (uint32_t bone : vertexBones)
            b.u32(1).u32(bone).f32(1).f32(0).f32(0).f32(0);
        return b.b;
    }
};

TEST_F(mshTriMeshFile, ReadsEveryFieldAndComputesTheVertexRanges)
{
    MeshFile f;
    f.Save("Mesh/house.mesh");
    mshTriMesh mesh;
    ASSERT_TRUE(mesh.Load(kxString("Mesh/house.mesh"), false));
    EXPECT_STREQ(mesh.GetDirectory().GetText(), "Mesh/");
    ASSERT_EQ(mesh.GetMaterialCount(), 2u);
    EXPECT_STREQ(mesh.GetMaterialName(1).GetText(), "Roof.stdmat");
    EXPECT_EQ(mesh.GetIndexRange(1).first, 3u);
    // The ranges come from the indices and include both ends: {0, 1, 2} gives 0 to 2 and {2, 1, 3}
    // gives 1 to 3. The file does not store them.
    EXPECT_EQ(mesh.GetVertexRange(0).min, 0u);
    EXPECT_EQ(mesh.GetVertexRange(0).max, 2u);
    EXPECT_EQ(mesh.GetVertexRange(1).min, 1u);
    EXPECT_EQ(mesh.GetVertexRange(1).max, 3u);
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.GetCurrentMeshData(), mesh.GetMeshData().get());
    EXPECT_EQ(mesh.GetBoundingSphere().radius, 2.0f);
    EXPECT_EQ(mesh.GetBoundingBox().min.x, -5.0f);
    EXPECT_EQ(mesh.GetBoundingBox().max.z, 7.0f);
    EXPECT_EQ(mesh.GetSkin(), nullptr);
    EXPECT_FALSE(mesh.HasModifiers());
    // The string starts non-empty to show that the statistics are appended and do not replace the
    // text. Six indices make two faces.
    kxString stats("x");
    mesh.GetStats(stats);
    EXPECT_STREQ(stats.GetText(), "x2 Faces\n4 Vertex\n");
}

TEST_F(mshTriMeshFile, AVersion105FileTakesItsBoxFromTheSphere)
{
    MeshFile f;
    f.version = 105;
    f.Save("Mesh/old.mesh");
    mshTriMesh mesh;
    ASSERT_TRUE(mesh.Load(kxString("Mesh/old.mesh"), false));
    // The box encloses the sphere: centre (1, 2, 3) minus and plus radius 2 gives (-1, 0, 1) to
    // (3, 4, 5).
    const mmAABB& box = mesh.GetBoundingBox();
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.min.y, 0.0f);
    EXPECT_EQ(box.min.z, 1.0f);
    EXPECT_EQ(box.max.x, 3.0f);
    EXPECT_EQ(box.max.y, 4.0f);
    EXPECT_EQ(box.max.z, 5.0f);
    EXPECT_EQ(mesh.GetMaterialCount(), 2u);
}

TEST_F(mshTriMeshFile, AHasSkinValueOtherThanOneReadsNoSkin)
{
    MeshFile f;
    // The value is not zero, but no skin record follows. If the loader took it for true, it would
    // read the morph name as the start of a skin.
    f.hasSkin = 2;
    f.morph = "";
    f.Save("Mesh/noskin.mesh");
    mshTriMesh mesh;
    ASSERT_TRUE(mesh.Load(kxString("Mesh/noskin.mesh"), false));
    EXPECT_EQ(mesh.GetSkin(), nullptr);
    EXPECT_TRUE(mesh.GetMorphName().IsEmpty());
    EXPECT_EQ(mesh.GetMaterialCount(), 2u);
}

TEST_F(mshTriMeshFile, MeshesNamingOneDataFileShareItAndUniqueLoadsGetNumberedCopies)
{
    mgTriMeshdata quad = Quad();
    // The data file has a name of its own because the bank is shared by the whole process, and
    // entries left by other tests would disturb the checks.
    mshSaveData(quad, "Mesh/tile.meshdata");
    MeshFile f;
    f.bank = "tile.meshdata";
    f.Save("Mesh/tile.mesh");
    mshTriMesh a, b, c, d;
    ASSERT_TRUE(a.Load(kxString("Mesh/tile.mesh"), false));
    ASSERT_TRUE(b.Load(kxString("Mesh/tile.mesh"), false));
    EXPECT_EQ(a.GetMeshData(), b.GetMeshData());
    mgBank<mgTriMeshdata>& bank = mgEngineBank::s_GetTriMeshBank();
    EXPECT_NE(bank.Find(kxString("TILE.MESHDATA")), bank.end());

    // The counter is shared too, so its value here depends on what was loaded before. The expected
    // names are built relative to it instead of from fixed numbers.
    const int32_t counter = mgBank<mgTriMeshdata>::GetCounter();
    ASSERT_TRUE(c.Load(kxString("Mesh/tile.mesh"), true));
    ASSERT_TRUE(d.Load(kxString("Mesh/tile.mesh"), true));
    EXPECT_NE(c.GetMeshData(), a.GetMeshData());
    EXPECT_NE(c.GetMeshData(), d.GetMeshData());
    EXPECT_EQ(c.GetVertexCount(), 4u);
    // The number takes the place of the dot in the upper-case name: with the counter at 4, the
    // first copy is TILE<5>MESHDATA. Unique copies are entered in the bank as well and can be
    // found there under these names.
    const std::string first = "TILE<" + std::to_string(counter + 1) + ">MESHDATA";
    const std::string second = "TILE<" + std::to_string(counter + 2) + ">MESHDATA";
    auto it = bank.Find(kxString(first.c_str()));
    ASSERT_NE(it, bank.end());
    EXPECT_EQ(it->value, c.GetMeshData());
    it = bank.Find(kxString(second.c_str()));
    ASSERT_NE(it, bank.end());
    EXPECT_EQ(it->value, d.GetMeshData());
}

TEST_F(mshTriMeshFile, AWrittenMeshReadsBackEqualWithItsVertexRangesRecomputed)
{
    mshTriMesh mesh;
    mesh.GetIndices() = {0, 1, 2, 2, 1, 3};
    // The vertex ranges (7, 7) and (9, 9) are wrong on purpose. If they reached the file or
    // survived loading, the checks below would find them.
    mesh.AddMaterial(kxString("A.stdmat"), {7, 7}, {0, 3});
    mesh.AddMaterial(kxString("B.stdmat"), {9, 9}, {3, 6});
    // The mesh file stores this name and not the vertices. The reloaded mesh gets its data from
    // quad.meshdata on disk, which is why the fixture has to write that file first.
    mesh.GetBankName() = "quad.meshdata";
    mesh.SetBoundingSphere(mmSphere({0.5f, 0.5f, 0}, 0.75f));
    mesh.SetBoundingBox(mmAABB(0, 0, 0, 1, 1, 0));
    mesh.SetMeshData(std::make_shared<mgTriMeshdata>(Quad()));
    auto skin = std::make_shared<mshSkinMdl>();
    skin->GetBones().resize(1);
    skin->GetBones()[0].name = "Root";
    skin->GetVertices().resize(4);
    skin->GetVertices()[3].influences.resize(1);
    skin->GetVertices()[3].influences[0].weight = 1;
    mesh.AddModifier(skin);
    {
        kxFile file(kxString("Mesh/written.mesh"), "wb");
        ASSERT_TRUE(mesh.Serialize(file, false));
    }
    mshTriMesh back;
    ASSERT_TRUE(back.Load(kxString("Mesh/written.mesh"), false));
    EXPECT_EQ(back.GetIndices(), mesh.GetIndices());
    ASSERT_EQ(back.GetMaterialCount(), 2u);
    EXPECT_STREQ(back.GetMaterialName(0).GetText(), "A.stdmat");
    EXPECT_EQ(back.GetIndexRange(1).end, 6u);
    EXPECT_EQ(back.GetVertexRange(0).min, 0u); // recomputed, not the (7, 7) given
    EXPECT_EQ(back.GetVertexRange(1).max, 3u);
    EXPECT_STREQ(back.GetBankName().GetText(), "quad.meshdata");
    EXPECT_EQ(back.GetBoundingSphere().radius, 0.75f);
    EXPECT_EQ(back.GetBoundingBox().max.y, 1.0f);
    ASSERT_NE(back.GetSkin(), nullptr);
    EXPECT_EQ(back.GetSkinBoneCount(), 1u);
    EXPECT_STREQ(back.GetSkinBone(0).name.GetText(), "Root");
    EXPECT_EQ(back.GetSkin()->GetVertices()[3].influences.size(), 1u);
    EXPECT_TRUE(back.GetMorphName().IsEmpty());
    EXPECT_EQ(back.GetCurrentMeshData(), back.GetSkin()->GetOutput());
}

TEST_F(mshTriMeshFile, AMissingFileIsReportedAndTheMeshStaysEmpty)
{
    kxErrorCapture capture({kxERR_ASSERT});
    mshTriMesh mesh;
    EXPECT_FALSE(mesh.Load(kxString("Mesh/none.mesh"), false));
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "couldn't open trimesh file<Mesh/none.mesh>\n"));
    EXPECT_EQ(mesh.GetMaterialCount(), 0u);
    mmPnt3<float> hit;
    // A mesh that failed to load has no mesh data, and the ray test must answer with a miss
    // instead of reading it.
    EXPECT_FALSE(mesh.TestRay(hit, {{0, 0, 1}, {0, 0, -1}}, true, nullptr));
}

TEST_F(mshTriMeshFile, AMeshThatBreaksItsInvariantsIsReportedAndLoadsEmpty)
{
    struct Case
    {
        const char* what;
        MeshFile file;
    };
    std::vector<Case> cases;
    cases.push_back({"index beyond the vertices", MeshFile()});
    // The quad has four vertices, so 4 is the first index outside the valid 0 to 3.
    cases.back().file.indices[4] = 4;
    cases.push_back({"range beyond the indices", MeshFile()});
    // The file has six indices, so a range that ends at 9 reaches three past them.
    cases.back().file.materials[1].end = 9;
    cases.push_back({"range ending before it starts", MeshFile()});
    cases.back().file.materials[0] = {"Wall.stdmat", 3, 0};
    cases.push_back({"fewer ranges than materials", MeshFile()});
    cases.back().file.rangeCount = 1;
    cases.push_back({"more ranges than materials", MeshFile()});
    cases.back().file.rangeCount = 3;
    cases.push_back({"data outside the data root", MeshFile()});
    cases.back().file.bank = "../../../../quad.meshdata";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.file.Save("Mesh/bad.mesh");
        kxErrorCapture capture({kxERR_STREAM, kxERR_FILE});
        mshTriMesh mesh;
        // Load returns true although the mesh was refused, while a file that cannot be opened
        // gives false. A caller that needs to know whether there is anything to draw has to look
        // at the contents.
        EXPECT_TRUE(mesh.Load(kxString("Mesh/bad.mesh"), false));
        EXPECT_EQ(mesh.GetMaterialCount(), 0u);
        EXPECT_TRUE(mesh.GetIndices().empty());
        ASSERT_FALSE(capture.Texts(kxERR_STREAM).empty());
        // The last stream report has to name the mesh file, so that a broken file can be found
        // from the log.
        EXPECT_NE(capture.Texts(kxERR_STREAM).back().find("Mesh/bad.mesh"), std::string::npos);
    }
}

TEST_F(mshTriMeshFile, CountsBeyondTheBytesLeftAreRefused)
{
    mshBytes b;
    // The count would ask for two gigabytes of 16-bit indices while the file ends after eight
    // bytes. It has to be compared with the remaining bytes before memory is reserved.
    b.u32(106).u32(0x40000000); // a billion indices in a file of a few bytes
    b.Save("Mesh/huge.mesh");
    kxErrorCapture capture({kxERR_STREAM});
    mshTriMesh mesh;
    EXPECT_TRUE(mesh.Load(kxString("Mesh/huge.mesh"), false));
    EXPECT_TRUE(mesh.GetIndices().empty());
    EXPECT_FALSE(capture.Texts(kxERR_STREAM).empty());
}

TEST_F(mshTriMeshFile, AnEmptyRangeIsEmpty)
{
    MeshFile f;
    // The range starts at the end of the six indices and holds none. That is valid, unlike a range
    // that ends before it starts.
    f.materials.push_back({"Empty.stdmat", 6, 6});
    f.Save("Mesh/emptyrange.mesh");
    mshTriMesh mesh;
    ASSERT_TRUE(mesh.Load(kxString("Mesh/emptyrange.mesh"), false));
    ASSERT_EQ(mesh.GetMaterialCount(), 3u);
    // There is no index to take a minimum or maximum from, so the result is (0, 0) and not the
    // starting values of a search.
    EXPECT_EQ(mesh.GetVertexRange(2).min, 0u);
    EXPECT_EQ(mesh.GetVertexRange(2).max, 0u);
}

TEST_F(mshTriMeshFile, ASkinThatDoesNotFitIsDroppedAndTheMeshDrawsUnskinned)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> skin;
    };
    // The quad has four vertices. The first record names bone 2 where 0 and 1 exist, the second
    // has three lists and the third has five.
    const Case cases[] = {
        {"bone index beyond the bones", SkinRecord(2, {0, 1, 2, 0})},
        {"fewer vertex lists than vertices", SkinRecord(2, {0, 1, 1})},
        {"more vertex lists than vertices", SkinRecord(2, {0, 1, 1, 0, 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshFile f;
        f.hasSkin = 1;
        f.skin = c.skin;
        f.Save("Mesh/badskin.mesh");
        kxErrorCapture capture({kxERR_STREAM});
        mshTriMesh mesh;
        ASSERT_TRUE(mesh.Load(kxString("Mesh/badskin.mesh"), false));
        EXPECT_EQ(mesh.GetSkin(), nullptr);
        EXPECT_FALSE(mesh.HasModifiers());
        // With the skin dropped no modifier remains, so the current data is the mesh's own data
        // again and not an output that is never updated.
        EXPECT_EQ(mesh.GetCurrentMeshData(), mesh.GetMeshData().get());
        EXPECT_EQ(mesh.GetMaterialCount(), 2u); // the mesh itself is sound
        EXPECT_EQ(capture.Texts(kxERR_STREAM).size(), 1u);
    }
    // A fitting record made by the same helper loads, which shows that the cases above fail for
    // their counts and not for their format.
    MeshFile good;
    good.hasSkin = 1;
    good.skin = SkinRecord(2, {0, 1, 1, 0});
    good.Save("Mesh/goodskin.mesh");
    mshTriMesh mesh;
    ASSERT_TRUE(mesh.Load(kxString("Mesh/goodskin.mesh"), false));
    ASSERT_NE(mesh.GetSkin(), nullptr);
    EXPECT_STREQ(mesh.GetSkinBone(1).name.GetText(), "Bone1");
}

TEST_F(mshTriMeshFile, AMorphNamedByTheMeshFollowsTheSkinInTheChain)
{
    mshBytes morph;
    // Target and base are the same file, so the deltas are zero. The morph still joins the chain
    // and reports its one target.
    morph.u32(101).u32(1).text("quad.meshdata").text("quad.meshdata");
    morph.Save("Mesh/quad.morph");
    MeshFile f;
    f.hasSkin = 1;
    f.skin = SkinRecord(1, {0, 0, 0, 0});
    f.morph = "quad.morph";
    f.Save("Mesh/morphed.mesh");
    mshTriMesh mesh;
    ASSERT_TRUE(mesh.Load(kxString("Mesh/morphed.mesh"), false));
    ASSERT_NE(mesh.GetSkin(), nullptr);
    ASSERT_NE(mesh.GetMorph(), nullptr);
    // The skin has to come first: the morph reads the skin's output, and its own output is what
    // gets drawn and tested.
    EXPECT_EQ(mesh.GetMorph()->GetSource(), mesh.GetSkin()->GetOutput());
    EXPECT_EQ(mesh.GetCurrentMeshData(), mesh.GetMorph()->GetOutput());
    EXPECT_EQ(mesh.GetMorphTargetCount(), 1u);
    EXPECT_STREQ(mesh.GetMorphTargetName(0).GetText(), "quad.meshdata");
}

// Two triangles one behind the other along -z, the far one first in material order.
mshTriMesh& RayMesh()
{
    static mshTriMesh mesh;
    // The mesh is built on the first call and shared by the ray tests after that. The material
    // count serves as the sign that this has been done, so a test must not change the mesh.
    if (mesh.GetMaterialCount() == 0)
    {
        auto d = std::make_shared<mgTriMeshdata>();
        d->positions = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 5}, {4, 0, 5}, {0, 4, 5}};
        mesh.SetMeshData(d);
        mesh.GetIndices() = {0, 1, 2, 3, 4, 5};
        mesh.AddMaterial(kxString("Far"), {0, 2}, {0, 3});
        mesh.AddMaterial(kxString("Near"), {3, 5}, {3, 6});
    }
    return mesh;
}

TEST(mshTriMeshRay, WithoutTheNearestFlagTheFirstHitInMaterialOrderWins)
{
    mshTriMesh& mesh = RayMesh();
    mmPnt3<float> hit, normal;
    const mmLine ray{{1, 1, 10}, {0, 0, -1}};
    ASSERT_TRUE(mesh.TestRay(hit, ray, false, &normal));
    EXPECT_EQ(hit.z, 0.0f);
    // The normal is the cross product of the edges (4, 0, 0) and (0, 4, 0), which is (0, 0, 16).
    // It is not normalised, so a caller that needs a unit vector has to do that itself.
    EXPECT_EQ(normal.z, 16.0f);
    ASSERT_TRUE(mesh.TestRay(hit, ray, true, &normal));
    // The triangle at z = 5 is nearer to the ray's start at z = 10, but it belongs to the second
    // material. It is found only when the search goes on after the first hit.
    EXPECT_EQ(hit.z, 5.0f);
    EXPECT_EQ(normal.z, 16.0f);
}

TEST(mshTriMeshRay, AMissLeavesTheHitAtTheLargestFloat)
{
    mshTriMesh& mesh = RayMesh();
    mmPnt3<float> hit;
    EXPECT_FALSE(mesh.TestRay(hit, {{10, 10, 10}, {0, 0, -1}}, true, nullptr));
    // The hit is overwritten even on a miss, so a caller cannot keep an earlier point in it and
    // has to look at the return value first.
    EXPECT_EQ(hit.x, FLT_MAX);
    EXPECT_EQ(hit.z, FLT_MAX);
}
} // namespace
