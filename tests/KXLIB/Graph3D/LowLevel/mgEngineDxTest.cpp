#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"

#include <gtest/gtest.h>

namespace
{
TEST(mgEngineDx, TheEngineIsGlobalWhileItLives)
{
    EXPECT_EQ(mgEngineDx::s_GetEngine(), nullptr);
    {
        mgEngineDx engine;
        EXPECT_EQ(mgEngineDx::s_GetEngine(), &engine);
        EXPECT_EQ(engine.GetDebugFont(), nullptr);
        EXPECT_EQ(engine.GetDraw2D(), nullptr);
    }
    EXPECT_EQ(mgEngineDx::s_GetEngine(), nullptr);
}

TEST(mgEngineDx, OnlyAWindowedFlagOfOneMeansWindowed)
{
    mgEngineDx engine;
    const struct
    {
        int32_t flag;
        bool windowed;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flag);
        engine.SetWindowed(c.flag);
        EXPECT_EQ(engine.IsWindowed(), c.windowed);
    }
}

TEST(mgEngineDx, BeginFrameCountsFrames)
{
    mgEngineDx engine;
    EXPECT_EQ(engine.GetFrameCount(), 0u);
    for (int i = 0; i < 3; ++i)
        engine.BeginFrame();
    EXPECT_EQ(engine.GetFrameCount(), 3u);
}
} // namespace
