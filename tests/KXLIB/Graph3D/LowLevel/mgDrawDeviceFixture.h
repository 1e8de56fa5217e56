/*
 * Gives a test a working engine on a small window, a clock it sets by hand, and helpers that turn
 * the back buffer into plain numbers. A test calls Open first, since Clear and Read go through the
 * engine's device, then draws, and compares what Read returns by way of At. The font helpers write
 * their files into the working folder and return the path for the font loader. TearDown takes the
 * engine down before the window it draws on.
 */
#pragma once
// A real device (OpenGL through the 3D device layer, llvmpipe headless) for the drawers', fonts' and
// text tests: an engine with its managers on a small window, an injected clock, fonts made by the
// font generator, and the back buffer read back as pixels (0xRRGGBB).
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tools/fontgen/fgFontGen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Time stands still until a test assigns now, so ages of glyphs and cached texts are exact. It
// starts at 1000 rather than 0.
class mgManualClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 1000;
};

class mgDrawDevice : public ::testing::Test
{
protected:
    static constexpr int32_t kWidth = 64, kHeight = 64;

    // Overrides are global to pl3DInterface; clearing them before and after keeps one test's
    // limits out of the next. A test that wants an override sets it in its body, before Open.
    void SetUp() override { pl3DInterface::ClearOverrides(); }
    void TearDown() override
    {
        // The device was begun on m_window, so the engine has to go first.
        m_engine.reset();
        pl3DInterface::ClearOverrides();
        if (m_window)
            plDestroyWindow(m_window);
        m_window = 0;
    }
    // The engine on a window of the size; false when the device cannot be had.
    bool Open(int32_t width = kWidth, int32_t height = kHeight)
    {
        m_width = width;
        m_height = height;
        mgEngineFrame::s_RegisterWithDevice();
        m_engine = std::make_unique<mgEngineDx>();
        // The clock is handed over before the managers are created, so it is in place when they
        // come up.
        m_engine->SetClock(&m_clock);
        m_engine->CreateManagers();
        if (!m_engine->CreateInterface())
            return false;
        plWindowDesc desc;
        desc.width = width;
        desc.height = height;
        m_window = plCreateWindow(desc);
        mgRequestedMode mode;
        mode.windowWidth = mode.fullScreenWidth = width;
        mode.windowHeight = mode.fullScreenHeight = height;
        mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
        mode.minStencilBits = 8;
        m_engine->SetRequestedMode(mode);
        mgDeviceParameters parameters;
        parameters.window = m_window;
        // Begin3D runs only when DeviceInit succeeded; either failure makes Open return false.
        return m_engine->DeviceInit() && m_engine->Begin3D(&parameters);
    }
    void Clear(uint32_t colour = 0xFF000000)
    {
        // Colour and depth are cleared; the stencil flag is not passed, so the stencil keeps its
        // content.
        m_engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, colour, 1.0f, 0);
    }
    std::vector<uint32_t> Read()
    {
        // A failed read returns this filler. Pixels that were read have a zero top byte, so they
        // can't equal it, and a check for black fails instead of passing by accident.
        std::vector<uint32_t> pixels(size_t(m_width) * m_height, 0xDEADBEEF);
        pl3DSurface* back = nullptr;
        if (m_engine->GetDevice()->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
            return pixels;
        pl3DLockedRect locked{};
        if (back->LockRect(&locked, nullptr, pl3DLOCK_READONLY) == pl3D_OK)
        {
            for (int32_t y = 0; y < m_height; ++y)
                for (int32_t x = 0; x < m_width; ++x)
                {
                    uint32_t v = 0;
                    // Rows are pitch bytes apart, which may be more than 4 * m_width, so each
                    // address is built from the pitch. The top byte is dropped because an X8R8G8B8
                    // buffer has no meaningful alpha.
                    std::memcpy(&v, static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + 4 * x, 4);
                    pixels[size_t(y) * m_width + x] = v & 0x00FFFFFF;
                }
            back->UnlockRect();
        }
        // GetBackBuffer hands out a reference, given back here whether or not the lock worked.
        back->Release();
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) const
    {
        // No bounds check: x and y must lie inside the size given to Open.
        return pixels[size_t(y) * m_width + x];
    }
    // The generated debug font written under the test's folder.
    static std::string DebugFontFile()
    {
        fgFontFile font;
        std::string error;
        EXPECT_TRUE(fgMakeDebugFont(font, error)) << error;
        const std::string path = "debug_test.fnt";
        EXPECT_TRUE(fgWriteFile(path, fgEncode(font)));
        return path;
    }
    // A font of solid blocks: each code a cell-sized rectangle of full coverage and white body.
    static std::string BlockFontFile(const std::string& name, const std::vector<uint16_t>& codes, uint16_t cellW,
                                     uint16_t cellH)
    {
        fgFontFile font;
        // Sixteen codes a row, rounded up: 3 codes take 1 row, 80 take 5 and 800 take 50.
        const uint32_t perRow = 16, rows = uint32_t((codes.size() + perRow - 1) / perRow);
        font.width = perRow * cellW;
        font.nominal = cellH;
        font.height = cellH;
        font.cellWidth = cellW;
        font.cellHeight = cellH;
        font.codes = codes;
        font.pixels.assign(size_t(font.width) * rows * cellH, 0xFFFF);
        for (size_t i = 0; i < codes.size(); ++i)
        {
            const uint16_t x = uint16_t((i % perRow) * cellW), y = uint16_t((i / perRow) * cellH);
            // Right and bottom are one past the block. With 16 x 16 cells, code 17 gets {16, 16,
            // 32, 32}.
            font.rects.push_back({x, y, uint16_t(x + cellW), uint16_t(y + cellH)});
        }
        EXPECT_TRUE(fgWriteFile(name, fgEncode(font)));
        return name;
    }

    // The engine keeps a pointer to this clock; being declared before m_engine, it is also
    // destroyed after it.
    mgManualClock m_clock;
    std::unique_ptr<mgEngineDx> m_engine;
    uint32_t m_window = 0;
    int32_t m_width = kWidth, m_height = kHeight;
};
