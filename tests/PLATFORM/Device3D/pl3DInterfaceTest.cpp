/*
 * Checks what the interface reports about adapters, display modes, capabilities and formats,
 * without creating a device. Each test gets a fresh interface from the fixture and compares its
 * answers with fixed expectations. Some tests first set overrides through static functions, which
 * belong to no single interface object, so the fixture clears them after each test. The driver
 * settings are put into the environment during static initialisation, ahead of the first
 * interface.
 */
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DFormats.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Headless drawing on Mesa's llvmpipe with two threads, unless the test's environment says otherwise.
const bool kDriverSettings = [] {
    // The last argument 0 keeps a value that is already set. The initialiser runs before main
    // starts the tests, so the variables are in place when SetUp creates the interface; setting
    // them later could miss the driver's start.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    return true;
}();

// Holds one interface per test. The overrides are cleared before the interface is released, and
// also after a failed test, since googletest still runs TearDown then.
struct InterfaceTest : ::testing::Test
{
    void SetUp() override
    {
        d3d = pl3DInterface::Create();
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override
    {
        pl3DInterface::ClearOverrides();
        // Null when Create failed and SetUp stopped at its assertion.
        if (d3d)
            d3d->Release();
    }
    pl3DInterface* d3d = nullptr;
};

TEST_F(InterfaceTest, OneAdapterNamedByTheDriverWithTheOffscreenModesInEachBackBufferFormat)
{
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    pl3DAdapterIdentifier id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), pl3D_OK);
    // Ties the test to the software driver chosen above: with another driver forced through the
    // environment, this check fails.
    EXPECT_NE(std::string(id.description).find("llvmpipe"), std::string::npos) << id.description;
    // With one adapter, index 1 is the first one out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), pl3DERR_INVALIDCALL);

    const uint32_t formats[] = {pl3DFMT_X8R8G8B8, pl3DFMT_A8R8G8B8, pl3DFMT_R5G6B5, pl3DFMT_X1R5G5B5,
                                pl3DFMT_A1R5G5B5, pl3DFMT_A2R10G10B10};
    for (uint32_t format : formats)
    {
        SCOPED_TRACE(pl3DFormatName(format));
        const uint32_t count = d3d->GetAdapterModeCount(0, format);
        // A lower bound, because the desktop's own mode may add to the three. The flags below then
        // check that the three themselves are present, in whatever order they are listed.
        ASSERT_GE(count, 3u); // 640 x 480, 800 x 600, 1024 x 768 (one may be the desktop)
        bool saw640 = false, saw800 = false, saw1024 = false;
        for (uint32_t i = 0; i < count; ++i)
        {
            pl3DDisplayMode mode;
            ASSERT_EQ(d3d->EnumAdapterModes(0, format, i, &mode), pl3D_OK);
            EXPECT_EQ(mode.format, format);
            EXPECT_EQ(mode.refreshRate, 60u);
            // The flags gather over all modes, so a repeated size does no harm.
            saw640 |= mode.width == 640 && mode.height == 480;
            saw800 |= mode.width == 800 && mode.height == 600;
            saw1024 |= mode.width == 1024 && mode.height == 768;
        }
        EXPECT_TRUE(saw640 && saw800 && saw1024);
        pl3DDisplayMode mode;
        // Valid indices end at count - 1, so count itself must be refused.
        EXPECT_EQ(d3d->EnumAdapterModes(0, format, count, &mode), pl3DERR_INVALIDCALL);
    }
    // A8 is no back buffer format: the answer is zero modes, not an error.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, pl3DFMT_A8), 0u);
}

TEST_F(InterfaceTest, TestsSetAdaptersModesAndLimits)
{
    // The overrides are set after SetUp created d3d and must still change its answers. Two
    // adapters are needed for the calls on adapter 1 below to be valid.
    pl3DInterface::SetAdapterCountOverride(2);
    // A mode of UNKNOWN format counts for any requested format, while the other counts for its own
    // only. So R5G6B5 sees one mode, 320 x 200, and X8R8G8B8 sees both.
    pl3DInterface::SetModesOverride({{320, 200, 70, pl3DFMT_UNKNOWN}, {800, 600, 60, pl3DFMT_X8R8G8B8}});
    pl3DInterface::SetMaxTextureSizeOverride(256);
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    ASSERT_EQ(d3d->GetAdapterModeCount(1, pl3DFMT_R5G6B5), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, pl3DFMT_X8R8G8B8), 2u);
    pl3DDisplayMode mode;
    ASSERT_EQ(d3d->EnumAdapterModes(1, pl3DFMT_R5G6B5, 0, &mode), pl3D_OK);
    EXPECT_EQ(mode.width, 320u);
    EXPECT_EQ(mode.refreshRate, 70u);
    pl3DCaps caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, pl3DDEVTYPE_HAL, &caps), pl3D_OK);
    EXPECT_EQ(caps.maxTextureWidth, 256u);
}

// Stage and texture counts are expected exactly, but the texture size only as a minimum, since it
// may vary with the driver. That minimum also depends on the 256 limit from the override test
// having been cleared.
TEST_F(InterfaceTest, CapsOfferTheFixedFunctionOnly)
{
    pl3DCaps caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, pl3DDEVTYPE_HAL, &caps), pl3D_OK);
    EXPECT_GE(caps.maxTextureWidth, 2048u);
    EXPECT_EQ(caps.maxTextureBlendStages, 8u);
    EXPECT_EQ(caps.maxSimultaneousTextures, 8u);
    EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0200u); // the translated programs and effects
    EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0200u);
    EXPECT_TRUE(caps.devCaps & pl3DDEVCAPS_HWTRANSFORMANDLIGHT);
}

TEST_F(InterfaceTest, FormatChecksTakeTheEngineFormatsAndRefuseTheOthers)
{
    // One query and whether it should be accepted. The answer depends on format, usage and
    // resource type together, not on the format alone.
    struct Case
    {
        uint32_t format, usage, type;
        bool ok;
    };
    // Several formats appear with both outcomes: L8 is accepted as a plain texture but not as a
    // render target, A8R8G8B8 is refused as a depth buffer, and D24S8 is accepted as a depth
    // texture but not as a cube.
    const Case cases[] = {
        {pl3DFMT_A8R8G8B8, 0, pl3DRTYPE_TEXTURE, true},     {pl3DFMT_X8R8G8B8, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_R8G8B8, 0, pl3DRTYPE_TEXTURE, true},       {pl3DFMT_A4R4G4B4, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_X4R4G4B4, 0, pl3DRTYPE_TEXTURE, true},     {pl3DFMT_A1R5G5B5, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_X1R5G5B5, 0, pl3DRTYPE_TEXTURE, true},     {pl3DFMT_R5G6B5, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_A8L8, 0, pl3DRTYPE_TEXTURE, true},         {pl3DFMT_A4L4, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_A8, 0, pl3DRTYPE_TEXTURE, true},           {pl3DFMT_L8, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_DXT1, 0, pl3DRTYPE_TEXTURE, true},         {pl3DFMT_DXT2, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_DXT3, 0, pl3DRTYPE_TEXTURE, true},         {pl3DFMT_DXT4, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_DXT5, 0, pl3DRTYPE_TEXTURE, true},         {pl3DFMT_R16F, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_G16R16F, 0, pl3DRTYPE_TEXTURE, true},      {pl3DFMT_A16B16G16R16F, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_R32F, 0, pl3DRTYPE_TEXTURE, true},         {pl3DFMT_G32R32F, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_A32B32G32R32F, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_D24X8, pl3DUSAGE_DEPTHSTENCIL, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_D24S8, pl3DUSAGE_DEPTHSTENCIL, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_D16, pl3DUSAGE_DEPTHSTENCIL, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_V8U8, 0, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_A8R8G8B8, pl3DUSAGE_RENDERTARGET, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_R32F, pl3DUSAGE_RENDERTARGET, pl3DRTYPE_TEXTURE, true},
        {pl3DFMT_P8, 0, pl3DRTYPE_TEXTURE, false},          {pl3DFMT_UYVY, 0, pl3DRTYPE_TEXTURE, false},
        {pl3DFMT_A8P8, 0, pl3DRTYPE_SURFACE, false},        {pl3DFMT_YUY2, 0, pl3DRTYPE_SURFACE, false},
        {pl3DFMT_L8, pl3DUSAGE_RENDERTARGET, pl3DRTYPE_TEXTURE, false},
        {pl3DFMT_A8R8G8B8, pl3DUSAGE_DEPTHSTENCIL, pl3DRTYPE_SURFACE, false},
        {pl3DFMT_D24S8, pl3DUSAGE_DEPTHSTENCIL, pl3DRTYPE_CUBETEXTURE, false},
        {pl3DFMT_INDEX16, 0, pl3DRTYPE_INDEXBUFFER, true},  {pl3DFMT_VERTEXDATA, 0, pl3DRTYPE_VERTEXBUFFER, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(pl3DFormatName(c.format)) + " usage " + std::to_string(c.usage));
        // A refusal must be NOTAVAILABLE, not INVALIDCALL: the question is valid and the answer is
        // no.
        EXPECT_EQ(d3d->CheckDeviceFormat(0, pl3DDEVTYPE_HAL, pl3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.ok ? pl3D_OK : pl3DERR_NOTAVAILABLE);
    }
}

TEST_F(InterfaceTest, AWithheldFormatIsRefused)
{
    // Withholding affects the named format only, so DXT1 must still pass. It must not outlast this
    // test either, because the format table above expects DXT5 to be accepted.
    pl3DInterface::WithholdFormat(pl3DFMT_DXT5);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, pl3DDEVTYPE_HAL, pl3DFMT_X8R8G8B8, 0, pl3DRTYPE_TEXTURE, pl3DFMT_DXT5),
              pl3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, pl3DDEVTYPE_HAL, pl3DFMT_X8R8G8B8, 0, pl3DRTYPE_TEXTURE, pl3DFMT_DXT1), pl3D_OK);
}

TEST_F(InterfaceTest, DepthStencilMatchAndDeviceTypes)
{
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, pl3DDEVTYPE_HAL, pl3DFMT_X8R8G8B8, pl3DFMT_X8R8G8B8, pl3DFMT_D24S8), pl3D_OK);
    // L8 is a colour format, so it cannot serve as the depth buffer in the last argument.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, pl3DDEVTYPE_HAL, pl3DFMT_X8R8G8B8, pl3DFMT_X8R8G8B8, pl3DFMT_L8),
              pl3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, pl3DDEVTYPE_HAL, pl3DFMT_X8R8G8B8, pl3DFMT_A8R8G8B8, true), pl3D_OK);
    // The reference device type gets the same answer as the hardware one, while the software type
    // is refused for the same formats.
    EXPECT_EQ(d3d->CheckDeviceType(0, pl3DDEVTYPE_REF, pl3DFMT_X8R8G8B8, pl3DFMT_A8R8G8B8, true), pl3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, pl3DDEVTYPE_SW, pl3DFMT_X8R8G8B8, pl3DFMT_A8R8G8B8, true), pl3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, pl3DDEVTYPE_HAL, pl3DFMT_P8, pl3DFMT_P8, true), pl3DERR_NOTAVAILABLE);
}
} // namespace
