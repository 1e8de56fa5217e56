/*
 * Checks trees and their controller without looking at pixels: through shared data pointers, the
 * engine's draw counters, render states and vertex shader constants. A controller hands out trees,
 * and those with the same bank key share one set of buffers. A tree's Begin call comes before its
 * Draw call, with a counter read in between to show what the Draw call did. Burn is set on the
 * tree, but acts on branches and leaves only when the controller's burn setting is passed to the
 * Draw call.
 */
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/SpeedTree/stTree.h"
#include "KXLIB/SpeedTree/stTreeInstanceData.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/SpeedTree/stShadowSpriteCtrl.h"
#include "PLATFORM/Tree/plTree.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/SpeedTree/stTreeFixture.h"

#include <cmath>

namespace
{
class stTreeTest : public stTreeDevice
{
protected:
    void SetUp() override
    {
        stTreeDevice::SetUp();
        WriteFile("tree.spt", kTestSpecies);
        // Fixes the version at pixel shader 2.0, so the results do not hang on what the device
        // reports.
        m_engine->SetPixelShaderVersion(0xFFFF0200u);
    }
};
} // namespace

TEST_F(stTreeTest, BankKeyIsTheLowerCasedFileNameSeedAndSizeWithSixDecimals)
{
    // The folder is dropped and the rest is joined without separators: demotree.spt, then the seed
    // 3, then 1500.000000. Both kinds of slash end a folder name.
    EXPECT_STREQ(stCtrl::BankKey(kxString("Data\\Gfx\\SpeedTree\\DemoTree.SPT"), 1500.0f, 3).GetText(),
                 "demotree.spt31500.000000");
    EXPECT_STREQ(stCtrl::BankKey(kxString("a/B.spt"), 0.25f, -7).GetText(), "b.spt-70.250000");
}

TEST_F(stTreeTest, TreesOfOneFileSeedAndSizeShareOneBaseTree)
{
    stCtrl ctrl;
    auto a = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    // Differs only in letter case, which the key ignores, so it finds the first tree's data but is
    // still an instance of its own.
    auto b = ctrl.GetTree(kxString("TREE.spt"), 1000.0f, 1);
    EXPECT_EQ(ctrl.GetBankSize(), 1u);
    EXPECT_EQ(a->GetData(), b->GetData());
    EXPECT_NE(a.get(), b.get());
    auto c = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 2);
    auto d = ctrl.GetTree(kxString("tree.spt"), 1200.0f, 1);
    EXPECT_EQ(ctrl.GetBankSize(), 3u);
    EXPECT_NE(c->GetData(), a->GetData());
    // The index numbers the base trees in the order they were first asked for: a has 0, the new
    // seed 1 and the new size 2.
    EXPECT_EQ(c->GetTreeIndex(), 1);
    EXPECT_EQ(d->GetTreeIndex(), 2);
    // The size scales the tree: its bounds are about the size high.
    const mmAABB box = a->GetBoundingBox();
    EXPECT_NEAR(box.max.z - box.min.z, 1000.0f, 300.0f);
}

TEST_F(stTreeTest, InstancesShareOneSetOfBuffersThatOutlivesEachOfThem)
{
    stCtrl ctrl;
    auto a = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    auto b = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    const std::shared_ptr<stTreeInstanceData> data = a->GetData();
    ASSERT_TRUE(data->GetBranchVertices() && data->GetBranchIndices());
    EXPECT_TRUE(data->HasBranches() && data->HasFronds() && data->HasLeaves());
    // One strip length, and one leaf buffer, for each of the three levels that the species' lods
    // line asks for.
    EXPECT_EQ(data->GetBranchStripLengths().size(), 3u);
    EXPECT_EQ(data->GetLeafVertices().size(), 3u);
    // Kept only to compare addresses; the shared data held above keeps the buffer itself alive.
    const mgVBDx* vertices = data->GetBranchVertices().get();
    // The first instance goes away while the second still holds the data, so the buffer must stay
    // listed with the engine.
    a.reset();
    ASSERT_EQ(b->GetData(), data);
    bool listed = false;
    for (const auto& vb : m_engine->GetVBCtrl()->GetBuffers())
        listed = listed || vb.get() == vertices;
    EXPECT_TRUE(listed);
}

TEST_F(stTreeTest, AMissingOrBadFileGivesAnEmptyTreeAndABadLineIsReportedWithThePath)
{
    WriteFile("bad.spt", "BrigadeTree 1\ntrunk 10 0.5\n");
    kxErrorCapture capture({kxERR_TRACE});
    stCtrl ctrl;
    for (const char* path : {"bad.spt", "missing.spt"})
    {
        SCOPED_TRACE(path);
        auto tree = ctrl.GetTree(kxString(path), 1000.0f, 1);
        const std::shared_ptr<stTreeInstanceData>& data = tree->GetData();
        EXPECT_FALSE(data->GetBranchVertices());
        EXPECT_FALSE(data->HasBranches() || data->HasFronds() || data->HasLeaves());
        EXPECT_EQ(tree->GetBoundingSphere().radius, 0.0f);
        const uint32_t before = m_engine->GetDrawCount();
        // An empty tree takes the same calls as a full one, so callers need no check of their own;
        // the calls just draw nothing.
        tree->BeginBranches();
        tree->DrawBranches(0);
        tree->BeginLeaves();
        tree->DrawLeaves(0);
        EXPECT_EQ(m_engine->GetDrawCount(), before);
    }
    const auto texts = capture.Texts(kxERR_TRACE);
    // Two files failed but only one report came: the missing file gives an empty tree without a
    // trace.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("bad.spt"), std::string::npos);
    EXPECT_NE(texts[0].find("line 2"), std::string::npos);
}

TEST_F(stTreeTest, ATreeIndexPastTheSlotListsIsSkippedAndReportedOnce)
{
    kxErrorCapture capture({kxERR_TRACE});
    stCtrl ctrl;
    const float factors[2] = {5, 50};
    const int32_t shadow[2] = {0, 0};
    // Built by hand instead of through GetTree, because that is the way to give it an index past
    // the slot lists.
    stTree late(kxString("tree.spt"), 64, 1000.0f, factors, 1, &ctrl, false, shadow);
    ctrl.AddTree(&late);
    // Added twice on purpose: the second try is skipped as well, but adds no further report.
    ctrl.AddTree(&late);
    for (int32_t i = 0; i < stCtrl::kSlotCount; ++i)
        EXPECT_TRUE(ctrl.GetSlot(i).empty());
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 1u);
    EXPECT_GT(late.GetBoundingSphere().radius, 0.0f); // it keeps its bounds
    auto first = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    ctrl.AddTree(first.get());
    EXPECT_EQ(ctrl.GetSlot(0).size(), 1u);
    ctrl.NewFrame();
    EXPECT_TRUE(ctrl.GetSlot(0).empty());
}

TEST_F(stTreeTest, WindScaleFallsWithBurnAndReachesTheProgramConstant)
{
    stCtrl ctrl;
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    struct Case
    {
        float burn, scale;
    };
    // The scale is (1 - burn^8) x 0.5, so it hardly falls until late: a burn of 0.5 still gives
    // 0.498, and only a full burn stops the wind.
    for (const Case c : {Case{0.0f, 0.5f}, Case{1.0f, 0.0f}, Case{0.5f, (1.0f - std::pow(0.5f, 8.0f)) * 0.5f}})
    {
        tree->SetBurn(c.burn);
        tree->SetWindScale();
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(VSConstant(86, k), c.scale) << c.burn;
    }
    const float position[3] = {100, 200, 300};
    tree->SetPosition(position);
    // Hands the stored position to register 52 as x, y, z with w at 0; SetPosition comes first
    // because this call sends what it stored.
    tree->SetTransform();
    EXPECT_EQ(VSConstant(52, 0), 100.0f);
    EXPECT_EQ(VSConstant(52, 2), 300.0f);
    EXPECT_EQ(VSConstant(52, 3), 0.0f);
}

TEST(stTreeInstanceData, BurnShiftsTheLevelAndClampsItToTheLast)
{
    struct Case
    {
        int32_t level, count;
        float shift;
        int32_t expected;
    };
    // The shift grows with the number of levels: 0.4 moves one level out of three but two out of
    // five. Level 2 of 3 has nowhere to go and stays at 2, and -1 stays -1 even at full shift.
    const Case cases[] = {{0, 3, 0.0f, 0}, {0, 3, 0.4f, 1}, {1, 3, 0.4f, 2}, {2, 3, 0.4f, 2}, {0, 5, 0.4f, 2},
                          {0, 3, 1.0f, 2}, {1, 4, 1.0f, 3}, {-1, 3, 1.0f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(stTreeInstanceData::ShiftLevel(c.level, c.count, c.shift), c.expected)
            << c.level << " of " << c.count << " shifted by " << c.shift;
}

TEST_F(stTreeTest, BurningLeavesThinOutUntilTheirRecordIsSkipped)
{
    const float burn[6] = {1, 500, 255, 300, 300, 300};
    stCtrl ctrl(kxString(), nullptr, burn);
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    // No frame is rendered here to choose a level from the camera, so full detail is set by hand.
    tree->GetRuntimeTree()->SetLodLevel(1.0f);
    struct Case
    {
        float burn;
        bool drawn;
    };
    // Alpha add 300 x burn^7 on the opaque test value 84: 0.9 gives 227 (drawn), 1 gives 384 (skipped).
    for (const Case c : {Case{0.0f, true}, Case{0.9f, true}, Case{1.0f, false}})
    {
        SCOPED_TRACE(c.burn);
        tree->SetBurn(c.burn);
        tree->BeginLeaves();
        const uint32_t before = m_engine->GetDrawCount();
        tree->DrawLeaves(ctrl.GetBurnEnabled());
        EXPECT_EQ(m_engine->GetDrawCount() > before, c.drawn);
        if (c.drawn)
        {
            // The cast cuts the fraction off: at a burn of 0.9 the sum is 227.5 and the state
            // holds 227.
            EXPECT_EQ(m_engine->GetDispDev()->GetRenderState(pl3DRS_ALPHAREF),
                      uint32_t(84.0f + 300.0f * std::pow(c.burn, 7.0f)));
        }
    }
    // Without burning enabled the same tree draws its leaves.
    stCtrl plain;
    auto other = plain.GetTree(kxString("tree.spt"), 1000.0f, 1);
    // Fully burnt, the value at which the leaves above were skipped; this controller was given no
    // burn settings, so they are drawn.
    other->SetBurn(1.0f);
    other->GetRuntimeTree()->SetLodLevel(1.0f);
    other->BeginLeaves();
    const uint32_t before = m_engine->GetDrawCount();
    other->DrawLeaves(plain.GetBurnEnabled());
    EXPECT_GT(m_engine->GetDrawCount(), before);
}

TEST_F(stTreeTest, BurningBranchesDrawAShorterStripAndDarken)
{
    const float burn[6] = {1, 500, 255, 300, 300, 300};
    stCtrl ctrl(kxString(), nullptr, burn);
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    tree->GetRuntimeTree()->SetLodLevel(1.0f);
    const auto& lengths = tree->GetData()->GetBranchStripLengths();
    ASSERT_EQ(lengths.size(), 3u);
    struct Case
    {
        float burn;
        uint32_t level, grey;
    };
    // The grey follows 500 x burn up to a limit of 255: 0.2 gives 100, and 1 gives 500, which ends
    // at 255. The strip stays at level 0 for a small burn and moves to level 1 at full burn.
    for (const Case c : {Case{0.0f, 0, 0}, Case{0.2f, 0, 100}, Case{1.0f, 1, 255}})
    {
        SCOPED_TRACE(c.burn);
        tree->SetBurn(c.burn);
        tree->BeginBranches();
        const uint32_t before = m_engine->GetPrimitiveCount();
        tree->DrawBranches(ctrl.GetBurnEnabled());
        // A triangle strip of n indices makes n - 2 triangles, so the count tells which level's
        // strip was drawn.
        EXPECT_EQ(m_engine->GetPrimitiveCount() - before, lengths[c.level] - 2);
        // The multiplication repeats the grey in all four bytes: 100 is 0x64 and becomes
        // 0x64646464.
        EXPECT_EQ(m_engine->GetDispDev()->GetRenderState(pl3DRS_TEXTUREFACTOR), c.grey * 0x01010101u);
    }
}

TEST_F(stTreeTest, ControllerLightingAndWind)
{
    stCtrl ctrl;
    EXPECT_FLOAT_EQ(ctrl.GetLightAmbient()[0], 128.0f / 255.0f);
    EXPECT_EQ(ctrl.GetLightAmbient()[3], 1.0f);
    // Values outside 0 to 1 are clamped to the nearer end.
    EXPECT_EQ(stCtrl::ByteRound(1.5f), 1.0f);
    EXPECT_EQ(stCtrl::ByteRound(-0.5f), 0.0f);
    ctrl.UpdateLighting(false, false);
    EXPECT_FLOAT_EQ(VSConstant(71, 0), 0.707f);
    EXPECT_FLOAT_EQ(VSConstant(71, 3), 1.0f);
    EXPECT_FLOAT_EQ(VSConstant(72, 0), 0.5f * 128.0f / 255.0f); // ambient x 0.5
    EXPECT_FLOAT_EQ(VSConstant(73, 0), 0.5f);                   // diffuse x intensity x 0.5
    // The new intensity reaches the constant at once, without another UpdateLighting: 0.5 x 2 is
    // 1.
    ctrl.SetLightIntensity(2.0f);
    EXPECT_FLOAT_EQ(VSConstant(73, 1), 1.0f);

    // Still air leaves every vertex where it stands, and so does a controller whose time has not
    // run yet (-1: no SetTime).
    ctrl.SetWindStrength(0.0f);
    // The -1 must come first, as it stands for the state before any SetTime; the later rounds do
    // set a time.
    for (float t : {-1.0f, 0.0f, 500.0f, 1234.0f})
    {
        SCOPED_TRACE(t);
        if (t >= 0.0f)
            ctrl.SetTime(t);
        for (int i = 0; i < 4; ++i)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_FLOAT_EQ(ctrl.GetWindMatrix(i).m[r][c], r == c ? 1.0f : 0.0f);
    }
    ctrl.SetWindStrength(0.3f);
    ctrl.SetTime(2000.0f);
    // The same check the other way round: with wind and a running time the matrix has to leave the
    // identity.
    EXPECT_NE(ctrl.GetWindMatrix(0).m[0][0], 1.0f);
    // Each wind matrix is a rotation: its rows stay of unit length.
    for (int i = 0; i < 4; ++i)
        for (int r = 0; r < 3; ++r)
        {
            const float* row = ctrl.GetWindMatrix(i).m[r];
            EXPECT_NEAR(row[0] * row[0] + row[1] * row[1] + row[2] * row[2], 1.0f, 1e-5f);
        }
}

TEST_F(stTreeTest, TheTreeShadersLiveInTheShaderBankUnderDefaultShaderObjectNames)
{
    // Mode 1 makes the controller create the shadow sprites, whose shader is checked along with
    // the other three.
    const int32_t shadow[3] = {1, 64, 64};
    stCtrl ctrl(kxString(), shadow);
    ASSERT_TRUE(ctrl.GetShadowSprites());
    shdBank& bank = m_engine->GetEngineBank()->GetShaderBank();
    const stTreeShaders& shaders = ctrl.GetShaders();
    for (const std::shared_ptr<shdShader>& shader :
         {shaders.branch, shaders.leaf, shaders.billboard, ctrl.GetShadowSprites()->GetShader()})
    {
        ASSERT_TRUE(shader);
        std::string key;
        // The key is not known beforehand, so the bank is searched by the shader it holds.
        for (auto it = bank.begin(); it != bank.end(); ++it)
            if (it->value == shader)
                key = it->key.GetText();
        // Searching backwards from position 0 can match only there, so this tests for a prefix. A
        // shader that is not in the bank leaves the key empty and fails here too.
        EXPECT_EQ(key.rfind("DefaultShaderObject<", 0), 0u) << key;
    }
    // Branches and leaves draw into shadow maps (pass 1), billboards only on screen.
    EXPECT_EQ(shaders.branch->GetPassCount(), 2u);
    EXPECT_EQ(shaders.billboard->GetPassCount(), 1u);
}
