// Skin models: the two skinning methods, the skeleton hand-over, the record in the mesh file, the
// checks of a read skin, and the cutting into pieces of bounded bone count.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/math/mmQuaternion.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
mmPnt3<float> Apply(const mmMatrix44& m, const mmPnt3<float>& p)
{
    // Expected positions are computed with the library's point transform, so the tests check the
    // blending and the palette rather than matrix conventions.
    mmPnt3<float> out;
    mmTransformPoint(out, m, p);
    return out;
}

void ExpectNear(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    // The tolerance is wider than exact equality needs, because poses go through sines, cosines
    // and matrix products before they are blended.
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

mshSkinInfluence Influence(uint32_t bone, float weight, mmPnt3<float> offset = {})
{
    // The palette pointer is left alone here; BindPalette fills it once the influence sits in its
    // vertex.
    mshSkinInfluence i;
    i.bone = bone;
    i.weight = weight;
    i.offset = offset;
    return i;
}

// A mesh with one skin of `bones` bones (identity bind matrices) over the given data.
struct SkinnedMesh
{
    explicit SkinnedMesh(uint32_t bones, std::shared_ptr<mgTriMeshdata> data)
    {
        mesh.SetMeshData(data);
        auto s = std::make_shared<mshSkinMdl>();
        mmMatrix44 identity;
        identity.SetIdentity();
        s->SetBindShapeMatrix(identity);
        // Identity bind matrices make each palette entry equal to the bone's skeleton matrix, so
        // expected values can be worked out from the pose alone. Each vertex gets an empty
        // influence list, which the test fills before it calls Done.
        s->GetBones().resize(bones);
        for (mshSkinBone& b : s->GetBones())
            b.bindMatrix = identity;
        s->GetVertices().resize(data->GetVertexCount());
        skin = s.get();
        mesh.AddModifier(s);
    }
    // Call this after the influences are assigned. It points each influence at the palette entry
    // of its bone, and influences assigned later would lack that pointer.
    void Done() { skin->BindPalette(); }
    const mgTriMeshdata& Out() const { return *mesh.GetCurrentMeshData(); }

    mshTriMesh mesh;
    mshSkinMdl* skin = nullptr;
};

mmMatrix44 Pose(float angle, mmPnt3<float> translation)
{
    mmMatrix44 m;
    // The translation is set after the rotation and is not turned by it: a point is rotated about
    // the origin first and then moved.
    m.SetRotationZ(angle);
    m.SetTranslation(translation);
    return m;
}

TEST(mshSkinMdl, BindPoseMethodBlendsPositionsAndTakesTheNormalOfTheFirstInfluence)
{
    auto data = std::make_shared<mgTriMeshdata>();
    data->positions = {{10, 20, 30}};
    data->normals = {{0, 3, 0}}; // not unit: the bind-pose method normalises
    SkinnedMesh s(6, data);
    // Bone 3 comes first although bone 5 has three times its weight. The normal follows the order
    // of the list, not the largest weight.
    s.skin->GetVertices()[0].influences = {Influence(3, 0.25f), Influence(5, 0.75f)};
    s.Done();
    kxVector<mmMatrix44> skeleton(6);
    for (uint32_t i = 0; i < 6; ++i)
        skeleton[i] = Pose(0.3f * float(i), {float(i), -2.0f * float(i), 1.0f});
    s.mesh.SetSkeleton(&skeleton);
    s.mesh.UpdateModifiers();

    const mmPnt3<float> p = data->positions[0];
    const mmPnt3<float> expected = Apply(skeleton[3], p) * 0.25f + Apply(skeleton[5], p) * 0.75f;
    ExpectNear(s.Out().positions[0], expected);
    const float angle = 0.3f * 3.0f; // bone 3 rotates (0, 1, 0) about z
    // The source normal (0, 3, 0) is normalised to (0, 1, 0) and turned by 0.9 radians, which
    // gives about (-0.783, 0.622, 0). Blending in bone 5, turned by 1.5 radians, would give a
    // different direction.
    ExpectNear(s.Out().normals[0], {-std::sin(angle), std::cos(angle), 0});
}

TEST(mshSkinMdl, WithoutBoneNodesTheBindPoseMethodReproducesTheSource)
{
    auto data = std::make_shared<mgTriMeshdata>(mshLineData(3));
    SkinnedMesh s(2, data);
    s.skin->GetVertices()[0].influences = {Influence(0, 1)};
    s.skin->GetVertices()[1].influences = {Influence(0, 0.5f), Influence(1, 0.5f)};
    s.skin->GetVertices()[2].influences = {Influence(1, 0.2f), Influence(0, 0.8f)};
    s.Done();
    // No skeleton is set, so the palette entries are identity matrices. The weights of each vertex
    // add up to 1 and return its position: for vertex 2, 0.2 x 2 + 0.8 x 2 = 2.
    s.mesh.UpdateModifiers();
    for (uint32_t v = 0; v < 3; ++v)
    {
        ExpectNear(s.Out().positions[v], data->positions[v]);
        ExpectNear(s.Out().normals[v], data->normals[v]);
    }
}

TEST(mshSkinMdl, BonesMissingFromTheSkeletonCountAsIdentity)
{
    auto data = std::make_shared<mgTriMeshdata>(mshLineData(2));
    SkinnedMesh s(2, data);
    s.skin->GetVertices()[0].influences = {Influence(0, 1)};
    s.skin->GetVertices()[1].influences = {Influence(1, 1)};
    s.Done();
    // The skeleton is one matrix shorter than the bone list. Vertex 0 follows bone 0 to z = 5,
    // while bone 1 has no matrix and leaves vertex 1 at (1, 0, 0).
    kxVector<mmMatrix44> skeleton(1);
    skeleton[0].SetTranslationMatrix({0, 0, 5});
    s.mesh.SetSkeleton(&skeleton);
    s.mesh.UpdateModifiers();
    ExpectNear(s.Out().positions[0], {0, 0, 5});
    ExpectNear(s.Out().positions[1], data->positions[1]);
}

TEST(mshSkinMdl, TheWorldMatrixAndBindMatricesEnterThePalette)
{
    auto data = std::make_shared<mgTriMeshdata>(mshLineData(1));
    data->positions[0] = {1, 0, 0};
    SkinnedMesh s(1, data);
    s.skin->GetBones()[0].bindMatrix.SetTranslationMatrix({1, 0, 0});
    s.skin->GetVertices()[0].influences = {Influence(0, 1)};
    s.Done();
    kxVector<mmMatrix44> skeleton(1);
    skeleton[0] = Pose(float(M_PI / 2), {10, 0, 0}); // the bone turned a quarter and moved
    s.mesh.SetSkeleton(&skeleton);
    mmMatrix44 world;
    world.SetTranslationMatrix({0, 0, 100});
    s.mesh.SetWorldMatrix(world);
    s.mesh.UpdateModifiers();
    // In the bone's space the vertex sits at its origin: it follows the bone's position, less the world.
    ExpectNear(s.Out().positions[0], {10, 0, -100});
}

TEST(mshSkinMdl, BoneSpaceMethodUsesTheOffsetsAndKeepsNormalsUnnormalised)
{
    auto data = std::make_shared<mgTriMeshdata>();
    // This position is far from the expected result on purpose: in bone space the offsets replace
    // the source positions, which must not enter the sum.
    data->positions = {{99, 99, 99}};
    data->normals = {{0, 2, 0}};
    SkinnedMesh s(2, data);
    s.skin->SetBoneSpace(true);
    s.skin->GetVertices()[0].influences = {Influence(1, 0.5f, {1, 0, 0}), Influence(0, 0.5f, {0, 0, 4})};
    s.Done();
    kxVector<mmMatrix44> skeleton(2);
    skeleton[0].SetTranslationMatrix({0, 10, 0});
    skeleton[1].SetTranslationMatrix({20, 0, 0});
    s.mesh.SetSkeleton(&skeleton);
    s.mesh.UpdateModifiers();
    // Bone 1 takes (1, 0, 0) to (21, 0, 0) and bone 0 takes (0, 0, 4) to (0, 10, 4). Half of each
    // adds up to (10.5, 5, 2).
    ExpectNear(s.Out().positions[0], {10.5f, 5, 2});
    // Translations do not affect a normal, so the length of 2 shows that this method does not
    // normalise.
    ExpectNear(s.Out().normals[0], {0, 2, 0});
}

TEST(mshSkinMdl, AVertexWithoutInfluencesEndsAtTheOriginAndKeepsItsNormal)
{
    auto data = std::make_shared<mgTriMeshdata>(mshLineData(2));
    // This normal differs from the +z of the other vertex, so a default or neighbouring value
    // could not pass for the kept one.
    data->normals[1] = {1, 0, 0};
    SkinnedMesh s(1, data);
    s.Done();
    s.mesh.UpdateModifiers();
    // The position is a weighted sum, and with no terms it stays at zero. The vertex does not fall
    // back to its source position (1, 0, 0), so unweighted vertices collapse to the origin.
    ExpectNear(s.Out().positions[1], {0, 0, 0});
    ExpectNear(s.Out().normals[1], {1, 0, 0});
}

TEST(mshSkinMdl, ADisabledOrCleanSkinDoesNotUpdate)
{
    auto data = std::make_shared<mgTriMeshdata>(mshLineData(1));
    SkinnedMesh s(1, data);
    s.skin->GetVertices()[0].influences = {Influence(0, 1)};
    s.Done();
    kxVector<mmMatrix44> skeleton(1);
    skeleton[0].SetTranslationMatrix({0, 0, 7});
    s.mesh.SetSkeleton(&skeleton);
    s.skin->SetEnabled(false);
    s.mesh.UpdateModifiers();
    ExpectNear(s.Out().positions[0], {0, 0, 0}); // still the copy of the source
    s.skin->SetEnabled(true);
    // Enabling is enough for the next update to run; no call to SetModifiersDirty is needed in
    // between.
    s.mesh.UpdateModifiers();
    ExpectNear(s.Out().positions[0], {0, 0, 7});
    // The mesh reads the skeleton through a pointer and does not notice that a matrix has changed.
    // Whoever moves the bones has to mark the modifiers dirty, or the output stays at the old
    // pose.
    skeleton[0].SetTranslationMatrix({0, 0, 9});
    s.mesh.UpdateModifiers(); // clean now
    ExpectNear(s.Out().positions[0], {0, 0, 7});
    s.mesh.SetModifiersDirty();
    s.mesh.UpdateModifiers();
    ExpectNear(s.Out().positions[0], {0, 0, 9});
}

TEST(mshSkinMdl, TheRecordReadsBackAsWrittenWithTheBoneBeforeTheWeight)
{
    mshSkinMdl skin;
    skin.SetBoneSpace(true);
    mmMatrix44 shape;
    shape.SetTranslationMatrix({1, 2, 3});
    skin.SetBindShapeMatrix(shape);
    skin.GetBones().resize(2);
    skin.GetBones()[0].name = "Bip01";
    skin.GetBones()[1].name = "Bip01 Head";
    skin.GetBones()[1].bindMatrix.SetTranslationMatrix({0, 0, 170});
    skin.GetVertices().resize(2);
    skin.GetVertices()[1].influences = {Influence(1, 0.75f, {4, 5, 6})};
    // Set explicitly because the expected record below holds identity bytes for this bone.
    skin.GetBones()[0].bindMatrix.SetIdentity();

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(skin.Serialize(out));
    const std::vector<uint8_t> bytes = mshWritten(out);
    mshBytes expected;
    // The expected record is built by hand in file order: version, bone-space flag, bind shape
    // matrix, bones with name and matrix, then the influence lists. Vertex 0 has no influences and
    // still writes a count of 0, so that the lists stay aligned with the vertices.
    expected.u32(100).u8(1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            expected.f32(shape.m[r][c]);
    expected.u32(2).text("Bip01").identity();
    expected.text("Bip01 Head");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            expected.f32(skin.GetBones()[1].bindMatrix.m[r][c]);
    expected.u32(2).u32(0).u32(1).u32(1).f32(0.75f).f32(4).f32(5).f32(6);
    EXPECT_EQ(bytes, expected.b);

    mshSkinMdl back;
    kxStreamBin in;
    mshReadStream(in, bytes);
    EXPECT_TRUE(back.Serialize(in));
    EXPECT_TRUE(back.IsBoneSpace());
    ASSERT_EQ(back.GetBoneCount(), 2u);
    EXPECT_STREQ(back.GetBone(1).name.GetText(), "Bip01 Head");
    EXPECT_FALSE(back.GetBone(1).bindMatrix != skin.GetBones()[1].bindMatrix);
    ASSERT_EQ(back.GetVertices().size(), 2u);
    ASSERT_EQ(back.GetVertices()[1].influences.size(), 1u);
    const mshSkinInfluence& i = back.GetVertices()[1].influences[0];
    EXPECT_EQ(i.bone, 1u);
    EXPECT_EQ(i.weight, 0.75f);
    EXPECT_EQ(i.offset.z, 6.0f);
    // Palette pointers are not part of the record. Reading has to bind them to the palette of the
    // new skin, and this checks the address as well as the index.
    EXPECT_EQ(i.palette, &back.GetPalette()[1]);
}

TEST(mshSkinMdl, CountsBeyondTheBytesLeftAreRefused)
{
    struct Case
    {
        const char* what;
        mshBytes bytes;
    };
    mshBytes head;
    // Each case continues from its own copy of this valid start, because the builder calls append
    // to the object they are made on. Each one breaks off at a different count.
    head.u32(100).u8(0).identity();
    Case cases[] = {
        {"bones", mshBytes(head).u32(0x7FFFFFFF)},
        {"vertices", mshBytes(head).u32(0).u32(0x10000000)},
        {"influences", mshBytes(head).u32(0).u32(1).u32(0xFFFFFFFF)},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture({kxERR_STREAM});
        mshSkinMdl skin;
        kxStreamBin in;
        mshReadStream(in, c.bytes.b);
        EXPECT_FALSE(skin.Serialize(in));
        EXPECT_FALSE(capture.Texts(kxERR_STREAM).empty());
        // The influence case has read a valid count of one vertex before it fails, so one list may
        // remain. More would mean that a refused count had been used to size the list.
        EXPECT_LE(skin.GetVertices().size(), 1u);
    }
}

TEST(mshSkinMdl, CheckRefusesBadBonesAndVertexListCounts)
{
    mshSkinMdl skin;
    skin.GetBones().resize(2);
    // Empty influence lists are accepted; what counts is that there is one list per vertex.
    skin.GetVertices().resize(3);
    kxString why;
    EXPECT_TRUE(skin.Check(3, why));
    EXPECT_FALSE(skin.Check(4, why));
    EXPECT_STREQ(why.GetText(), "3 vertex lists for 4 vertices");
    // With two bones the valid indices are 0 and 1, so an index equal to the count is the first
    // one refused. The text names the vertex, the index and the bone count.
    skin.GetVertices()[2].influences = {Influence(2, 1)};
    EXPECT_FALSE(skin.Check(3, why));
    EXPECT_STREQ(why.GetText(), "vertex 2 names bone 2 of 2");
}

// Splitting: one vertex per bone set, triangles over them.
struct SplitFixture
{
    void Vertex(std::initializer_list<uint32_t> bones)
    {
        mshSkinVertex v;
        // Equal shares add up to 1. The order of the bones in the call matters, since a piece
        // lists its bones in the order in which it meets them.
        for (uint32_t b : bones)
            v.influences.push_back(Influence(b, 1.0f / float(bones.size())));
        skin.GetVertices().push_back(v);
    }
    mshSkinMdl skin;
    kxVector<uint16_t> indices;
};

TEST(mshSkinSplit, ATwoBonePieceHoldingOneAndTwoRefusesBoneThreeAndANewPieceTakesIt)
{
    SplitFixture f;
    f.Vertex({1});
    f.Vertex({2});
    f.Vertex({1, 2});
    f.Vertex({3});
    f.indices = {0, 1, 2, 3, 3, 3, 1, 2, 0};
    // Triangle (0, 1, 2) fills the first piece with bones 1 and 2. Triangle (3, 3, 3) needs bone 3
    // and opens a second piece. Triangle (1, 2, 0) fits the first piece again, so earlier pieces
    // stay open to later triangles.
    const auto range = f.skin.Split(2, f.indices, 0, 9);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.second, 9u);
    const auto& pieces = f.skin.GetPieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->GetBones(), (kxVector<uint32_t>{1, 2}));
    EXPECT_EQ(pieces[0]->GetMeshTriangles().size(), 2u); // the first and the third triangle
    EXPECT_EQ(pieces[1]->GetBones(), (kxVector<uint32_t>{3}));
    // Vertex 3 appears three times in its triangle but is stored once in the piece, so its three
    // corners share local index 0.
    EXPECT_EQ(pieces[1]->GetLocalTriangles()[0], (std::array<uint32_t, 3>{0, 0, 0}));
    EXPECT_FALSE(f.skin.NeedsProcessorSkinning());
}

TEST(mshSkinSplit, BonesAddedBeforeARefusalStayInThePiece)
{
    SplitFixture f;
    f.Vertex({1});
    f.Vertex({2, 3, 4});
    f.indices = {0, 0, 0, 1, 1, 1};
    kxErrorCapture capture({kxERR_TRACE});
    // The first piece holds bone 1 when the second triangle asks for 2, 3 and 4. It takes 2 and 3,
    // is then full and refuses 4, and the two bones already added are not removed. A piece's bone
    // list can therefore name bones that none of its triangles use.
    f.skin.Split(3, f.indices, 0, 6);
    const auto& pieces = f.skin.GetPieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->GetBones(), (kxVector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(pieces[0]->GetMeshTriangles().size(), 1u);
    EXPECT_EQ(pieces[1]->GetBones(), (kxVector<uint32_t>{2, 3, 4}));
    EXPECT_TRUE(capture.Texts(kxERR_TRACE).empty());
}

TEST(mshSkinSplit, ANewPieceTakesATriangleOfOtherBonesWithLocalIndicesFromZero)
{
    SplitFixture f;
    f.Vertex({1});
    f.Vertex({2});
    f.Vertex({1});
    f.Vertex({3});
    f.Vertex({3});
    f.Vertex({4});
    f.indices = {0, 1, 2, 3, 4, 5};
    f.skin.Split(2, f.indices, 0, 6);
    const auto& pieces = f.skin.GetPieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1]->GetBones(), (kxVector<uint32_t>{3, 4}));
    // Local indices count the piece's own vertices from 0, while the mesh triangle keeps the
    // original numbers: local 0, 1, 2 stand for mesh vertices 3, 4, 5.
    EXPECT_EQ(pieces[1]->GetLocalTriangles()[0], (std::array<uint32_t, 3>{0, 1, 2}));
    EXPECT_EQ(pieces[1]->GetMeshTriangles()[0], (std::array<uint32_t, 3>{3, 4, 5}));
    // The result is the position in the piece's bone list, not the bone number. Bone 4 is second
    // in {3, 4} and gives 1; a bone that is not in the piece gives -1.
    EXPECT_EQ(pieces[1]->FindBone(4), 1);
    EXPECT_EQ(pieces[1]->FindBone(1), -1);
    EXPECT_EQ(pieces[0]->FindVertex(2), 2);
    EXPECT_FALSE(f.skin.NeedsProcessorSkinning());
}

TEST(mshSkinSplit, ATriangleNeedingTwentyOneBonesFitsNoTwentyBonePieceAndMarksTheSkin)
{
    SplitFixture f;
    f.Vertex({0, 1, 2, 3, 4, 5, 6});
    f.Vertex({7, 8, 9, 10, 11, 12, 13});
    f.Vertex({14, 15, 16, 17, 18, 19, 20});
    f.Vertex({0});
    f.indices = {3, 3, 3, 0, 1, 2};
    kxErrorCapture capture({kxERR_TRACE});
    f.skin.Split(20, f.indices, 0, 6);
    const auto& pieces = f.skin.GetPieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->GetMeshTriangles().size(), 1u);
    // The piece opened for the large triangle stays in the list without triangles, so code that
    // walks the pieces has to accept an empty one.
    EXPECT_EQ(pieces[1]->GetMeshTriangles().size(), 0u);
    ASSERT_EQ(pieces[1]->GetBones().size(), 20u);
    EXPECT_EQ(pieces[1]->GetBones()[19], 19u); // the first twenty bones met
    EXPECT_TRUE(f.skin.NeedsProcessorSkinning());
    // The triangle is reported once although it fits neither of the two pieces.
    ASSERT_EQ(capture.Texts(kxERR_TRACE).size(), 1u);
    EXPECT_EQ(capture.Texts(kxERR_TRACE)[0],
              "skin triangle (0, 1, 2) needs more than 20 bones: skinned on the processor");
}
} // namespace
