// Trees drawn on a real device: the controller's render loop with its programs, read back.
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/SpeedTree/stShadowSpriteCtrl.h"
#include "KXLIB/SpeedTree/stTree.h"
#include "KXLIB/SpeedTree/stTreeShaders.h"
#include "PLATFORM/Tree/plTree.h"
#include "tests/KXLIB/SpeedTree/stTreeFixture.h"

#include <set>
#include <vector>

namespace
{
// Each drawing test runs the same chain: LookFrom sets the camera, Clear blackens the target, the
// controller draws, and the pixels or the engine's draw counters are then compared. The species
// file is written once per test, before a controller asks for it.
class stRender : public stTreeDevice
{
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, since the lines below use its engine.
        stTreeDevice::SetUp();
        WriteFile("tree.spt", kTestSpecies);
        // Pixel shader 2.0 in Direct3D's encoding (0xFFFF, major 02, minor 00), so the path taken
        // does not depend on the device. The fixed-function test overrides it with 0 before it
        // makes its controller.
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
        // The matrices are built from the fields set above, so this call has to follow them and
        // precede SetCamera.
        camera.UpdateMatrices();
        m_engine->SetCamera(camera);
    }
    // Opaque black reads back through Pixel as 0, because Pixel gives the colour without the alpha
    // byte; the tests use 0 as the mark of an untouched pixel.
    void Clear() { ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK); }
    // Pixels that are not the black background, by colour.
    std::set<uint32_t> Drawn(int* count = nullptr)
    {
        std::set<uint32_t> colours;
        int n = 0;
        // Every second pixel in both directions is enough to find the colours: 32 x 32 samples of
        // the 64 x 64 target. The count is therefore in samples, not in pixels.
        for (int y = 0; y < m_size; y += 2)
            for (int x = 0; x < m_size; x += 2)
                if (uint32_t p = Pixel(x, y); p != 0)
                    colours.insert(p), ++n;
        if (count)
            *count = n;
        return colours;
    }
    // The green here is what lets Greenish tell leaves from bark in the picture read back.
    std::shared_ptr<mgTextureDx> Leaf()
    {
        return m_engine->GetTextureCtrl()->Create2(kxString("@ 0 200 0 255"), kxString("@ 255 255 255 255"), 0, false);
    }
    // Green must exceed twice the red by more than 8. A leaf of (0, 100, 0) passes with 100 > 8; a
    // grey can never pass, since g > 2g + 8 has no solution for g >= 0.
    static bool Greenish(uint32_t p) { return ((p >> 8) & 0xFF) > 2 * ((p >> 16) & 0xFF) + 8; }
    // A self-shadow picture: a dark disc on white, 32 x 32 uncompressed TGA.
    static void WriteSelfMap(const std::string& name)
    {
        std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 32, 0, 32, 0x28};
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                // The disc has a radius of just under 10 around (16, 16): x = 25 on the middle row
                // gives 81 and is dark, x = 26 gives 100 and is white. Alpha is full everywhere,
                // so only the colour carries the shape.
                const uint8_t v = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 100 ? 0x10 : 0xFF;
                out.insert(out.end(), {v, v, v, 0xFF});
            }
        // Binary mode keeps bytes of value 10 from being expanded on Windows. The temporary stream
        // closes at the end of the statement, so the file is complete before a controller reads
        // it.
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    }
};
} // namespace

// Covers the whole path from species file to pixels at close range: the controller loads the tree,
// picks its detail level and draws bark and leaves inside one scene.
TEST_F(stRender, ANearTreeShowsItsBarkAndLeafColours)
{
    stCtrl ctrl;
    ctrl.SetCompositeTexture(Leaf());
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    const float origin[3] = {0, 0, 0};
    tree->SetPosition(origin);
    LookFrom(1800.0f);
    Clear();
    // NewFrame empties the slot lists, AddTree files the tree for this frame, and Render draws
    // what was filed, so the order is fixed. AddTree gets a raw pointer; the test's shared pointer
    // keeps the tree alive meanwhile.
    ctrl.NewFrame();
    ctrl.AddTree(tree.get());
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    ctrl.Render(true, 0);
    device->EndScene();
    // The test never sets the level, so 1, the full detail, follows from the camera's distance.
    EXPECT_EQ(tree->GetRuntimeTree()->GetLodLevel(), 1.0f);
    int count = 0;
    const std::set<uint32_t> colours = Drawn(&count);
    EXPECT_GT(count, 10);
    bool green = false, bark = false;
    // The conditional yields one of the two flags itself, which is then set: a greenish colour
    // counts as leaves, any other drawn colour as trunk.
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
    // Just past fifty tree heights: a box 1000 high puts the camera at 50010, still well inside
    // the projection's far limit of 200000, so the tree is not lost to clipping.
    LookFrom((box.max.z - box.min.z) * 50.0f + 10.0f);
    Clear();
    ctrl.NewFrame();
    ctrl.AddTree(tree.get());
    // Read after the setup, so that the difference below holds only what Render drew. An exact 4
    // also rules out leftover branch, frond or leaf triangles.
    const uint32_t before = m_engine->GetPrimitiveCount();
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    ctrl.Render(true, 0);
    device->EndScene();
    EXPECT_EQ(tree->GetRuntimeTree()->GetLodLevel(), 0.0f);
    EXPECT_EQ(m_engine->GetPrimitiveCount() - before, 4u); // two crossed billboards of two triangles
}

// Draws the same tree twice from the same camera with only the time changed, so a pixel that
// differs between the frames differs because of the wind.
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
        // Stored row by row, so pixel (x, y) is element y * m_size + x; the base row search below
        // relies on this.
        for (int y = 0; y < m_size; ++y)
            for (int x = 0; x < m_size; ++x)
                frames[f].push_back(Pixel(x, y));
    }
    int changedLeaves = 0;
    // A pixel counts if it is greenish in either frame: a leaf that swings away uncovers something
    // else, and one that swings in covers it.
    for (size_t i = 0; i < frames[0].size(); ++i)
        if (frames[0][i] != frames[1][i] && (Greenish(frames[0][i]) || Greenish(frames[1][i])))
            ++changedLeaves;
    EXPECT_GT(changedLeaves, 0);
    // The bottom row shows the trunk's base, which carries no wind weight: it stays where it was.
    int baseRow = -1;
    // Searches upwards from the bottom and stops after the first row with a drawn pixel, as
    // baseRow is then no longer negative. It stays -1 if the picture is empty, which the assertion
    // below catches.
    for (int y = m_size - 1; y >= 0 && baseRow < 0; --y)
        for (int x = 0; x < m_size; ++x)
            if (frames[0][size_t(y * m_size + x)] != 0)
                baseRow = y;
    ASSERT_GE(baseRow, 0);
    // Compares coverage only, drawn or not drawn, so a change of shade on the trunk would not
    // count as movement.
    for (int x = 0; x < m_size; ++x)
        EXPECT_EQ(frames[0][size_t(baseRow * m_size + x)] != 0, frames[1][size_t(baseRow * m_size + x)] != 0) << x;
}

// Calls the controller's two pass methods directly with pass 1 and compares draw counters instead
// of pixels. Mode 0 draws nothing, mode 1 draws branches and replaces leaves by sprites, and mode
// 2 draws the leaves themselves.
TEST_F(stRender, ShadowPassDrawsByTheShadowMode)
{
    WriteFile("bare.spt", kTestSpecies); // no self-shadow picture beside it
    WriteSelfMap("tree_SelfMap.tga");
    struct Case
    {
        int32_t mode;
        const char* file;
        bool branches;
        uint32_t leafDraws, leafTriangles; // mode 1: one sprite (two triangles) per tree
    };
    // With mode 1 both trees go into one sprite batch, hence 1 draw of 2 x 2 = 4 triangles.
    // Without a picture there is no sprite, though the branches are still drawn. For mode 2 the
    // leaf check is only a lower limit of two draws.
    const Case cases[] = {{0, "tree.spt", false, 0, 0}, {1, "tree.spt", true, 1, 4}, {1, "bare.spt", true, 0, 0},
                          {2, "tree.spt", true, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.file);
        const int32_t shadow[3] = {c.mode, 64, 64};
        stCtrl ctrl(kxString(), shadow);
        auto tree = ctrl.GetTree(kxString(c.file), 1000.0f, 1);
        // Same file, size and seed, so both trees share one base tree and land in the same slot.
        auto other = ctrl.GetTree(kxString(c.file), 1000.0f, 1);
        // The texture needs both mode 1 and a picture named after the species file; bare.spt has
        // the same text as tree.spt but no such picture.
        EXPECT_EQ(bool(tree->GetShadowTexture()), c.mode == 1 && c.leafDraws > 0);
        LookFrom(1800.0f);
        tree->GetRuntimeTree()->SetLodLevel(1.0f);
        other->GetRuntimeTree()->SetLodLevel(1.0f);
        const uint32_t before = m_engine->GetDrawCount();
        ctrl.NewFrame();
        ctrl.AddTree(tree.get());
        ctrl.AddTree(other.get());
        ctrl.RenderBranchesAndFronds(ctrl.GetSlot(0), 1);
        // Taken between the two calls, so that branches and leaves are counted apart.
        const uint32_t afterBranches = m_engine->GetDrawCount(), triangles = m_engine->GetPrimitiveCount();
        ctrl.RenderLeaves(ctrl.GetSlot(0), 1);
        EXPECT_EQ(afterBranches > before, c.branches);
        if (c.mode == 2)
            EXPECT_GE(m_engine->GetDrawCount() - afterBranches, 2u); // the leaves of both trees
        else
        {
            EXPECT_EQ(m_engine->GetDrawCount() - afterBranches, c.leafDraws);
            EXPECT_EQ(m_engine->GetPrimitiveCount() - triangles, c.leafTriangles);
        }
    }
}

// The buffer holds 1200 vertices, six for the two triangles of each sprite, which makes 200
// sprites a full batch.
TEST_F(stRender, TheTwoHundredFirstSpriteFlushesTheFirstTwoHundred)
{
    stShadowSpriteCtrl sprites;
    ASSERT_TRUE(sprites.GetVertices());
    EXPECT_EQ(sprites.GetVertices()->GetCount(), 1200u);
    EXPECT_EQ(sprites.GetVertices()->GetStride(), 20u);
    const mmAABB box(-100, -100, 200, 100, 100, 600);
    sprites.Begin();
    for (int i = 0; i < 200; ++i)
        sprites.AddSprite(mmPnt3<float>(float(i), 0, 0), box);
    const uint32_t draws = m_engine->GetDrawCount(), triangles = m_engine->GetPrimitiveCount();
    EXPECT_EQ(sprites.GetCount(), 200u);
    // There is no room left, so this call first draws the 200 waiting sprites as 400 triangles and
    // then stores its own, which leaves a count of 1.
    sprites.AddSprite(mmPnt3<float>(0, 0, 0), box);
    EXPECT_EQ(m_engine->GetDrawCount() - draws, 1u);
    EXPECT_EQ(m_engine->GetPrimitiveCount() - triangles, 400u);
    EXPECT_EQ(sprites.GetCount(), 1u);
    // Writing has to end before the buffer is drawn from, so Unlock precedes Flush. The one
    // remaining sprite adds 2 triangles, 402 in all.
    sprites.Unlock();
    sprites.Flush();
    EXPECT_EQ(m_engine->GetDrawCount() - draws, 2u);
    EXPECT_EQ(m_engine->GetPrimitiveCount() - triangles, 402u);
    // An empty batch draws nothing.
    sprites.Begin();
    sprites.Unlock();
    sprites.Flush();
    EXPECT_EQ(m_engine->GetDrawCount() - draws, 2u);
}

// Draws the shadow pass's leaves straight to the screen target, where the sprite can be read back,
// and checks its orientation and its colour.
TEST_F(stRender, ShadowSpritesFaceTheCameraOverTheCrown)
{
    WriteSelfMap("tree_SelfMap.tga");
    const int32_t shadow[3] = {1, 32, 32};
    stCtrl ctrl(kxString(), shadow);
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    ASSERT_TRUE(tree->GetShadowTexture());
    const float origin[3] = {0, 0, 0};
    tree->SetPosition(origin);
    LookFrom(1800.0f);
    ctrl.SetTime(0.0f); // no rocking: sin(0) = 0
    Clear();
    ctrl.NewFrame();
    ctrl.AddTree(tree.get());
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    ctrl.RenderLeaves(ctrl.GetSlot(0), 1);
    device->EndScene();
    // The silhouette is white (grey where filtering meets its edge); the sprite's right and up are
    // the camera's.
    const mmMatrix44& o = ctrl.GetShadowSprites()->GetOrientation();
    // The camera looks along +y with z up, so row 0, the right, is world x, and row 1, the up, is
    // world z.
    EXPECT_NEAR(o.m[0][0], 1.0f, 1e-4f);
    EXPECT_NEAR(o.m[1][2], 1.0f, 1e-4f);
    int white = 0;
    for (int y = 0; y < m_size; ++y)
        for (int x = 0; x < m_size; ++x)
        {
            const uint32_t p = Pixel(x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            EXPECT_TRUE(std::abs(r - g) <= 4 && std::abs(g - b) <= 4) << std::hex << p;
            // Only full white is counted; the greys of filtered edges pass the check above but do
            // not add to the total.
            white += p == 0xFFFFFFu;
        }
    EXPECT_GT(white, 20);
    // The crown's middle, straight ahead of the camera's axis in x, is covered.
    const mmAABB crown = tree->GetCrownBox();
    EXPECT_LT(crown.min.x, 0.0f);
    EXPECT_GT(crown.max.x, 0.0f);
}

// Draws a quad with the shadow sprite's pass and a texture of constant alpha, then tells from the
// centre pixel whether the program wrote its constant or dropped the pixel.
TEST_F(stRender, TheShadowMapProgramWritesItsConstantAndCutsOnTheTextureAlpha)
{
    const std::shared_ptr<shdShader> sprite = stTreeShaders::BuildShadowSprite(true);
    const std::shared_ptr<shdPass> pass = sprite->GetPass(0);
    ASSERT_TRUE(pass && pass->GetPixelShader());
    // Building the sprite shader also has to register its pixel program in the engine's bank under
    // this name.
    auto& bank = m_engine->GetEngineBank()->GetPixelShaderBank();
    EXPECT_NE(bank.Find(kxString("stShadowMapPixelShader")), bank.end());
    struct Case
    {
        uint32_t alpha;
        bool written;
    };
    // Alpha 8 passes the pass's alpha test (above 4) but not the program's 0.04 cut.
    for (const Case c : {Case{8, false}, Case{20, true}, Case{255, true}})
    {
        SCOPED_TRACE(c.alpha);
        auto texture = m_engine->GetTextureCtrl()->CreateDynamicUnique(4, 4, 10, 1, false); // A8R8G8B8
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        ASSERT_TRUE(texture->LockSurface(0, bits, pitch, desc));
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                static_cast<uint32_t*>(bits)[y * pitch / 4 + x] = c.alpha << 24 | 0xFFFFFFu;
        texture->UnlockSurface();
        // Blue rather than black, so an untouched pixel cannot be mistaken for a dark one that was
        // written.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), pl3D_OK);
        ASSERT_EQ(device->BeginScene(), pl3D_OK);
        pass->Apply();
        // Texture and constant are set after Apply, so that they hold for the draw whatever the
        // pass has set itself.
        texture->SetTexture(0);
        const float c1[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        device->SetPixelShaderConstantF(1, c1, 1);
        // The positions are already in screen space, so the camera plays no part: the quad covers
        // 16 to 48 in both directions, with (32, 32) inside it and (4, 4) outside.
        device->SetFVF(pl3DFVF_XYZRHW | pl3DFVF_TEX(1));
        const float quad[4][6] = {{16, 16, 0.5f, 1, 0, 0}, {48, 16, 0.5f, 1, 1, 0}, {48, 48, 0.5f, 1, 1, 1}, {16, 48, 0.5f, 1, 0, 1}};
        device->DrawPrimitiveUP(pl3DPT_TRIANGLEFAN, 2, quad, sizeof(quad[0]));
        device->EndScene();
        const uint32_t p = Pixel(32, 32);
        if (c.written)
        {
            // Register c1 times 255 gives 63.75, 127.5 and 191.25; the tolerance of 2 takes up the
            // rounding.
            EXPECT_NEAR(int(p >> 16 & 0xFF), 64, 2) << std::hex << p;
            EXPECT_NEAR(int(p >> 8 & 0xFF), 128, 2) << std::hex << p;
            EXPECT_NEAR(int(p & 0xFF), 191, 2) << std::hex << p;
        }
        else
            EXPECT_EQ(p, 0x0000FFu);
        EXPECT_EQ(Pixel(4, 4), 0x0000FFu);
    }
}

TEST_F(stRender, BelowPixelShader11TheFixedFunctionDrawsTheSameTreeWithItsOwnLight)
{
    // Set before the controller is made, which then has a light of its own to check.
    m_engine->SetPixelShaderVersion(0);
    stCtrl ctrl;
    ctrl.SetCompositeTexture(Leaf());
    ASSERT_TRUE(ctrl.GetLight());
    // The trees' light is the only light of the device while they are lit.
    ctrl.UpdateLighting(false, false);
    dispDev* dev = m_engine->GetDispDev();
    ASSERT_EQ(dev->GetLightCount(), 1u);
    EXPECT_EQ(dev->GetLight(0), ctrl.GetLight());
    EXPECT_FLOAT_EQ(ctrl.GetLight()->m_diffuse.r, 0.5f);
    auto tree = ctrl.GetTree(kxString("tree.spt"), 1000.0f, 1);
    const float origin[3] = {0, 0, 0};
    tree->SetPosition(origin);
    LookFrom(1800.0f);
    Clear();
    // A light of the scene stays lit through the trees and after them; the trees' light goes.
    auto sceneLight = std::make_shared<lgtLight>();
    // Drops the light left by UpdateLighting above, so the scene's light is the only one when the
    // frame begins.
    dev->RemoveLights(true);
    dev->AddLight(sceneLight, true);
    ctrl.NewFrame();
    ctrl.AddTree(tree.get());
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    ctrl.Render(true, 0);
    device->EndScene();
    ASSERT_EQ(dev->GetLightCount(), 1u);
    EXPECT_EQ(dev->GetLight(0), sceneLight);
    dev->RemoveLights(true);
    int count = 0;
    const std::set<uint32_t> colours = Drawn(&count);
    EXPECT_GT(count, 10);
    bool green = false, bark = false;
    for (uint32_t p : colours)
        (Greenish(p) ? green : bark) = true;
    EXPECT_TRUE(green) << "leaves";
    EXPECT_TRUE(bark) << "trunk";

    // The light, far along the light direction, lights the tree: without its diffuse colour the
    // same tree is darker.
    const auto brightness = [&] {
        Clear();
        ctrl.NewFrame();
        ctrl.AddTree(tree.get());
        // EXPECT and not ASSERT, because a fatal assertion returns nothing and cannot stand in a
        // lambda that returns a value.
        EXPECT_EQ(device->BeginScene(), pl3D_OK);
        ctrl.Render(true, 0);
        device->EndScene();
        uint64_t sum = 0;
        for (int y = 0; y < m_size; ++y)
            for (int x = 0; x < m_size; ++x)
            {
                const uint32_t p = Pixel(x, y);
                sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
            }
        return sum;
    };
    const uint64_t lit = brightness();
    // The field is written directly, so the light also has to be marked dirty for the new colour
    // to be taken up. No scene light is left by now to brighten the second picture.
    ctrl.GetLight()->m_diffuse = {0, 0, 0, 1};
    ctrl.GetLight()->SetDirty(true);
    EXPECT_GT(lit, brightness() + 100);
}

TEST_F(stRender, HiddenTreesDrawNothing)
{
    stCtrl ctrl;
    ctrl.SetHideTrees(true);
    EXPECT_TRUE(ctrl.GetHideTrees());
    ctrl.NewFrame();
    // Only the draw counter is compared, so the test needs no camera, scene or read-back.
    const uint32_t before = m_engine->GetDrawCount();
    ctrl.Render(true, 0);
    EXPECT_EQ(m_engine->GetDrawCount(), before);
}
