/*
 * Exercises the pool of render targets that the effects engine hands out, and the global pointer
 * to that engine. A target is asked for either by a scale of the graphics engine's requested mode
 * or by an exact size, and stays in use until Release. A later request that matches a free target
 * gets it back; otherwise the pool grows. No window or device is opened, so only the bookkeeping
 * is checked, never pixels.
 */
#include "KXLIB/Graph3D/Fx/fxEngine.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(fxEngine, TheEngineIsGlobalWhileItLives)
{
    // Holds only while no other fxEngine is alive, so the tests here keep theirs as locals.
    EXPECT_EQ(fxEngine::s_GetInstance(), nullptr);
    {
        fxEngine effects;
        EXPECT_EQ(fxEngine::s_GetInstance(), &effects);
    }
    EXPECT_EQ(fxEngine::s_GetInstance(), nullptr);
}

TEST(fxEngine, TargetsAreSizedByScaleAndReusedOnceGivenBack)
{
    // The mode is never passed to the effects engine, yet targets take their size from it, so it
    // must be set before the first request.
    mgEngineDx engine;
    mgRequestedMode mode;
    mode.fullScreenWidth = 800;
    mode.fullScreenHeight = 601;
    engine.SetRequestedMode(mode);
    fxEngine effects;

    const auto full = effects.GetRenderTarget(1.0f);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->IsInUse());
    EXPECT_EQ(full->GetWidth(), 800);
    EXPECT_EQ(full->GetHeight(), 601);
    EXPECT_EQ(full->GetFormat(), fxEngine::FORMAT_A8R8G8B8);
    const auto quarter = effects.GetRenderTarget(0.25f);
    EXPECT_EQ(quarter->GetWidth(), 200);
    EXPECT_EQ(quarter->GetHeight(), 150); // truncated
    const auto second = effects.GetRenderTarget(1.0f); // the first is in use
    EXPECT_NE(second, full);
    EXPECT_EQ(effects.GetPool().size(), 3u);

    full->Release();
    EXPECT_FALSE(full->IsInUse());
    // Each row but the last differs from the released target in one property. The matching row has
    // to come last, since it takes the target into use again.
    const struct
    {
        const char* what;
        float scale;
        int32_t format, depthFlag, depthKind;
        bool reused;
    } cases[] = {
        {"another format", 1.0f, 11, 0, 0, false},
        {"another depth flag", 1.0f, 10, 1, 0, false},
        {"another depth kind", 1.0f, 10, 0, 2, false},
        {"another scale", 0.5f, 10, 0, 0, false},
        {"the same target", 1.0f, 10, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto target = effects.GetRenderTarget(c.scale, c.format, c.depthFlag, c.depthKind);
        EXPECT_EQ(target == full, c.reused);
        EXPECT_TRUE(target->IsInUse());
        EXPECT_EQ(target->GetFormat(), c.format);
        EXPECT_EQ(target->GetScale(), c.scale);
    }
    // Three targets from above plus one for each of the four rows that found no match.
    EXPECT_EQ(effects.GetPool().size(), 7u); // the pool never shrinks
}

TEST(fxEngine, WithoutAGraphicsEngineATargetHasNoSize)
{
    fxEngine effects;
    const auto target = effects.GetRenderTarget(1.0f);
    EXPECT_EQ(target->GetWidth(), 0);
    EXPECT_EQ(target->GetHeight(), 0);
}

TEST(fxEngine, WithoutADeviceThereAreNoLayersAndTheProceduresSaySoOnce)
{
    fxEngine effects;
    EXPECT_TRUE(effects.GetLayers().empty());
    EXPECT_EQ(effects.GetBlurLayer(), nullptr);
    // Capturing starts after the layer queries, so the single warning counted below is shared by
    // the calls that follow.
    kxErrorCapture capture({kxERR_WARNING});
    const auto target = effects.GetRenderTargetOfSize(4, 4);
    effects.Glow(target, 0.25f, 4, 0.5f);
    effects.ComposeGlow(1.0f);
    fxStreakParameters streaks;
    streaks.source = target;
    streaks.directions = 2;
    effects.Streaks(streaks);
    effects.GrayscaleToNormalMap(target, target);
    effects.ClearFloatSurface();
    EXPECT_EQ(capture.Reports().size(), 1u);
    // Only the 4 by 4 target exists: no procedure added a working target of its own.
    EXPECT_EQ(effects.GetPool().size(), 1u);
    EXPECT_EQ(effects.GetGlowResult(), nullptr);
}

TEST(fxEngine, TargetsBySizeAreReusedOnlyForTheSameSizeAndFlags)
{
    fxEngine effects;
    const auto first = effects.GetRenderTargetOfSize(64, 32);
    EXPECT_EQ(first->GetScale(), 0.0f);
    EXPECT_EQ(first->GetFormat(), fxEngine::FORMAT_A8R8G8B8);
    first->Release();
    // The free target is passed over for swapped sides and for another flag, and still waits for
    // the exact request after them.
    EXPECT_NE(effects.GetRenderTargetOfSize(32, 64), first);
    EXPECT_NE(effects.GetRenderTargetOfSize(64, 32, 1, 0), first);
    EXPECT_EQ(effects.GetRenderTargetOfSize(64, 32), first);
    // A target made by scale is never handed out by size, even when its size matches.
    mgEngineDx engine;
    mgRequestedMode mode;
    mode.fullScreenWidth = 64;
    mode.fullScreenHeight = 32;
    engine.SetRequestedMode(mode);
    const auto scaled = effects.GetRenderTarget(1.0f);
    scaled->Release();
    // The first target is in use again by now and the other 64 by 32 one has a different flag, so
    // the scaled target is the only free one of this size.
    EXPECT_NE(effects.GetRenderTargetOfSize(64, 32), scaled);
}
} // namespace
