// Trees drawn on a real device: the controller's render loop with its programs, read back.
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/SpeedTree/stTree.h"
#include "PLATFORM/Tree/plTree.h"
#include "tests/KXLIB/SpeedTree/stTreeFixture.h"

#include <set>

namespace
{
class stRender : public stTreeDevice
{
protected:
    void SetUp() override
    {
        stTreeDevice::SetUp();
        WriteFile("tree.spt", kTestSpecies);
        m_engine->SetPixelShaderVersion(0xFFFF0200u);
    }
    // Looks at a point 500 cm up from `distance` cm away along -y.
    void LookFrom(float distance)
    {
        mgCamera camera;
        camera.position = mmPnt3<float>(0, -distance, 500);
        camera.target = mmPnt3<float>(0, 0, 500);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.SetProjection(1.2f, 1.0f, 10.0f, 200000.0f);
        camera.UpdateMatrices();
        m_engine->SetCamera(camera);
    }
    void Clear() { ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK); }
    // Pixels that are not the black background, by colour.
    std::set<uint32_t> Drawn(int* count = nullptr)
    {
        std::set<uint32_t> colours;
        int n = 0;
        for (int y = 0; y < m_size; y += 2)
            for (int x = 0; x < m_size; x += 2)
                if (uint32_t p = Pixel(x, y); p != 0)
                    colours.insert(p), ++n;
        if (count)
            *count = n;
        return colours;
    }
    std::shared_ptr<mgTextureDx> Leaf()
    {
        return m_engine->GetTextureCtrl()->Create2(kxString("@ 0 200 0 255"), kxString("@ 255 255 255 255"), 0, false);
    }
    static bool Greenish(uint32_t p) { return ((p >> 8) & 0xFF) > 2 * ((p >> 16) & 0xFF) + 8; }
};
} // namespace

TEST_F(stRender, ANearTreeShowsItsBarkAndLeafColours)
{
    stCtrl ctrl;
    ctrl.SetCompositeTexture(Leaf());
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    const float origin[3] = {0, 0, 0};
    tree->SetPosition(origin);
    LookFrom(1800.0f);
    Clear();
    ctrl.NewFrame();
    ctrl.AddTree(tree.get());
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    ctrl.Render(true, 0);
    device->EndScene();
    EXPECT_EQ(tree->GetRuntimeTree()->GetLodLevel(), 1.0f);
    int count = 0;
    const std::set<uint32_t> colours = Drawn(&count);
    EXPECT_GT(count, 10);
    bool green = false, bark = false;
    for (uint32_t p : colours)
        (Greenish(p) ? green : bark) = true;
    EXPECT_TRUE(green) << "leaves";
    EXPECT_TRUE(bark) << "trunk";
    // Nothing is drawn beside the tree: the left and right columns stay black.
    for (int y = 0; y < m_size; ++y)
    {
        EXPECT_EQ(Pixel(0, y), 0u);
        EXPECT_EQ(Pixel(m_size - 1, y), 0u);
    }
}

TEST_F(stRender, AtTheFarLimitOnlyBillboardsAreDrawn)
{
    stCtrl ctrl;
    ctrl.SetCompositeTexture(Leaf());
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    const float origin[3] = {0, 0, 0};
    tree->SetPosition(origin);
    const mmAABB box = tree->GetBoundingBox();
    LookFrom((box.max.z - box.min.z) * 50.0f + 10.0f);
    Clear();
    ctrl.NewFrame();
    ctrl.AddTree(tree.get());
    const uint32_t before = m_engine->GetPrimitiveCount();
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    ctrl.Render(true, 0);
    device->EndScene();
    EXPECT_EQ(tree->GetRuntimeTree()->GetLodLevel(), 0.0f);
    EXPECT_EQ(m_engine->GetPrimitiveCount() - before, 4u); // two crossed billboards of two triangles
}

TEST_F(stRender, WindMovesTheLeavesButNotTheTrunkBase)
{
    stCtrl ctrl;
    ctrl.SetCompositeTexture(Leaf());
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    const float origin[3] = {0, 0, 0};
    tree->SetPosition(origin);
    LookFrom(1800.0f);
    ctrl.SetWindStrength(1.0f);
    std::vector<uint32_t> frames[2];
    for (int f = 0; f < 2; ++f)
    {
        ctrl.SetTime(f == 0 ? 1000.0f : 4000.0f);
        Clear();
        ctrl.NewFrame();
        ctrl.AddTree(tree.get());
        ASSERT_EQ(device->BeginScene(), pl3D_OK);
        ctrl.Render(true, 0);
        device->EndScene();
        for (int y = 0; y < m_size; ++y)
            for (int x = 0; x < m_size; ++x)
                frames[f].push_back(Pixel(x, y));
    }
    int changedLeaves = 0;
    for (size_t i = 0; i < frames[0].size(); ++i)
        if (frames[0][i] != frames[1][i] && (Greenish(frames[0][i]) || Greenish(frames[1][i])))
            ++changedLeaves;
    EXPECT_GT(changedLeaves, 0);
    // The bottom row shows the trunk's base, which carries no wind weight: it stays where it was.
    int baseRow = -1;
    for (int y = m_size - 1; y >= 0 && baseRow < 0; --y)
        for (int x = 0; x < m_size; ++x)
            if (frames[0][size_t(y * m_size + x)] != 0)
                baseRow = y;
    ASSERT_GE(baseRow, 0);
    for (int x = 0; x < m_size; ++x)
        EXPECT_EQ(frames[0][size_t(baseRow * m_size + x)] != 0, frames[1][size_t(baseRow * m_size + x)] != 0) << x;
}

TEST_F(stRender, ShadowPassDrawsByTheShadowMode)
{
    struct Case
    {
        int32_t mode;
        bool branches, leaves;
    };
    for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}})
    {
        SCOPED_TRACE(c.mode);
        const int32_t shadow[3] = {c.mode, 128, 128};
        stCtrl ctrl(kxString(), shadow);
        auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
        LookFrom(1800.0f);
        tree->GetRuntimeTree()->SetLodLevel(1.0f);
        const uint32_t before = m_engine->GetDrawCount();
        ctrl.NewFrame();
        ctrl.AddTree(tree.get());
        ctrl.RenderBranchesAndFronds(ctrl.GetSlot(0), 1);
        const uint32_t afterBranches = m_engine->GetDrawCount();
        ctrl.RenderLeaves(ctrl.GetSlot(0), 1);
        EXPECT_EQ(afterBranches > before, c.branches);
        EXPECT_EQ(m_engine->GetDrawCount() > afterBranches, c.leaves);
    }
}

TEST_F(stRender, HiddenTreesDrawNothing)
{
    stCtrl ctrl;
    ctrl.SetHideTrees(true);
    EXPECT_TRUE(ctrl.GetHideTrees());
    ctrl.NewFrame();
    const uint32_t before = m_engine->GetDrawCount();
    ctrl.Render(true, 0);
    EXPECT_EQ(m_engine->GetDrawCount(), before);
}
