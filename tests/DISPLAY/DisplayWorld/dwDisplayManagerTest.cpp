// The display manager's settings reach the game shaders' values: the floats are bound to them, the
// people's ambient colour follows on the display's update; the vehicle shader's unit test is the
// display's while it lives.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwShaderVehicleCallback.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class dwDisplaySettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
    void TearDown() override
    {
        // The shaders' values go back to their defaults for the other cases.
        shdVN2Fireman::s_ghostAlphaZOffset = 30.0f;
        shdVN2Fireman::s_ghostAlphaZDecay = 100.0f;
        const uint8_t ambient[4] = {50, 50, 50, 255};
        std::copy(ambient, ambient + 4, shdVN2Fireman::s_ambientBias);
        shdVN2Ground::s_burnTileX = shdVN2Ground::s_burnTileY = 10.0f;
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    static std::string Text(const wpProperty* p)
    {
        kxString out;
        p->ToString(&out);
        return out.GetText();
    }
};

TEST_F(dwDisplaySettings, TheShaderSettingsStartAtTheirDefaultsAndReachTheShaders)
{
    dwDisplayManager display;
    display.Build(nullptr, nullptr);
    display.Build(nullptr, nullptr); // a second build declares nothing again
    wpPropertySet* props = display.GetPropertySet();

    const struct
    {
        const char* group;
        const char* name;
        const char* byDefault;
        const char* set;
        const float* value; // null: the colour
        float expected;
    } cases[] = {
        {"FX", "FxFiremanAmbient", "50,50,50,255", "10,20,30,40", nullptr, 0},
        {"FX", "FxGhostAlphaZOffset", nullptr, "12.5", &shdVN2Fireman::s_ghostAlphaZOffset, 12.5f},
        {"FX", "FxGhostAlphaZDecay", nullptr, "0", &shdVN2Fireman::s_ghostAlphaZDecay, 0.0f},
        {"GROUND", "GroundBurnTileX", nullptr, "16", &shdVN2Ground::s_burnTileX, 16.0f},
        {"GROUND", "GroundBurnTileY", nullptr, "4", &shdVN2Ground::s_burnTileY, 4.0f},
    };
    const float defaults[] = {30.0f, 100.0f, 10.0f, 10.0f};
    for (size_t i = 1; i < std::size(cases); ++i)
        EXPECT_EQ(*cases[i].value, defaults[i - 1]) << cases[i].name;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wpProperty* p = props->GetProperty(c.group, c.name);
        ASSERT_NE(p, nullptr);
        if (c.byDefault)
        {
            EXPECT_EQ(Text(p), c.byDefault);
        }
        kxString text(c.set);
        ASSERT_TRUE(p->FromString(&text));
        if (c.value)
        {
            EXPECT_EQ(*c.value, c.expected);
        }
    }
    EXPECT_EQ(shdVN2Fireman::InverseGhostDecay(), 1.0f) << "a decay of 0 divides nothing";

    // The colour reaches the people's shader with the display's update.
    cglSFrameInfo frame{};
    display.Update(&frame);
    EXPECT_EQ(std::vector<uint8_t>(shdVN2Fireman::s_ambientBias, shdVN2Fireman::s_ambientBias + 4),
              (std::vector<uint8_t>{10, 20, 30, 40}));
    const float black[4] = {0, 0, 0, 0};
    float ambient[4];
    shdVN2Fireman::AmbientLight(black, ambient);
    EXPECT_FLOAT_EQ(ambient[2], 30.0f / 255.0f);
}

TEST_F(dwDisplaySettings, TheDisplayRegistersTheVehicleShadersUnitTestWhileItLives)
{
    {
        dwDisplayManager display;
        EXPECT_EQ(shdVN2Vehicle::s_callback, nullptr) << "not before the build";
        display.Build(nullptr, nullptr);
        EXPECT_NE(dynamic_cast<dwShaderVehicleCallback*>(shdVN2Vehicle::s_callback), nullptr);
    }
    EXPECT_EQ(shdVN2Vehicle::s_callback, nullptr);
}
} // namespace
