#pragma once
// The engine on a 64 x 64 window (the shared engine fixture) with its world-space drawer, for the
// debug drawing tests: identity world, view and projection (a point's x and y are its place on the
// screen from -1 to 1), no depth test, the back buffer read back as 0xAARRGGBB.
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class sgEngineDrawTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kSize = 64;

    void SetUp() override
    {
        tsDeviceOptions options;
        options.width = options.height = int32_t(kSize);
        ASSERT_TRUE(m_fixture.Open(options)) << m_fixture.GetError();
        device = m_fixture.GetDevice();
        draw = m_fixture.GetEngine()->GetDraw3D();
        ASSERT_NE(draw, nullptr);
        pl3DMatrix identity{};
        for (int32_t i = 0; i < 4; ++i)
            identity.m[i][i] = 1.0f;
        device->SetTransform(pl3DTS_VIEW, &identity);
        device->SetTransform(pl3DTS_PROJECTION, &identity);
        ASSERT_EQ(device->SetRenderState(pl3DRS_ZENABLE, 0), pl3D_OK);
    }
    void TearDown() override
    {
        m_fixture.Close();
        device = nullptr;
        draw = nullptr;
    }
    std::vector<uint32_t> Read() { return m_fixture.Read(); }
    static uint32_t At(const std::vector<uint32_t>& p, uint32_t x, uint32_t y) { return p[y * kSize + x]; }
    // Every channel within the tolerance.
    static bool Near(uint32_t a, uint32_t b, int tolerance)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
            if (x - y > tolerance || y - x > tolerance)
                return false;
        }
        return true;
    }

    tsEngineFixture m_fixture;
    pl3DDevice* device = nullptr;
    mgDraw3D* draw = nullptr; // the engine's
};
