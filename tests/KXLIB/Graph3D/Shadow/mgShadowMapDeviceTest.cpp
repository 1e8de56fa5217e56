// Shadow maps on the real device: the mode the device's formats give, the pool across frames and
// device loss, and what a render into a map leaves in it.
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

namespace
{
using mgShadowDevice = mgDrawDevice;

TEST_F(mgShadowDevice, TheModeFollowsTheFormatsTheDeviceOffers)
{
    // Each row names the formats held back and the mode expected from the rest: a depth texture is
    // preferred, a float texture is the fallback, and with both gone shadows are off while the
    // manager itself still exists.
    const struct
    {
        std::vector<uint32_t> withheld;
        int32_t mode;
    } cases[] = {{{}, mgShadowMapCtrl::MODE_DEPTH},
                 {{pl3DFMT_D24X8}, mgShadowMapCtrl::MODE_FLOAT},
                 {{pl3DFMT_D24X8, pl3DFMT_R32F}, mgShadowMapCtrl::MODE_NONE}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TearDown();
        // Formats are withheld before Open because the mode is already settled when the engine is
        // up.
        for (uint32_t format : c.withheld)
            pl3DInterface::WithholdFormat(format);
        ASSERT_TRUE(Open());
        ASSERT_NE(m_engine->GetShadowMapCtrl(), nullptr);
        EXPECT_EQ(m_engine->GetShadowMapCtrl()->GetMode(), c.mode);
    }
}

TEST_F(mgShadowDevice, MapsAreReusedAcrossFramesAndKeepTheirSizeAcrossDeviceLoss)
{
    ASSERT_TRUE(Open());
    mgShadowMapCtrl* shadows = m_engine->GetShadowMapCtrl();
    const auto a = shadows->GetShadowMap(1024, 1024);
    const auto b = shadows->GetShadowMap(1024, 1024);
    ASSERT_NE(a, b);
    ASSERT_NE(a->GetTexture(), nullptr);
    EXPECT_EQ(a->GetDesc().format, uint32_t(pl3DFMT_D24X8));
    EXPECT_EQ(a->GetDesc().width, 1024u);
    shadows->ResetUsage();
    // With both maps free again, requests are served in pool order, so a frame that asks for the
    // same sizes in the same order gets the same maps back.
    EXPECT_EQ(shadows->GetShadowMap(1024, 1024), a);
    EXPECT_EQ(shadows->GetShadowMap(1024, 1024), b);
    EXPECT_EQ(shadows->GetPool().size(), 2u);
    const auto small = shadows->GetShadowMap(512, 512);
    EXPECT_NE(small, a);
    // A smaller request does not shrink the shared size, which stays at the 1024 set by the
    // earlier maps.
    EXPECT_EQ(shadows->GetSharedWidth(), 1024);
    EXPECT_NE(shadows->GetColorTarget(), nullptr);

    // Losing the device drops the textures and the colour target but keeps the map objects, so
    // pointers held by callers stay valid. The reset then fills the same objects again at their
    // own sizes, in the same pool order.
    shadows->OnLostDevice();
    EXPECT_EQ(a->GetTexture(), nullptr);
    EXPECT_EQ(shadows->GetColorTarget(), nullptr);
    shadows->OnResetDevice();
    ASSERT_EQ(shadows->GetPool().size(), 3u);
    EXPECT_EQ(shadows->GetPool()[0], a);
    for (const auto& map : shadows->GetPool())
    {
        ASSERT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetDesc().format, uint32_t(pl3DFMT_D24X8));
        EXPECT_EQ(map->GetDesc().width, uint32_t(map->GetWidth()));
    }
    EXPECT_NE(shadows->GetColorTarget(), nullptr);
}

TEST_F(mgShadowDevice, AFloatMapIsFilledAndDrawnInsideAOneTexelBorderAndTheViewportComesBack)
{
    pl3DInterface::WithholdFormat(pl3DFMT_D24X8);
    ASSERT_TRUE(Open());
    mgShadowMapCtrl* shadows = m_engine->GetShadowMapCtrl();
    ASSERT_TRUE(shadows->IsFloatMode());
    const auto map = shadows->GetShadowMap(16, 16);
    ASSERT_NE(map->GetTexture(), nullptr);
    pl3DDevice* device = m_engine->GetDevice();
    pl3DViewport before{};
    device->GetViewport(&before);
    map->BeginRender();
    pl3DViewport inside{};
    device->GetViewport(&inside);
    // One texel is left out on each side, so a 16-texel map draws from x = 1 over 16 - 2 = 14
    // texels.
    EXPECT_EQ(inside.x, 1u);
    EXPECT_EQ(inside.width, 14u);
    // A quad over the whole map in a colour of red 64/255.
    struct V
    {
        float x, y, z, rhw;
        // The corners run from -1 to 20, past the 16x16 map on every side, so only the viewport
        // can keep the border texels untouched. Red is 0x40, which is 64.
        uint32_t colour;
    } quad[4] = {{-1, -1, 0.5f, 1, 0xFF400000}, {20, -1, 0.5f, 1, 0xFF400000}, {-1, 20, 0.5f, 1, 0xFF400000},
                 {20, 20, 0.5f, 1, 0xFF400000}};
    // These states pass the vertex colour straight to the target: no lighting, texture, culling,
    // depth test or blending may change or reject it, otherwise the exact red value checked below
    // would not arrive.
    device->SetRenderState(pl3DRS_LIGHTING, 0);
    device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
    device->SetFVF(pl3DFVF_XYZRHW | pl3DFVF_DIFFUSE);
    device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    device->SetRenderState(pl3DRS_ZENABLE, 0);
    device->SetRenderState(pl3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), pl3D_OK);
    map->EndRender();
    pl3DViewport after{};
    device->GetViewport(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);

    pl3DLockedRect locked{};
    ASSERT_EQ(map->GetTexture()->LockRect(0, &locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
    // Rows are locked.pitch bytes apart, which may be more than 16 * 4, and each texel is one
    // 4-byte float. The memcpy reads it without an aliasing or alignment problem.
    auto at = [&](int32_t x, int32_t y) {
        float v;
        std::memcpy(&v, static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + 4 * x, 4);
        return v;
    };
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(at(i, 0), mgShadowMap::FLOAT_CLEAR) << i;
        EXPECT_EQ(at(0, i), mgShadowMap::FLOAT_CLEAR) << i;
        EXPECT_EQ(at(15, i), mgShadowMap::FLOAT_CLEAR) << i;
        EXPECT_EQ(at(i, 15), mgShadowMap::FLOAT_CLEAR) << i;
    }
    // Texels 1 and 14 are the first and last ones inside the viewport, so together with the border
    // loop they pin its edges exactly.
    EXPECT_NEAR(at(1, 1), 64.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(at(14, 14), 64.0f / 255.0f, 1e-3f);
    map->GetTexture()->UnlockRect(0);
}

TEST_F(mgShadowDevice, AMapWithoutTextureRendersNothing)
{
    // With the limit at 256, a 100000-texel map cannot get a texture, but the caller still
    // receives a map object and may call BeginRender and EndRender on it without checking first.
    pl3DInterface::SetMaxTextureSizeOverride(256);
    ASSERT_TRUE(Open());
    mgShadowMapCtrl* shadows = m_engine->GetShadowMapCtrl();
    const auto map = shadows->GetShadowMap(100000, 100000);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetTexture(), nullptr);
    pl3DViewport before{}, after{};
    m_engine->GetDevice()->GetViewport(&before);
    map->BeginRender();
    m_engine->GetDevice()->GetViewport(&after);
    map->EndRender();
    EXPECT_EQ(after.width, before.width);
}
} // namespace
