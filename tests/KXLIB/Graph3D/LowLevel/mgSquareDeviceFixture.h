#pragma once
// The engine on a real device (OpenGL through the 3D device layer, llvmpipe headless) with a square
// window of the size given (the shared engine fixture), for tests that draw and read single
// back-buffer pixels (0xRRGGBB).
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

class mgSquareDevice : public ::testing::Test
{
protected:
    explicit mgSquareDevice(int32_t size) : m_size(size) {}

    void SetUp() override
    {
        pl3DInterface::ClearOverrides();
        tsDeviceOptions options;
        options.width = options.height = m_size;
        ASSERT_TRUE(m_fixture.Open(options)) << m_fixture.GetError();
        m_engine = m_fixture.GetEngine();
        m_window = m_fixture.GetWindow();
        device = m_engine->GetDevice();
    }
    void TearDown() override
    {
        m_fixture.Close();
        m_engine = nullptr;
        m_window = 0;
        device = nullptr;
    }
    // The back buffer's pixel, 0xDEADBEEF when it cannot be read.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        const uint32_t value = m_fixture.Pixel(x, y);
        return value == 0xDEADBEEF ? value : value & 0x00FFFFFF;
    }

    const int32_t m_size;
    tsEngineFixture m_fixture;
    mgEngineDx* m_engine = nullptr; // the fixture's, while open
    uint32_t m_window = 0;
    pl3DDevice* device = nullptr;
};
