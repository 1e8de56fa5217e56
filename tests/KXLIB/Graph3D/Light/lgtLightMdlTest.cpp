/*
 * Checks how a light's settings become the light structure given to the device. GetD3DLight fills
 * the caller's structure from the fields as they are at that moment, so the tests change a
 * setting, call it again and compare. They cover the mapping of types, the defaults, and the
 * effect of range, attenuation, multiplier and angles.
 */
#include "KXLIB/Graph3D/Light/lgtLightMdl.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

TEST(lgtLightMdlTest, EachTypeGoesToTheDeviceAsItsKindOfLight)
{
    // A projector reaches the device as a spot light although it does not count as a hardware
    // type. The values 4 and -1 are not known types: each gives one report and a device type of 0.
    const struct
    {
        int32_t type;
        uint32_t device;
        bool hardware;
        size_t reports;
    } cases[] = {
        {lgtLightMdl::POINT, pl3DLIGHT_POINT, true, 0},
        {lgtLightMdl::SPOT, pl3DLIGHT_SPOT, true, 0},
        {lgtLightMdl::DIRECTIONAL, pl3DLIGHT_DIRECTIONAL, true, 0},
        {lgtLightMdl::PROJECTOR, pl3DLIGHT_SPOT, false, 0},
        {4, 0, false, 1},
        {-1, 0, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        lgtLightMdl light;
        light.SetType(c.type);
        kxErrorCapture capture({kxERR_ASSERT});
        pl3DLight out{};
        // No row expects 99, so a call that leaves the type untouched fails, even where 0 is
        // expected.
        out.type = 99;
        light.GetD3DLight(out);
        EXPECT_EQ(out.type, c.device);
        EXPECT_EQ(capture.Reports().size(), c.reports);
        EXPECT_EQ(lgtLightMdl::IsHardwareType(c.type), c.hardware);
    }
}

TEST(lgtLightMdlTest, ADefaultLightIsWhiteAimsDownAndReachesAnyDistance)
{
    lgtLightMdl light;
    EXPECT_TRUE(light.IsEnabled());
    EXPECT_TRUE(light.IsDirty());
    EXPECT_FALSE(light.GetCastShadow());
    pl3DLight out{};
    light.GetD3DLight(out);
    EXPECT_EQ(out.diffuse.r, 1.0f);
    EXPECT_EQ(out.diffuse.a, 1.0f);
    EXPECT_EQ(out.specular.r, 0.0f);
    EXPECT_EQ(out.direction.x, 0.0f);
    EXPECT_EQ(out.direction.y, -1.0f);
    EXPECT_EQ(out.direction.z, 0.0f);
    EXPECT_EQ(out.range, std::sqrt(FLT_MAX));
    // The device divides the light by a0 + a1 * d + a2 * d * d, so 1 with a zero square term means
    // no quadratic fading.
    EXPECT_EQ(out.attenuation0, 1.0f);
    EXPECT_EQ(out.attenuation2, 0.0f);
}

TEST(lgtLightMdlTest, TheDeviceLightFollowsRangeAttenuationMultiplierAndAngles)
{
    lgtLightMdl light;
    light.SetType(lgtLightMdl::SPOT);
    light.SetRange(100.0f);
    light.m_diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    light.SetMultiplier(2.0f);
    light.m_innerAngle = 30.0f;
    light.m_outerAngle = 90.0f;
    light.m_position = mmPnt3<float>(10.0f, 0.0f, 0.0f);
    light.SetTarget(mmPnt3<float>(10.0f, 0.0f, -5.0f));

    pl3DLight out{};
    light.GetD3DLight(out); // attenuation off: any distance, whatever the range
    EXPECT_EQ(out.range, std::sqrt(FLT_MAX));
    EXPECT_EQ(out.attenuation2, 0.0f);

    light.m_attenuate = 1;
    light.GetD3DLight(out);
    EXPECT_EQ(out.range, 100.0f);
    EXPECT_EQ(out.attenuation0, 1.0f);
    EXPECT_EQ(out.attenuation1, 0.0f);
    // At the full range of 100 the divisor is 1 + 0.001 * 100 * 100 = 11, so a lit point there
    // gets about a eleventh of the light.
    EXPECT_FLOAT_EQ(out.attenuation2, 0.001f);
    // The multiplier 2 scales all four channels, alpha included, and nothing is clamped to 1.
    EXPECT_EQ(out.diffuse.r, 1.0f);
    EXPECT_EQ(out.diffuse.g, 0.5f);
    EXPECT_EQ(out.diffuse.b, 2.0f);
    EXPECT_EQ(out.diffuse.a, 2.0f);
    EXPECT_EQ(out.position.x, 10.0f);
    // Target minus position is (0, 0, -5), which is scaled to length one.
    EXPECT_EQ(out.direction.z, -1.0f);
    EXPECT_FLOAT_EQ(out.theta, 30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(out.phi, 90.0f * 0.017453292f);

    // Attenuation is still switched on, so the zero range alone brings back the unlimited light.
    light.SetRange(0.0f); // no range to fade over: any distance
    light.GetD3DLight(out);
    EXPECT_EQ(out.range, std::sqrt(FLT_MAX));
    EXPECT_EQ(out.attenuation2, 0.0f);
}
