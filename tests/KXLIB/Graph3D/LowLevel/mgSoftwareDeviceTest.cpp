// The software device that Begin3D makes until the GL device comes: its back buffer, depth plane,
// image copies and presentation in a window.
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgShadowMapCtrl.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kSize = 8; // the back buffer is kSize x kSize

class mgSoftwareDevice : public ::testing::Test
{
protected:
    // Begins the device on the window (a handle that need not exist unless it is presented to).
    bool Begin(uint32_t window)
    {
        // The windowed and full-screen sizes are set alike, so the back buffer has the same size
        // whichever is used. The mode must be requested before the device is begun.
        mgRequestedMode mode;
        mode.windowed = true;
        mode.windowWidth = mode.fullScreenWidth = kSize;
        mode.windowHeight = mode.fullScreenHeight = kSize;
        mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
        m_engine.SetRequestedMode(mode);
        mgDeviceParameters parameters;
        parameters.window = window;
        // Begin3D is reached only if DeviceInit succeeded.
        return m_engine.DeviceInit() && m_engine.Begin3D(parameters);
    }

    // Valid only after Begin has succeeded, and for x and y below kSize: the index assumes rows of
    // exactly kSize pixels and isn't checked.
    uint32_t Pixel(int32_t x, int32_t y) const { return m_engine.GetBackBufferPixels()[y * kSize + x]; }

    // gtest builds a new fixture for each test, so a test starts with an engine that has no
    // device.
    mgEngineDx m_engine;
};

// An image in the back buffer's format whose pixel (i, j) is 0x00RRGGBB with RR = i + 1, GG = j + 1.
mgImageClass Pattern(int32_t width, int32_t height)
{
    mgImageClass image;
    EXPECT_TRUE(image.Create(width, height, mgEngineDx::BACK_BUFFER_FORMAT));
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i)
        {
            // The + 1 keeps pixel (0, 0) at 0x00010100, different from the cleared colour 0. The
            // largest pattern used is 12 x 12, so neither part leaves its byte.
            const uint32_t value = static_cast<uint32_t>((i + 1) << 16 | (j + 1) << 8);
            std::memcpy(image.GetPixels() + j * image.GetPitch() + i * 4, &value, 4);
        }
    return image;
}

// Begin is never called here. The calls must fail or do nothing, and the getters answer with
// neutral values: width 0, no shadow map control, depth 1.
TEST_F(mgSoftwareDevice, WithoutADeviceNothingIsDrawn)
{
    mgImageClass image = Pattern(2, 2);
    EXPECT_FALSE(m_engine.ClearBackBuffer());
    EXPECT_FALSE(m_engine.ClearZBuffer(0.5f));
    m_engine.BlitImageToBackBuffer(image, 0, 0);
    EXPECT_FALSE(m_engine.Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(m_engine.GetBackBufferWidth(), 0);
    EXPECT_EQ(m_engine.GetShadowMapCtrl(), nullptr);
    EXPECT_EQ(m_engine.GetDepth(0, 0), 1.0f);
}

TEST_F(mgSoftwareDevice, BeginningTheDeviceMakesItsSurfacesAtTheRequestedSize)
{
    // The colour is set before the device begins, so the new back buffer must already be filled
    // with it, down to its last pixel. The depth plane starts at 1.
    m_engine.SetClearColor(0x00112233);
    // The window number 77 is only stored, as this test doesn't present.
    ASSERT_TRUE(Begin(77));
    EXPECT_EQ(m_engine.GetBackBufferWidth(), kSize);
    EXPECT_EQ(m_engine.GetBackBufferHeight(), kSize);
    EXPECT_EQ(m_engine.GetDeviceWindow(), 77u);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), 0x00112233u);
    EXPECT_EQ(m_engine.GetDepth(3, 3), 1.0f);
    EXPECT_EQ(m_engine.GetPixelShaderVersion(), 0u); // no pixel shaders in software
    ASSERT_NE(m_engine.GetShadowMapCtrl(), nullptr);
    EXPECT_FALSE(m_engine.GetShadowMapCtrl()->IsSupported());

    m_engine.SetClearColor(0x00ABCDEF);
    EXPECT_TRUE(m_engine.ClearBackBuffer());
    EXPECT_TRUE(m_engine.ClearZBuffer(0.25f));
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            ASSERT_EQ(Pixel(x, y), 0x00ABCDEFu);
            ASSERT_EQ(m_engine.GetDepth(x, y), 0.25f);
        }
}

TEST_F(mgSoftwareDevice, AnImageIsCopiedClippedToTheBackBuffer)
{
    ASSERT_TRUE(Begin(1));
    // At (6, 7) a 4 x 4 image leaves two columns and one row inside the buffer. At (-2, -1) the
    // buffer's corner shows image pixel (2, 1), 0x00030200, so clipping must also move the start
    // within the source. The last four cases touch an edge from outside and must copy nothing.
    const struct
    {
        const char* what;
        int32_t width, height, x, y;
    } cases[] = {
        {"inside", 3, 2, 2, 1},
        {"the whole buffer", kSize, kSize, 0, 0},
        {"beyond the right and bottom edges", 4, 4, 6, 7},
        {"left of and above the buffer", 4, 3, -2, -1},
        {"larger than the buffer on every side", kSize + 4, kSize + 4, -2, -2},
        {"at the right edge", 3, 3, kSize, 0},
        {"at the bottom edge", 3, 3, 0, kSize},
        {"wholly left", 3, 3, -3, 0},
        {"wholly above", 3, 3, 0, -3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this the pixels of the previous case would remain and look like a wrong copy.
        ASSERT_TRUE(m_engine.ClearBackBuffer());
        m_engine.BlitImageToBackBuffer(Pattern(c.width, c.height), c.x, c.y);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
            {
                // The expected colour is found backwards, from the buffer pixel to the image pixel
                // that should cover it. This way both the copied part and the untouched
                // surroundings are checked.
                const int32_t i = x - c.x, j = y - c.y;
                const bool covered = i >= 0 && j >= 0 && i < c.width && j < c.height;
                const uint32_t expected = covered ? static_cast<uint32_t>((i + 1) << 16 | (j + 1) << 8) : 0u;
                ASSERT_EQ(Pixel(x, y), expected) << "at " << x << ", " << y;
            }
    }
}

TEST_F(mgSoftwareDevice, NoImageIsCopiedDuringAFrameOrInAnotherFormat)
{
    ASSERT_TRUE(Begin(1));
    m_engine.BeginFrame();
    m_engine.BlitImageToBackBuffer(Pattern(2, 2), 0, 0);
    EXPECT_EQ(Pixel(0, 0), 0u);
    // The frame has to end before the second half, otherwise it alone would explain why nothing is
    // copied.
    m_engine.EndFrame();
    EXPECT_FALSE(m_engine.IsInFrame());

    mgImageClass rgb;
    ASSERT_TRUE(rgb.Create(2, 2, mgImageClass::FORMAT_R8G8B8));
    // 2 x 2 pixels of 3 bytes make 12.
    std::memset(rgb.GetPixels(), 0x7F, 12);
    m_engine.BlitImageToBackBuffer(rgb, 0, 0);
    EXPECT_EQ(Pixel(0, 0), 0u);
    ASSERT_TRUE(m_engine.ConvertImageToBackBufferFormat(rgb));
    EXPECT_EQ(rgb.GetFormat(), mgEngineDx::BACK_BUFFER_FORMAT);
    // The same call that did nothing before now copies, so the format was the reason. The fourth
    // byte of the converted pixel is 0.
    m_engine.BlitImageToBackBuffer(rgb, 0, 0);
    EXPECT_EQ(Pixel(1, 1), 0x007F7F7Fu);
}

// The colour (red, green, blue) of a window surface's pixel, packed 0xRRGGBB.
uint32_t WindowPixel(uint32_t window, int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(plGetSystemWindow(window)));
    // A packed colour has a zero top byte, so this value can't be mistaken for one.
    if (!surface)
        return 0xFFFFFFFF;
    // Only BytesPerPixel bytes are copied, which may be fewer than four, so the rest must start at
    // zero.
    uint32_t value = 0;
    SDL_LockSurface(surface);
    std::memcpy(&value, static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    uint8_t r = 0, g = 0, b = 0;
    // The surface's own format is used to decode the value, so the test doesn't depend on the
    // pixel layout of the window.
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

TEST_F(mgSoftwareDevice, PresentShowsTheBackBufferInTheDevicesWindowOrTheOneGiven)
{
    plWindowDesc desc;
    desc.width = kSize;
    desc.height = kSize;
    const uint32_t first = plCreateWindow(desc);
    const uint32_t second = plCreateWindow(desc);
    ASSERT_NE(first, 0u) << plGetWindowError();
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(Begin(first));
    m_engine.SetClearColor(0x00C81E0A);
    ASSERT_TRUE(m_engine.ClearBackBuffer());
    // The single pixel at (2, 3) has the colour 0x010100 and shows that the picture isn't shifted
    // or flipped in the window.
    m_engine.BlitImageToBackBuffer(Pattern(1, 1), 2, 3);
    EXPECT_TRUE(m_engine.Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(WindowPixel(first, 0, 0), 0xC81E0Au);
    EXPECT_EQ(WindowPixel(first, 2, 3), 0x010100u);
    // The second window is still black, so the first Present went to the device's window alone.
    // The next call names the second window explicitly.
    EXPECT_EQ(WindowPixel(second, 0, 0), 0u);
    EXPECT_TRUE(m_engine.Present(nullptr, nullptr, &second));
    EXPECT_EQ(WindowPixel(second, 7, 7), 0xC81E0Au);

    kxErrorCapture capture({kxERR_FAILED});
    // Presenting a part of the buffer isn't supported, either as source or as destination. Each
    // attempt fails and adds one report, hence two.
    const mgEngineDx::PresentRect part{0, 0, 4, 4};
    EXPECT_FALSE(m_engine.Present(&part, nullptr, nullptr));
    EXPECT_FALSE(m_engine.Present(nullptr, &part, nullptr));
    EXPECT_EQ(capture.Reports().size(), 2u);
    const uint32_t gone = 9999;
    // The reports were counted before this call, so only its failure is tested, not whether it
    // reports.
    EXPECT_FALSE(m_engine.Present(nullptr, nullptr, &gone));
    plDestroyWindow(first);
    plDestroyWindow(second);
}

TEST(mgShadowMapCtrl, MapsAreReusedByExactSizeOnceFree)
{
    mgShadowMapCtrl shadows(mgShadowMapCtrl::MODE_DEPTH);
    EXPECT_TRUE(shadows.IsSupported());
    EXPECT_TRUE(shadows.IsDepthMode());
    EXPECT_EQ(shadows.GetDepthOffset(), -0.002f);
    EXPECT_EQ(shadows.GetDepthBias(), 1.015f);

    // A map is marked as in use when it is handed out, so the next request for the same size has
    // to get another one.
    const auto a = shadows.GetShadowMap(512, 512);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsInUse());
    EXPECT_EQ(a->GetWidth(), 512);
    const auto b = shadows.GetShadowMap(512, 512); // a is taken
    EXPECT_NE(b, a);
    const auto c = shadows.GetShadowMap(1024, 512); // another size
    EXPECT_EQ(shadows.GetPool().size(), 3u);
    EXPECT_EQ(shadows.GetSharedWidth(), 1024);
    EXPECT_EQ(shadows.GetSharedHeight(), 512);

    // Map b is still taken, so a is the only free map of 512 x 512.
    a->SetInUse(false);
    EXPECT_EQ(shadows.GetShadowMap(512, 512), a); // the first free one of that size
    // ResetUsage frees the maps but keeps them in the pool. The request for 1024 x 512 then skips
    // the two free smaller maps and finds c, and the pool stays at three.
    shadows.ResetUsage();
    for (const auto& map : shadows.GetPool())
        EXPECT_FALSE(map->IsInUse());
    EXPECT_EQ(shadows.GetShadowMap(1024, 512), c);
    EXPECT_EQ(shadows.GetPool().size(), 3u);

    // Float mode counts as supported, while the mode without shadows doesn't.
    for (int32_t mode : {mgShadowMapCtrl::MODE_FLOAT, mgShadowMapCtrl::MODE_NONE})
    {
        SCOPED_TRACE(mode);
        mgShadowMapCtrl other(mode);
        EXPECT_EQ(other.IsSupported(), mode != mgShadowMapCtrl::MODE_NONE);
        EXPECT_EQ(other.IsFloatMode(), mode == mgShadowMapCtrl::MODE_FLOAT);
    }
}
} // namespace
