// What the player sees of the start before the menu, on the game's own data: the splash shows the
// game's name with its flame in the middle of the screen, and the main window carries the game's
// icon (icon resource 107, generated at 32 x 32 and 64 x 64; the window shows the larger).
#include "APPLI/AppliMain/amaMainApplication.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Overlay/moWin32Manager.h"
#include "PLATFORM/Window/plWindowIcon.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace
{
class amaStartupPictures : public tsGameFixture
{
};

TEST_F(amaStartupPictures, TheSplashShowsTheGamesNameAndTheWindowCarriesTheGamesIcon)
{
    SetScreenSize(800, 600);
    amaMainApplication application;
    const amaStartedGame game = amaStartGame(application, {});
    ASSERT_TRUE(game);

    // The icon: both pictures in the resource, the larger on the window.
    const uint32_t icon = moWin32Manager::LoadIcon(amaMainApplication::ICON_ID);
    ASSERT_NE(icon, 0u);
    ASSERT_EQ(plGetIconImageCount(icon), 2);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(plGetIconImageSize(icon, 0, &w, &h));
    EXPECT_EQ(w * 1000 + h, 32032);
    EXPECT_TRUE(plGetIconImageSize(icon, 1, &w, &h));
    EXPECT_EQ(w * 1000 + h, 64064);
    plDestroyIcon(icon);
    ASSERT_TRUE(plGetWindowIconSize(application.GetMainWindowHandle(), &w, &h)) << "the main window has no icon";
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);

    // The splash as the start-up shows it, read back from the frame it presents.
    mgEngineDx& engine = *game.engine;
    engine.GetCapturedFrames().clear();
    engine.SetCaptureRect(pl3DRect{0, 0, engine.GetBackBufferWidth(), engine.GetBackBufferHeight()});
    engine.SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    ASSERT_TRUE(amaMainApplication::ShowSplash(&engine, amaMainApplication::SPLASH_IMAGE));
    engine.SetCaptureMode(mgEngineDx::CAPTURE_NONE);
    ASSERT_FALSE(engine.GetCapturedFrames().empty());
    const amaPlayShot shot = amaShotOf(engine.GetCapturedFrames()[0]);
    engine.GetCapturedFrames().clear();
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);

    // The name's cream letters and the flame's yellow, where they lie on the screen.
    int64_t letters = 0, flame = 0;
    int32_t left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x)
        {
            const uint32_t p = shot.At(x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            if (r > 230 && g > 210 && b > 160)
            {
                ++letters;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            flame += r > 240 && g > 190 && b < 120;
        }
    EXPECT_GT(letters, 5000) << "the splash shows no name";
    EXPECT_GT(flame, 1000) << "the splash shows no flame";
    // Whole, on the band across the middle, clear of the edges of the smallest screen (640 x 480).
    EXPECT_GT(left, (shot.width - 640) / 2 + 20);
    EXPECT_LT(right, (shot.width + 640) / 2 - 20);
    EXPECT_GT(top, shot.height / 2 - 84);
    EXPECT_LT(bottom, shot.height / 2 + 84);
    // Seven letters side by side: columns with cream and columns without alternate along the name.
    int32_t runs = 0;
    bool inLetter = false;
    for (int32_t x = left; x <= right; ++x)
    {
        bool cream = false;
        for (int32_t y = top; y <= bottom && !cream; ++y)
        {
            const uint32_t p = shot.At(x, y);
            cream = (p >> 16 & 0xFF) > 230 && (p >> 8 & 0xFF) > 210 && (p & 0xFF) > 160;
        }
        runs += cream && !inLetter;
        inLetter = cream;
    }
    EXPECT_GE(runs, 6) << "the name's letters"; // "ig" and "ad" may touch
}
} // namespace
