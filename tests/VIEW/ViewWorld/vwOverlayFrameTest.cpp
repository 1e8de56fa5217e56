// An overlay frame on an 800 x 600 device: the console shown with a typed line and one line in the
// on-screen log, drawn with the generated debug font. Glyph pixels appear in the console's line and
// the log's slot and nowhere else; the console's background is its own colour.
#include "CORE/CoreConsole/ccConsole.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "PLATFORM/System/plKeyboard.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

namespace
{
using vwOverlayFrame = mgDrawDevice;

TEST_F(vwOverlayFrame, TheConsoleAndTheLogDrawTheirTextInTheirOwnPlaceOnly)
{
    ASSERT_TRUE(Open(800, 600));
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    m_engine->SetDebugFont(font);
    kxScreenLog* log = m_engine->GetScreenLog();
    ASSERT_NE(log, nullptr);
    log->AddLine("Fire at the station", 5000);
    ccConsole* console = ccConsole::s_Create();
    console->SetVisible(true);
    for (int key : {'F', 'P', 'S'})
        console->OnKeyDown(uint32_t(key), 0);
    ASSERT_STREQ(console->GetLine().GetText(), "fps");

    m_engine->SetClearColor(0xFF000000);
    m_engine->BeginFrame();
    m_engine->ClearBackBuffer();
    vwMainInterface::s_DrawOverlay(nullptr);
    m_engine->EndFrame();
    const std::vector<uint32_t> pixels = Read();
    ccConsole::s_Destroy();
    m_engine->SetDebugFont(nullptr);

    // The console: its rectangle (60, 405)-(500, 431) in its grey (half transparent over black), glyphs
    // on the line at y 410.
    auto inConsole = [](int32_t x, int32_t y) { return x >= 60 && x <= 500 && y >= 405 && y <= 431; };
    // The log's first slot: from (25, 100), 18 pixels high.
    auto inLogSlot = [](int32_t x, int32_t y) { return x >= 25 && x < 25 + 19 * 8 && y >= 100 && y < 118; };
    const uint32_t background = At(pixels, 61, 406);
    EXPECT_NE(background, 0u);
    EXPECT_EQ(background >> 16, background & 0xFF) << "grey";
    uint32_t logGlyphs = 0, consoleGlyphs = 0, strays = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
        {
            const uint32_t p = At(pixels, x, y);
            if (inConsole(x, y))
            {
                if (p == background)
                    continue;
                const bool onLine = y >= 410 && y < 428 && x >= 70 && x < 90 + 3 * 8;
                (onLine ? consoleGlyphs : strays) += 1;
            }
            else if (p != 0)
                (inLogSlot(x, y) ? logGlyphs : strays) += 1;
        }
    EXPECT_EQ(strays, 0u);
    EXPECT_GT(logGlyphs, 50u);
    EXPECT_GT(consoleGlyphs, 20u);
}
} // namespace
