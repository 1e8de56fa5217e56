/*
 * Brings up an engine and a window for one test and takes both down after it. SetUp creates the
 * managers and the interface, opens the window and hands its handle to Begin3D; the device that
 * comes out of this is what tests draw with and what Pixel reads. A derived fixture passes the
 * edge length to the constructor, and that one number sets the window, windowed mode and
 * full-screen mode sizes.
 */
#pragma once
// The engine on a real device (OpenGL through the 3D device layer, llvmpipe headless) with a square
// window of the size given, for tests that draw and read single back-buffer pixels (0xRRGGBB).
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Window/plWindow.h"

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
        mgEngineFrame::s_RegisterWithDevice();
        m_engine = std::make_unique<mgEngineDx>();
        m_engine->CreateManagers();
        ASSERT_TRUE(m_engine->CreateInterface());
        plWindowDesc desc;
        desc.width = m_size;
        desc.height = m_size;
        m_window = plCreateWindow(desc);
        ASSERT_NE(m_window, 0u);
        mgRequestedMode mode;
        mode.windowWidth = mode.fullScreenWidth = m_size;
        mode.windowHeight = mode.fullScreenHeight = m_size;
        mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
        mode.minStencilBits = 8;
        m_engine->SetRequestedMode(mode);
        mgDeviceParameters parameters;
        parameters.window = m_window;
        ASSERT_TRUE(m_engine->DeviceInit() && m_engine->Begin3D(&parameters));
        device = m_engine->GetDevice();
    }
    void TearDown() override
    {
        // The engine goes while its window still exists. gtest runs TearDown even when an ASSERT
        // has ended SetUp early, so the window handle may still be 0 here.
        m_engine.reset();
        if (m_window)
            plDestroyWindow(m_window);
    }
    // The back buffer's pixel, 0xDEADBEEF when it cannot be read.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        pl3DSurface* back = nullptr;
        if (device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
            return 0xDEADBEEF;
        pl3DLockedRect locked{};
        // Right and bottom are exclusive: the rectangle holds one pixel and locked.bits points
        // straight at it, so the pitch is not needed.
        const pl3DRect rect{x, y, x + 1, y + 1};
        uint32_t value = 0xDEADBEEF;
        if (back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
        {
            std::memcpy(&value, locked.bits, 4);
            back->UnlockRect();
        }
        back->Release();
        return value & 0x00FFFFFF;
    }

    const int32_t m_size;
    std::unique_ptr<mgEngineDx> m_engine;
    uint32_t m_window = 0;
    // Borrowed from the engine, so not released here and not to be used after m_engine is reset.
    pl3DDevice* device = nullptr;
};
