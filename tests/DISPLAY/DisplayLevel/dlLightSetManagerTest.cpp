// The sun's shadow handed to the game shaders: the shadow plug-in's data and the loader's shadow
// ambient colour, with and without a sun record.
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"

#include <gtest/gtest.h>

namespace
{
TEST(dlLightSetManager, TheSunsShadowFillsThePluginAndTheShadowAmbient)
{
    shdVN2Loader loader(nullptr, kxString(""));
    mmMatrix44 matrices[2];
    dlLightSetManager::SunShadow sun;
    sun.shadowValue = 1.5f; // clamped: no density left
    sun.shadowColour[0] = 255, sun.shadowColour[1] = 51, sun.shadowColour[2] = 0;
    sun.intensity = 0.5f;
    dispShadowPlugin plugin;
    dlLightSetManager::s_PrepareSunShadow(plugin, &sun, mmPnt3<float>(1, 2, 3), matrices);
    EXPECT_TRUE(plugin.m_hasShadowData);
    EXPECT_EQ(plugin.m_density, 0.0f);
    EXPECT_EQ(plugin.m_casterPosition[2], 3.0f);
    EXPECT_EQ(plugin.m_projection, matrices);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[0], 0.5f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[1], 0.1f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[2], 0.0f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[3], 1.0f);

    sun.shadowValue = 0.25f;
    dlLightSetManager::s_PrepareSunShadow(plugin, &sun, mmPnt3<float>(), matrices);
    EXPECT_FLOAT_EQ(plugin.m_density, 0.75f);

    dispShadowPlugin without;
    dlLightSetManager::s_PrepareSunShadow(without, nullptr, mmPnt3<float>(), matrices);
    EXPECT_EQ(without.m_density, 0.5f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[3], 1.0f);
}
} // namespace
