// A small scene culled and drawn through the graph engine's render passes on a real device, the
// pixels read back: the pass order decides which of two overlapping graphics ends on top, a hidden
// or out-of-view graphic draws nothing, and the debug draw's box lines reach the screen.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "tests/KXLIB/SceneGraph/Render/sgEngineDrawFixture.h"
#include "tests/PLATFORM/Device3D/pl3DTestDevice.h"

namespace
{
// A renderable graphic that fills a screen rectangle in its colour when drawn.
class Panel : public sgGraphic
{
public:
    Panel(pl3DDevice* device, uint32_t colour, float x0, float y0, float x1, float y1)
        : m_device(device), m_colour(colour), m_rect{x0, y0, x1, y1}
    {
    }
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList& context) override
    {
        sgGraphic::Draw(context);
        const float x0 = m_rect[0], y0 = m_rect[1], x1 = m_rect[2], y1 = m_rect[3];
        const pl3DScreenVertex v[6] = {{x0, y0, 0.5f, 1, m_colour, 0, 0}, {x1, y0, 0.5f, 1, m_colour, 0, 0},
                                       {x0, y1, 0.5f, 1, m_colour, 0, 0}, {x1, y0, 0.5f, 1, m_colour, 0, 0},
                                       {x1, y1, 0.5f, 1, m_colour, 0, 0}, {x0, y1, 0.5f, 1, m_colour, 0, 0}};
        m_device->SetFVF(kScreenFVF);
        m_device->DrawPrimitiveUP(pl3DPT_TRIANGLELIST, 2, v, sizeof(v[0]));
    }

private:
    pl3DDevice* m_device;
    uint32_t m_colour;
    float m_rect[4];
};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

class sgRenderPassTest : public pl3DDeviceTest
{
protected:
    void SetUp() override
    {
        pl3DDeviceTest::SetUp();
        ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
        ASSERT_EQ(device->SetRenderState(pl3DRS_ZENABLE, 0), pl3D_OK);
        ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
        ctrl = std::make_unique<sgActionCtrl>(41);
        engine = std::make_unique<sgGraphEngine>(ctrl.get());
    }
    void TearDown() override
    {
        engine.reset();
        ctrl.reset();
        pl3DDeviceTest::TearDown();
    }

    // A panel node at (0, y, 0) cm with a 1 cm sphere, under the root.
    Panel* AddPanel(const char* name, float y, uint32_t colour, float x0, float y0, float x1, float y1)
    {
        auto* panel = new Panel(device, colour, x0, y0, x1, y1);
        panel->SetName(name);
        panel->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
        panel->SetLocalPosition(mmPnt3<float>(0, y, 0));
        panel->SetParent(engine->GetRoot());
        return panel;
    }

    // Culls from the origin looking along -Y, then draws the passes into a cleared back buffer.
    std::vector<uint32_t> Draw(kxVector<sgRenderPass>& passes)
    {
        mgCamera camera;
        camera.target = mmPnt3<float>(0, -1, 0);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.SetProjection(1.5f, 1.0f, 1.0f, 10000.0f);
        camera.UpdateMatrices();
        mmFrustum frustum;
        camera.GetFrustum(frustum);
        engine->Cull(frustum, nullptr);
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, kBlack, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->BeginScene(), pl3D_OK);
        drawn = engine->Render(context, passes, nullptr);
        EXPECT_EQ(device->EndScene(), pl3D_OK);
        return Read();
    }

    std::unique_ptr<sgActionCtrl> ctrl;
    std::unique_ptr<sgGraphEngine> engine;
    dispPluginList context; // camera at the origin
    int32_t drawn = 0;
};
} // namespace

TEST_F(sgRenderPassTest, TheLastDrawnOfOverlappingGraphicsShowsSoTheModeDecidesWhichIsOnTop)
{
    AddPanel("near", -100, kRed, 8, 8, 40, 40);
    AddPanel("far", -900, kGreen, 24, 24, 56, 56);
    Panel* hidden = AddPanel("hidden", -50, kBlue, 0, 0, 64, 64);
    hidden->Hide();
    AddPanel("behind", 500, kBlue, 0, 0, 64, 64); // out of view

    struct Case
    {
        int32_t mode;
        uint32_t overlap;
    };
    for (const Case c : {Case{0, kGreen}, Case{1, kRed}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        kxVector<sgRenderPass> passes;
        passes.push_back(sgRenderPass(1, c.mode));
        const std::vector<uint32_t> pixels = Draw(passes);
        EXPECT_EQ(drawn, 2);
        EXPECT_TRUE(Near(At(pixels, 30, 30), c.overlap, 2)) << std::hex << At(pixels, 30, 30);
        EXPECT_TRUE(Near(At(pixels, 12, 12), kRed, 2)) << std::hex << At(pixels, 12, 12);
        EXPECT_TRUE(Near(At(pixels, 50, 50), kGreen, 2)) << std::hex << At(pixels, 50, 50);
        EXPECT_TRUE(Near(At(pixels, 2, 60), kBlack, 2)) << "the hidden and the out-of-view panels drew nothing";
    }

    kxVector<sgRenderPass> nothing;
    nothing.push_back(sgRenderPass(1, 2));
    const std::vector<uint32_t> pixels = Draw(nothing);
    EXPECT_EQ(drawn, 2);
    EXPECT_TRUE(Near(At(pixels, 30, 30), kBlack, 2)) << "mode 2 draws nothing";
}

using sgRenderPassDrawTest = sgEngineDrawTest;

TEST_F(sgRenderPassDrawTest, TheDebugDrawOfAMeshBoxReachesTheScreenInItsColour)
{
    class Mesh : public sgGraphic
    {
    public:
        int32_t GetClassId() const override { return sgCLASS_MESH; }
        bool IsKindOf(int32_t id) const override { return id == sgCLASS_MESH || sgGraphic::IsKindOf(id); }
    } mesh;
    // With identity view and projection the box (-0.5 .. 0.5) is a square in the middle of the screen.
    mesh.SetBoundingBox(mmAABB(-0.5f, -0.5f, 0.25f, 0.5f, 0.5f, 0.75f));
    sgDebugDrawParams params;
    params.mode = 1;
    params.boxes = 1;
    params.draw = draw;
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, kBlack, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    const uint32_t before = m_fixture.GetEngine()->GetPrimitiveCount();
    mesh.DebugDraw(params);
    ASSERT_EQ(device->EndScene(), pl3D_OK);
    const std::vector<uint32_t> pixels = Read();
    const uint32_t green = 0xFF208020; // bytes 32, 128, 32, 255 in memory: red 32, green 128, blue 32
    int found = 0;
    for (uint32_t y = 20; y < 44; ++y)
        for (uint32_t x = 14; x < 18; ++x)
            found += Near(At(pixels, x, y), green, 2) ? 1 : 0;
    EXPECT_GT(found, 10) << "the left edge of the box, near x = 16";
    // The box mesh as a wire frame: its triangles' edges, so each face's diagonal crosses its middle.
    EXPECT_TRUE(Near(At(pixels, 32, 32), green, 2)) << "the front and back faces' diagonals";
    EXPECT_TRUE(Near(At(pixels, 24, 30), kBlack, 2)) << "only the wire frame's lines are drawn";
    EXPECT_EQ(m_fixture.GetEngine()->GetPrimitiveCount() - before, 12u) << "the box mesh's twelve triangles";
}
