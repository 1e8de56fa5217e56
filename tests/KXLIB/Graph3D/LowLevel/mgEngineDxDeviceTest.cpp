// The device's creation as the game frame uses it: the checks of Begin3D and their error codes, the
// adapters, and the font manager that loads the debug font.
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"

#include <gtest/gtest.h>

namespace
{
mgRequestedMode WindowedMode(uint32_t format, int32_t width, int32_t height)
{
    mgRequestedMode mode;
    mode.windowed = true;
    mode.windowWidth = width;
    mode.windowHeight = height;
    mode.backBufferFormat = format;
    return mode;
}

TEST(mgEngineDxDevice, Begin3DRefusesWhatNoDeviceCanBeMadeOf)
{
    const struct
    {
        const char* name;
        bool deviceInit;
        uint32_t format;
        int32_t width;
        uint32_t window;
        uint32_t error;
    } cases[] = {{"no adapters", false, 22, 64, 7, mgERR_DEVICE_NO_ADAPTER},
                 {"no format", true, 0, 64, 7, mgERR_DEVICE_BAD_FORMAT},
                 {"format 20", true, 20, 64, 7, mgERR_DEVICE_BAD_FORMAT},
                 {"format 26", true, 26, 64, 7, mgERR_DEVICE_BAD_FORMAT},
                 {"no size", true, 22, 0, 7, mgERR_DEVICE_BAD_SIZE},
                 {"no window", true, 23, 64, 0, mgERR_DEVICE_NO_WINDOW}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mgEngineDx engine;
        if (c.deviceInit)
        {
            ASSERT_TRUE(engine.DeviceInit());
        }
        engine.SetRequestedMode(WindowedMode(c.format, c.width, 48));
        mgDeviceParameters parameters;
        parameters.window = c.window;
        EXPECT_FALSE(engine.Begin3D(parameters));
        EXPECT_EQ(engine.GetLastError(), c.error);
        EXPECT_FALSE(engine.HasDevice());
    }
}

TEST(mgEngineDxDevice, Begin3DRecordsTheModeOfTheDeviceItMade)
{
    for (uint32_t format = mgD3DFMT_A8R8G8B8; format <= mgD3DFMT_A1R5G5B5; ++format)
    {
        SCOPED_TRACE(format);
        mgEngineDx engine;
        ASSERT_TRUE(engine.DeviceInit());
        engine.SetRequestedMode(WindowedMode(format, 64, 48));
        mgDeviceParameters parameters;
        parameters.window = 7;
        ASSERT_TRUE(engine.Begin3D(parameters));
        EXPECT_EQ(engine.GetLastError(), mgERR_DEVICE_NONE);
        EXPECT_TRUE(engine.HasDevice());
        EXPECT_EQ(engine.GetDeviceMode().backBufferFormat, format);
        EXPECT_TRUE(engine.IsWindowed());
    }
}

TEST(mgEngineDxDevice, EveryDescriptionFindsTheOneAdapter)
{
    mgEngineDx engine;
    ASSERT_TRUE(engine.DeviceInit());
    EXPECT_EQ(engine.GetAdapterCount(), 1u);
    EXPECT_EQ(engine.FindAdapter("Default"), 0);
    EXPECT_EQ(engine.FindAdapter("Some Other Card"), 0);
    EXPECT_EQ(engine.FindAdapter(nullptr), 0);
}

TEST(mgEngineDxDevice, TheFontManagerOwnsItsFontsAndForgetsTheGlobalDebugFont)
{
    mgFontDx* kept = nullptr;
    {
        mgEngineDx engine;
        mgFontCtrl* fonts = engine.GetFontCtrl();
        ASSERT_EQ(fonts, engine.GetFontCtrl()) << "made once";
        EXPECT_EQ(fonts->LoadFont("", 256, 1, 3), nullptr);
        mgFontDx* font = fonts->LoadFont("Data/Fonte/debug.fnt", 256, 1, 3);
        ASSERT_NE(font, nullptr);
        auto* texture = static_cast<mgTextureFont*>(font);
        EXPECT_STREQ(texture->GetPath().GetText(), "Data/Fonte/debug.fnt");
        EXPECT_EQ(texture->GetGlyphCount(), 256);
        EXPECT_EQ(texture->GetPages(), 1);
        EXPECT_EQ(texture->GetStyle(), 3);
        EXPECT_TRUE(fonts->Owns(font));
        engine.SetDebugFont(font);
        mgGlobalDebugFont = font;
        kept = font;
    }
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(mgGlobalDebugFont, nullptr) << "no pointer to a deleted font stays behind";
}
} // namespace
