// The shadow-map manager's pool: maps reused by exact size once free.
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"

#include <gtest/gtest.h>

namespace
{
TEST(mgShadowMapCtrl, MapsAreReusedByExactSizeOnceFree)
{
    mgShadowMapCtrl shadows(mgShadowMapCtrl::MODE_DEPTH);
    EXPECT_TRUE(shadows.IsSupported());
    EXPECT_TRUE(shadows.IsDepthMode());
    EXPECT_EQ(shadows.GetDepthOffset(), -0.002f);
    EXPECT_EQ(shadows.GetDepthBias(), 1.015f);

    const auto a = shadows.GetShadowMap(512, 512);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsInUse());
    EXPECT_EQ(a->GetWidth(), 512);
    const auto b = shadows.GetShadowMap(512, 512); // a is taken
    EXPECT_NE(b, a);
    const auto c = shadows.GetShadowMap(1024, 512); // another size
    EXPECT_EQ(shadows.GetPool().size(), 3u);
    // The shared size covers the largest width and height requested so far: 512x512 twice and then
    // 1024x512 gives 1024 by 512.
    EXPECT_EQ(shadows.GetSharedWidth(), 1024);
    EXPECT_EQ(shadows.GetSharedHeight(), 512);

    a->SetInUse(false);
    // Both b and c are still in use, so a is the only map that can be handed out without growing
    // the pool.
    EXPECT_EQ(shadows.GetShadowMap(512, 512), a); // the first free one of that size
    shadows.ResetUsage();
    for (const auto& map : shadows.GetPool())
        EXPECT_FALSE(map->IsInUse());
    // ResetUsage frees all three maps, yet the two 512x512 ones listed ahead of c are passed over
    // because the size has to match exactly.
    EXPECT_EQ(shadows.GetShadowMap(1024, 512), c);
    EXPECT_EQ(shadows.GetPool().size(), 3u);

    for (int32_t mode : {mgShadowMapCtrl::MODE_FLOAT, mgShadowMapCtrl::MODE_NONE})
    {
        SCOPED_TRACE(mode);
        mgShadowMapCtrl other(mode);
        EXPECT_EQ(other.IsSupported(), mode != mgShadowMapCtrl::MODE_NONE);
        EXPECT_EQ(other.IsFloatMode(), mode == mgShadowMapCtrl::MODE_FLOAT);
    }
}
} // namespace
