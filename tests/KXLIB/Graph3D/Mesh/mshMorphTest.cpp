// Morph targets: deltas built from base and targets, weights, colours, renormalised normals, targets
// that do not match their base, the controller hand-over and the morph file.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphMdl.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/Motion/motMultiFloatController.h"
#include "KXLIB/Motion/motTrackRecord.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// The tolerance is absolute and absorbs the rounding of weighted sums.
void ExpectNear(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// A mesh over base with a morph of the given targets.
struct Morphed
{
    Morphed(const mgTriMeshdata& base, const kxVector<mgTriMeshdata>& targets)
    {
        auto data = std::make_shared<mshMorphData>();
        // The target count follows the names, so there must be a name slot per target even though
        // the deltas come from memory here.
        data->GetTargetNames().resize(targets.size());
        data->Build(base, targets);
        mesh.SetMeshData(std::make_shared<mgTriMeshdata>(base));
        auto m = std::make_shared<mshMorphMdl>(data);
        // The raw pointer stays valid because the mesh holds the modifier; the local shared
        // pointer ends with this constructor.
        morph = m.get();
        mesh.AddModifier(m);
    }
    const mgTriMeshdata& Out() { return *mesh.GetCurrentMeshData(); }
    void Update()
    {
        // An update leaves the modifiers clean and a clean one is skipped, so they are marked
        // first to make each call recompute the output.
        mesh.SetModifiersDirty();
        mesh.UpdateModifiers();
    }
    mshTriMesh mesh;
    mshMorphMdl* morph;
};

mgTriMeshdata Moved(const mgTriMeshdata& base, mmPnt3<float> by)
{
    // Starting from a copy of the base keeps the element counts equal and leaves positions as the
    // one channel with a delta.
    mgTriMeshdata t = base;
    for (auto& p : t.positions)
        p = p + by;
    return t;
}

TEST(mshMorphMdl, TwoTargetsAtHalfWeightAddHalfOfEachMove)
{
    // Vertex 1 starts at (1, 0, 0) and gets half of (2, 0, 0) and half of (0, 2, 0), which gives
    // (2, 1, 0). The deltas add up; the second target does not replace the first.
    const mgTriMeshdata base = mshLineData(2);
    Morphed m(base, {Moved(base, {2, 0, 0}), Moved(base, {0, 2, 0})});
    m.morph->SetWeight(0, 0.5f);
    m.morph->SetWeight(1, 0.5f);
    m.Update();
    ExpectNear(m.Out().positions[0], {1, 1, 0});
    ExpectNear(m.Out().positions[1], {2, 1, 0});
}

TEST(mshMorphMdl, WeightsBelowOnePercentDoNothing)
{
    const mgTriMeshdata base = mshLineData(1);
    // The move of 100 makes a skipped weight visible: 0.0099 would shift the vertex by 0.99 if it
    // were applied. The limit itself counts, so 0.01 moves it by 1.
    Morphed m(base, {Moved(base, {100, 0, 0})});
    for (float w : {0.0f, 0.005f, 0.0099f})
    {
        m.morph->SetWeight(0, w);
        m.Update();
        ExpectNear(m.Out().positions[0], {0, 0, 0});
    }
    m.morph->SetWeight(0, 0.01f);
    m.Update();
    ExpectNear(m.Out().positions[0], {1, 0, 0});
}

TEST(mshMorphMdl, ColoursAreClampedAndPackedBack)
{
    mgTriMeshdata base = mshLineData(1);
    base.colors = {0x80C06000}; // A 0x80, R 0xC0, G 0x60, B 0
    mgTriMeshdata target = base;
    target.colors = {0x80FF6040};
    Morphed m(base, {target, target});
    // Red sums to 192 + 2 x 63 = 318 of 255 and is clamped to 0xFF. Blue sums to 2 x 64 = 128,
    // which is 0x80. Green and alpha are equal in base and target and come back unchanged.
    m.morph->SetWeight(0, 1);
    m.morph->SetWeight(1, 1); // red pushed above 1
    m.Update();
    EXPECT_EQ(m.Out().colors[0], 0x80FF6080u);
    m.morph->SetWeight(0, 0.5f);
    m.morph->SetWeight(1, 0);
    m.Update();
    // red 0xC0 + half of 0x3F, blue half of 0x40, each truncated after x 255.99
    const float baseRed = 192.0f / 255.0f;
    // Red is (192 + 31.5) / 255 x 255.99 = 224.4, cut to 0xE0. Blue is 32 / 255 x 255.99 = 32.1,
    // cut to 0x20. The expected values repeat the float steps so that both sides truncate alike.
    const uint32_t red = uint32_t((baseRed + 0.5f * (255.0f / 255.0f - baseRed)) * 255.99f);
    const uint32_t blue = uint32_t((0.0f + 0.5f * (64.0f / 255.0f - 0.0f)) * 255.99f);
    EXPECT_EQ(m.Out().colors[0], 0x80000000u | red << 16 | 0x6000u | blue);
}

TEST(mshMorphMdl, NormalsAreRenormalisedAfterBlending)
{
    mgTriMeshdata base = mshLineData(1);
    base.normals = {{1, 0, 0}};
    mgTriMeshdata a = base, b = base;
    a.normals = {{0, 1, 0}};
    b.normals = {{0, 0, 1}};
    // The deltas are (-1, 1, 0) and (-1, 0, 1). Half of each added to (1, 0, 0) gives (0, 0.5,
    // 0.5), whose length is about 0.707, so without renormalising the components would stay at
    // 0.5.
    Morphed m(base, {a, b});
    m.morph->SetWeight(0, 0.5f);
    m.morph->SetWeight(1, 0.5f);
    m.Update();
    const float s = 1.0f / std::sqrt(2.0f);
    ExpectNear(m.Out().normals[0], {0, s, s});
}

TEST(mshMorphMdl, ATargetOfOtherElementCountsIsSkippedWithAReport)
{
    const mgTriMeshdata base = mshLineData(2);
    mgTriMeshdata shorter = Moved(mshLineData(1), {0, 0, 9});
    // The capture has to exist before the mesh is made, because the report comes while the deltas
    // are built and not during an update.
    kxErrorCapture capture({kxERR_TRACE});
    Morphed m(base, {shorter, Moved(base, {0, 0, 1})});
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 1u);
    EXPECT_FALSE(m.morph->GetData()->IsUsable(0));
    EXPECT_TRUE(m.morph->GetData()->IsUsable(1));
    m.morph->SetWeight(0, 1);
    m.morph->SetWeight(1, 1);
    m.Update();
    // The skipped target keeps its index, so weight 1 still belongs to the second target. It moves
    // vertex 1 from (1, 0, 0) to (1, 0, 1), and the full weight on target 0 adds nothing.
    ExpectNear(m.Out().positions[1], {1, 0, 1});
}

TEST(mshMorphMdl, ATexCoordMorphAfterASkinLeavesThePositionsAsCopiedWhenAdded)
{
    mgTriMeshdata base = mshLineData(1);
    base.texCoords[0] = {{0, 0}};
    mgTriMeshdata target = base;
    target.texCoords[0] = {{1, 0.5f}};
    auto data = std::make_shared<mshMorphData>();
    data->GetTargetNames().resize(1);
    data->Build(base, {target});

    mshTriMesh mesh;
    mesh.SetMeshData(std::make_shared<mgTriMeshdata>(base));
    auto skin = std::make_shared<mshSkinMdl>();
    skin->GetBones().resize(1);
    skin->GetBones()[0].bindMatrix.SetIdentity();
    mmMatrix44 identity;
    identity.SetIdentity();
    skin->SetBindShapeMatrix(identity);
    skin->GetVertices().resize(1);
    skin->GetVertices()[0].influences.resize(1);
    skin->GetVertices()[0].influences[0].weight = 1;
    skin->BindPalette();
    mesh.AddModifier(skin);
    auto morph = std::make_shared<mshMorphMdl>(data);
    // The morph's output is filled here, while the skin's output still equals the unskinned
    // source. The morph later writes just the channels its targets change, here texture
    // coordinates, so the skin's move to z = 50 never reaches the final positions.
    mesh.AddModifier(morph);
    kxVector<mmMatrix44> skeleton(1);
    skeleton[0].SetTranslationMatrix({0, 0, 50});
    mesh.SetSkeleton(&skeleton);
    morph->SetWeight(0, 1);
    mesh.UpdateModifiers();
    ExpectNear(skin->GetOutput()->positions[0], {0, 0, 50});
    ExpectNear(mesh.GetCurrentMeshData()->positions[0], {0, 0, 0});
    EXPECT_EQ(mesh.GetCurrentMeshData()->texCoords[0][0].x, 1.0f);
}

TEST(mshMorphMdl, TheControllerGivesPercentsAndMissingChannelsWeighZero)
{
    const mgTriMeshdata base = mshLineData(1);
    Morphed m(base, {Moved(base, {10, 0, 0}), Moved(base, {0, 10, 0})});
    motMultiFloatRecord record;
    record.channels.resize(1);
    record.channels[0].push_back({0.0f, 50.0f});
    auto controller = std::make_shared<motMultiFloatController>();
    controller->Fill(record);
    controller->Eval(false);
    // Channel 1 does not exist in the record. Giving its target a weight first shows that
    // evaluation overwrites it with 0 instead of leaving 0.7 in place.
    m.morph->SetWeight(1, 0.7f);
    m.mesh.SetMorphController(controller);
    m.mesh.EvalMorphControllers();
    // The channel value 50 is a percentage and arrives as weight 0.5.
    EXPECT_FLOAT_EQ(m.morph->GetWeights()[0], 0.5f);
    EXPECT_EQ(m.morph->GetWeights()[1], 0.0f);
    m.mesh.ClearMorphControllers();
    m.morph->SetWeight(1, 0.25f);
    m.mesh.EvalMorphControllers(); // no controller: the weights keep their values
    EXPECT_FLOAT_EQ(m.morph->GetWeights()[0], 0.5f);
    EXPECT_FLOAT_EQ(m.morph->GetWeights()[1], 0.25f);
}

// The morph file and its mesh data on disk, in the test's folder.
class mshMorphFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The paths are relative to the working folder, and the files are written again before
        // each test of this fixture.
        std::filesystem::create_directories("Morph");
        mgTriMeshdata base = mshLineData(2);
        mshSaveData(base, "Morph/base.meshdata");
        mgTriMeshdata up = Moved(base, {0, 0, 4});
        mshSaveData(up, "Morph/up.meshdata");
    }
};

TEST_F(mshMorphFile, LoadsTargetsRelativeToItsFolderAndIsSharedByFileName)
{
    mshBytes file;
    // The layout is version, target count, target names, then the base name last. The names carry
    // no folder, so they are found only if the folder of the morph file is put in front.
    file.u32(101).u32(1).text("up.meshdata").text("base.meshdata");
    file.Save("Morph/face.morph");
    mshMorphMdl a(kxString("Morph/face.morph"));
    mshMorphMdl b(kxString("morph/FACE.MORPH"));
    // Both models hold the same data object although the second spells the path in another case:
    // shared morph data is looked up without regard to case.
    EXPECT_EQ(a.GetData(), b.GetData());
    ASSERT_EQ(a.GetTargetCount(), 1u);
    EXPECT_STREQ(a.GetData()->GetTargetName(0).GetText(), "up.meshdata");
    EXPECT_TRUE(a.GetData()->Changes(mshMorphData::POSITIONS));
    // The two files differ in z alone, so positions count as changed with a delta of 4 and the
    // equal normals do not.
    EXPECT_FALSE(a.GetData()->Changes(mshMorphData::NORMALS));
    EXPECT_EQ(a.GetData()->GetDelta(0).positions[1].z, 4.0f);
    EXPECT_EQ(a.GetWeights().size(), 1u);
}

TEST_F(mshMorphFile, NamesThatLeaveTheDataRootAreRefused)
{
    mshBytes file;
    file.u32(101).u32(2).text("../../../etc/passwd").text("/etc/passwd").text("base.meshdata");
    file.Save("Morph/escape.morph");
    kxErrorCapture capture({kxERR_FILE, kxERR_TRACE});
    mshMorphData data(kxString("Morph/escape.morph"));
    // Refused targets still occupy their slots. The count stays at 2 and weight indices keep
    // matching the names in the file; IsUsable tells which slots have deltas.
    EXPECT_EQ(data.GetTargetCount(), 2u);
    EXPECT_FALSE(data.IsUsable(0));
    EXPECT_FALSE(data.IsUsable(1));
    EXPECT_GE(capture.Texts(kxERR_FILE).size(), 2u);
}

TEST_F(mshMorphFile, AMissingOrShortFileGivesAMorphWithoutTargets)
{
    {
        // The block ends this capture before the next one starts. A file that cannot be opened is
        // reported as kxERR_ASSERT, one that is cut short as kxERR_STREAM.
        kxErrorCapture capture({kxERR_ASSERT});
        mshMorphData data(kxString("Morph/none.morph"));
        EXPECT_EQ(data.GetTargetCount(), 0u);
        EXPECT_EQ(capture.Texts(kxERR_ASSERT).size(), 1u);
    }
    mshBytes file;
    // The file promises a million targets and ends right there, so the count has to be refused
    // rather than used to size the lists.
    file.u32(101).u32(1000000);
    file.Save("Morph/short.morph");
    kxErrorCapture capture({kxERR_STREAM});
    mshMorphData data(kxString("Morph/short.morph"));
    EXPECT_EQ(data.GetTargetCount(), 0u);
    EXPECT_FALSE(capture.Texts(kxERR_STREAM).empty());
}

TEST(mshMorphData, TheNamesReadBackAsWritten)
{
    mshMorphData data;
    data.GetTargetNames().push_back(kxString("smile.meshdata"));
    data.GetTargetNames().push_back(kxString("blink.meshdata"));
    data.SetBaseName(kxString("face.meshdata"));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // One function both writes and reads, with the stream's direction deciding which. The bytes
    // are compared with a hand-built record first, since a round trip alone would miss an error
    // made the same way in both directions.
    EXPECT_TRUE(data.SerializeNames(out));
    mshBytes expected;
    expected.u32(101).u32(2).text("smile.meshdata").text("blink.meshdata").text("face.meshdata");
    EXPECT_EQ(mshWritten(out), expected.b);
    mshMorphData back;
    kxStreamBin in;
    mshReadStream(in, expected.b);
    EXPECT_TRUE(back.SerializeNames(in));
    EXPECT_EQ(back.GetTargetCount(), 2u);
    EXPECT_STREQ(back.GetTargetName(1).GetText(), "blink.meshdata");
    EXPECT_STREQ(back.GetBaseName().GetText(), "face.meshdata");
}
} // namespace
