// The display's build makes the game's frame composers the device can run and releases them with the
// display: with pixel shader 1.1 all three, below it only the fallback blend.
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2Composer.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerGF2.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2HeatComposer.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The property statics are opened after the device and closed before it, in the reverse order,
// because the displays made in the test declare their properties as they are built.
class dwDisplayComposers : public mgSquareDevice
{
  protected:
    dwDisplayComposers() : mgSquareDevice(16) {}
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
    void TearDown() override
    {
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
        mgSquareDevice::TearDown();
    }
};

TEST_F(dwDisplayComposers, TheBuildMakesTheComposersOfThePixelShaderVersionAndTheDisplayReleasesThem)
{
    // The rows stand on both sides of the threshold 0xFFFF0101, pixel shader 1.1: 0xFFFF0100 is
    // the nearest version below it and must already fall back, and 0 is a device without pixel
    // shaders.
    const struct
    {
        uint32_t version;
        bool programmable;
    } cases[] = {{0xFFFF0101u, true}, {0xFFFF0200u, true}, {0xFFFF0100u, false}, {0u, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        m_engine->SetPixelShaderVersion(c.version);
        // Weak pointers watch the quads without keeping them alive. Shared ones would hold the
        // quads past the display, and the check after the inner scope could not succeed.
        std::vector<std::weak_ptr<mgVBDx>> quads;
        {
            dwDisplayManager display;
            EXPECT_EQ(display.GetComposerGF2(), nullptr) << "nothing before the build";
            display.Build(nullptr, nullptr);
            fxVN2ComposerGF2* fallback = display.GetComposerGF2();
            ASSERT_NE(fallback, nullptr);
            EXPECT_NE(fallback->GetShader(), nullptr) << "initialised";
            quads.push_back(fallback->GetQuad());
            if (c.programmable)
            {
                ASSERT_NE(display.GetComposer(), nullptr);
                ASSERT_NE(display.GetHeatComposer(), nullptr);
                EXPECT_NE(display.GetComposer()->GetShader(), nullptr);
                EXPECT_NE(display.GetHeatComposer()->GetNoiseTexture(), nullptr);
                quads.push_back(display.GetComposer()->GetQuad());
                quads.push_back(display.GetHeatComposer()->GetQuad());
            }
            else
            {
                EXPECT_EQ(display.GetComposer(), nullptr);
                EXPECT_EQ(display.GetHeatComposer(), nullptr);
            }
            // Comparing with the pointer of the first build shows that the second build did not
            // put another composer in its place.
            display.Build(nullptr, nullptr);
            EXPECT_EQ(display.GetComposerGF2(), fallback) << "a second build keeps them";
        }
        // The display ended with the scope above, so a quad still alive here has another owner.
        // The list holds three quads for the programmable versions and one for the others.
        for (const auto& quad : quads)
            EXPECT_TRUE(quad.expired()) << "the composers' quads leave with the display";
    }
}
} // namespace
