/*
 * Exercises single textures without a controller: dynamic, image, stream, cube and render
 * textures, each checked through its description or its pixels. Tests either read a surface
 * directly or let Show draw the texture and read what arrives on the back buffer. Render textures
 * also need a dispDev registered through mgTextureDevice::Set before BeginRender; it is a local of
 * the test, so it is taken out again before the test returns. Limits such as the largest texture
 * size or a withheld format are forced on the device layer, so that fallbacks run on hardware that
 * would not need them.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgCubeTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgTextureTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using mgTextureDxTest = mgTextureDeviceTest;

// Makes an image whose pixels name their own position: blue is x, green is y and red is 0x40, so
// pixel (5, 9) reads 0x400905. A flipped or shifted copy shows at once. Coordinates wrap at 256,
// so in wider images the colours repeat.
mgImageClass Gradient(int32_t width, int32_t height)
{
    mgImageClass image;
    EXPECT_TRUE(image.Create(width, height, mgImageClass::FORMAT_X8R8G8B8));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            // Bytes lie in memory as blue, green, red and the unused X byte. X is 0, which is why
            // tests mask the top byte away before they compare.
            uint8_t* p = image.GetPixels() + (y * width + x) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 0x40;
            p[3] = 0;
        }
    return image;
}
} // namespace

TEST_F(mgTextureDxTest, DynamicTexturesMendTheirSizeAndKeepTheRequestAsImageSize)
{
    pl3DInterface::SetMaxTextureSizeOverride(256);
    // A side of 0 is raised to 1 and a side of 1000 is cut to the forced limit of 256, while the
    // other side stays as asked. The image size still reports the request, so callers can tell the
    // two apart.
    const struct
    {
        uint32_t width, height, madeWidth, madeHeight;
    } cases[] = {{0, 16, 1, 16}, {16, 0, 16, 1}, {1000, 64, 256, 64}, {64, 64, 64, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width * 10000 + c.height);
        mgTextureDx texture;
        ASSERT_TRUE(texture.CreateDynamic(c.width, c.height, 10, 1, false));
        uint32_t w = 0, h = 0;
        texture.GetSize(w, h);
        EXPECT_EQ(w, c.madeWidth);
        EXPECT_EQ(h, c.madeHeight);
        texture.GetImageSize(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_STREQ(texture.GetName().GetText(), "***Dynamic***");
    }
}

TEST_F(mgTextureDxTest, AnUnsupportedFormatTakesItsFallbackAndNoneLeftGivesA8R8G8B8)
{
    pl3DInterface::WithholdFormat(pl3DFMT_A4R4G4B4);
    kxErrorCapture capture({kxERR_FAILED});
    mgTextureDx fallback;
    ASSERT_TRUE(fallback.CreateDynamic(8, 8, 7, 1, false)); // A4R4G4B4: its row holds A8R8G8B8
    EXPECT_EQ(fallback.GetFormat(), 10);
    EXPECT_TRUE(capture.Reports().empty());

    // Now the fallback's own format is withheld too, so the search runs out. The texture is made
    // as format 10 all the same, with a single report.
    pl3DInterface::WithholdFormat(pl3DFMT_A8R8G8B8);
    mgTextureDx none;
    ASSERT_TRUE(none.CreateDynamic(8, 8, 7, 1, false));
    EXPECT_EQ(none.GetFormat(), 10);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "Wrong Format : 37");
}

TEST_F(mgTextureDxTest, AnImageTooLargeForTheDeviceIsRescaledAndSamplesOnTheBackBuffer)
{
    pl3DInterface::SetMaxTextureSizeOverride(256);
    mgTextureDx texture;
    // Only the width exceeds 256, so only it shrinks: 300 x 200 becomes 256 x 200, without keeping
    // the proportions. The image size keeps the 300.
    ASSERT_TRUE(texture.CreateFromImage(Gradient(300, 200), 1));
    uint32_t w = 0, h = 0;
    texture.GetSize(w, h);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 200u);
    texture.GetImageSize(w, h);
    EXPECT_EQ(w, 300u);

    // 0 lifts the forced limit again.
    pl3DInterface::SetMaxTextureSizeOverride(0);
    mgTextureDx small;
    ASSERT_TRUE(small.CreateFromImage(Gradient(32, 32), 1));
    const std::vector<uint32_t> p = Show(small.GetD3DTexture(), 32, 32);
    // Red 0x40, green 9, blue 5, exactly what Gradient wrote at (5, 9); the next line has x = 31 =
    // 0x1F. Exact values are possible because the format is not compressed.
    EXPECT_EQ(At(p, 5, 9) & 0xFFFFFF, 0x400905u);
    EXPECT_EQ(At(p, 31, 2) & 0xFFFFFF, 0x40021Fu);
}

TEST_F(mgTextureDxTest, ADumpGivesHeightBeforeWidthTheFormatAndTheLevels)
{
    mgTextureDx texture;
    kxString text;
    texture.Dump(text);
    EXPECT_STREQ(text.GetText(), "Texture not allocated");
    // A level count of 0 asks for the full chain: 512, 256 and so on down to 1 makes 10 levels,
    // set by the longer side.
    ASSERT_TRUE(texture.CreateDynamic(512, 256, 27, 0, false));
    text = "";
    texture.Dump(text);
    EXPECT_STREQ(text.GetText(), "Size : 256x512 Format : D3DFMT_DXT5    10 Levels");
}

TEST_F(mgTextureDxTest, RenderOperationsOnAPlainTextureAreReportedAndChangeNothing)
{
    dispDev states(device);
    mgTextureDevice::Set(d3d, device, &states);
    pl3DSurface* before = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &before), pl3D_OK);
    kxErrorCapture capture({kxERR_FAILED});
    // Three calls on each of two textures give the six reports expected below. The cube is
    // included because it too is no render target and must refuse in the same way.
    for (mgTextureDx* texture : {static_cast<mgTextureDx*>(new mgTextureDx), static_cast<mgTextureDx*>(new mgCubeTextureDx)})
    {
        texture->EndRender();
        texture->SetClearColor(1);
        texture->BeginRender(nullptr, true, true, true);
        delete texture;
    }
    ASSERT_EQ(capture.Reports().size(), 6u);
    EXPECT_EQ(capture.Reports()[0].text, "Invalid call for a texture, choose a render texture !");
    pl3DSurface* after = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &after), pl3D_OK);
    // The pointers are only compared. Each GetRenderTarget call added a reference, so both are
    // released, even when they are the same surface.
    EXPECT_EQ(after, before);
    before->Release();
    after->Release();
    // The states object is a local variable: it has to be taken out before the test returns, or
    // the device record would point at a dead object.
    mgTextureDevice::Set(d3d, device, nullptr);
}

TEST_F(mgTextureDxTest, ARenderTextureShowsWhatWasDrawnIntoIt)
{
    dispDev states(device);
    mgTextureDevice::Set(d3d, device, &states);
    mgRenderTextureDx target;
    // The last argument asks for a depth surface of the texture's own; the depth tests further
    // down pass 0 and get none.
    target.Create(32, 32, 10, 5);
    ASSERT_NE(target.GetRenderSurface(), nullptr);
    ASSERT_NE(target.GetDepthSurface(), nullptr);
    EXPECT_STREQ(target.GetName().GetText(), "***Render***");
    target.SetClearColor(0xFF0000FF);
    target.BeginRender(nullptr, true, true, true);
    device->SetRenderState(pl3DRS_LIGHTING, 0);
    device->SetRenderState(pl3DRS_ZENABLE, 0);
    device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    // The quad carries its colour in its vertices, so stage 0 has to take the diffuse colour and
    // not a texture.
    device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
    device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
    DrawScreen(Quad(0, 0, 16, 32, 0xFF00FF00)); // the left half green
    target.EndRender();
    mgTextureDevice::Set(d3d, device, nullptr);
    std::vector<uint32_t> direct;
    ASSERT_TRUE(pl3DXReadSurface(target.GetRenderSurface(), nullptr, direct));
    // Pixels come row by row, so the index is y * width + x: (4, 10) lies in the green half, (24,
    // 10) in the half that shows the clear colour.
    EXPECT_EQ(direct[10 * 32 + 4], 0xFF00FF00u);
    EXPECT_EQ(direct[10 * 32 + 24], 0xFF0000FFu);

    const std::vector<uint32_t> p = Show(target.GetD3DTexture(), 32, 32);
    EXPECT_EQ(At(p, 4, 10), 0xFF00FF00u);
    EXPECT_EQ(At(p, 24, 10), 0xFF0000FFu);
    EXPECT_EQ(At(p, 40, 10), 0xFF000000u); // beyond the quad: the back buffer's clear

    mgTextureDx copy;
    ASSERT_TRUE(copy.CreateDynamic(32, 32, 10, 1, false));
    ASSERT_TRUE(target.CopyToTexture(&copy, nullptr, nullptr, 0, 0));
    const std::vector<uint32_t> q = Show(copy.GetD3DTexture(), 32, 32);
    EXPECT_EQ(At(q, 4, 10), 0xFF00FF00u);

    // A lost device takes the texture away and the reset makes it again with its old size. Its
    // former content is not checked, so users should draw it anew.
    target.OnLostDevice();
    EXPECT_EQ(target.GetD3DTexture(), nullptr);
    target.OnResetDevice();
    uint32_t w = 0, h = 0;
    target.GetSize(w, h);
    EXPECT_EQ(w, 32u);
    EXPECT_NE(target.GetD3DTexture(), nullptr);
}

// A begin that asks for the stencil's clear clears it: a quad drawn where the stencil is still 0 covers
// the target, though the frame before wrote 1 into the whole stencil.
TEST_F(mgTextureDxTest, ARenderTextureBegunWithAStencilClearForgetsTheStencilOfTheFrameBefore)
{
    dispDev states(device);
    mgTextureDevice::Set(d3d, device, &states);
    mgRenderTextureDx target;
    target.Create(32, 32, 10, 5); // a depth surface with a stencil of its own
    ASSERT_NE(target.GetDepthSurface(), nullptr);
    // Draws one full-size quad under the given stencil test. REPLACE writes the reference value
    // where the quad passes: ALWAYS uses reference 1 and fills the stencil with 1, while EQUAL
    // uses 0 and passes only where the stencil is 0.
    const auto frame = [&](uint32_t stencilFunc, uint32_t colour) {
        target.BeginRender(nullptr, true, true, true);
        device->SetRenderState(pl3DRS_LIGHTING, 0);
        device->SetRenderState(pl3DRS_ZENABLE, 0);
        device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        device->SetRenderState(pl3DRS_STENCILENABLE, 1);
        device->SetRenderState(pl3DRS_STENCILFUNC, stencilFunc);
        device->SetRenderState(pl3DRS_STENCILREF, stencilFunc == pl3DCMP_ALWAYS ? 1 : 0);
        device->SetRenderState(pl3DRS_STENCILMASK, 0xFF);
        device->SetRenderState(pl3DRS_STENCILWRITEMASK, 0xFF);
        device->SetRenderState(pl3DRS_STENCILPASS, pl3DSTENCILOP_REPLACE);
        device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
        device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
        device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
        DrawScreen(Quad(0, 0, 32, 32, colour));
        device->SetRenderState(pl3DRS_STENCILENABLE, 0);
        target.EndRender();
    };
    target.SetClearColor(0xFF0000FF);
    frame(pl3DCMP_ALWAYS, 0xFF00FF00); // the whole stencil set to 1
    // Without the clear in BeginRender the stencil would still hold 1, the test 0 == 1 would fail
    // everywhere, and the target would show the blue clear colour instead of red.
    frame(pl3DCMP_EQUAL, 0xFFFF0000);  // drawn where it is 0 again
    mgTextureDevice::Set(d3d, device, nullptr);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(pl3DXReadSurface(target.GetRenderSurface(), nullptr, pixels));
    EXPECT_EQ(pixels[10 * 32 + 10], 0xFFFF0000u) << "the stencil of the frame before was kept";
}

// Render textures without a depth buffer of their own against the device's depth buffer: kept when
// it covers the texture, left out (and bound again at the end) when it is smaller in either dimension.
class mgRenderTextureDepth : public mgTextureDeviceTest
{
protected:
    // Draws into the target: a clear of colour and depth (z 0.5), then a green quad over the left half at
    // z 0.7 and a red one over the right half at z 0.3, tested LESSEQUAL; returns the target's pixels
    // and whether the device's depth surface was bound while drawing.
    std::vector<uint32_t> Draw(mgRenderTextureDx& target, uint32_t width, uint32_t height, bool& keptDepth)
    {
        // Taken before BeginRender as the surface to compare with, both while drawing and after
        // EndRender. The call adds a reference, which is released further down.
        pl3DSurface* deviceDepth = nullptr;
        EXPECT_EQ(device->GetDepthStencilSurface(&deviceDepth), pl3D_OK);
        target.SetClearColor(0xFF0000FF);
        target.SetClearZ(0.5f);
        target.BeginRender(nullptr, true, true, true);
        // Starts as null because no depth surface may be bound while a target is drawn without
        // one; that counts as not kept.
        pl3DSurface* bound = nullptr;
        device->GetDepthStencilSurface(&bound);
        keptDepth = bound == deviceDepth;
        if (bound)
            bound->Release();
        device->SetRenderState(pl3DRS_LIGHTING, 0);
        device->SetRenderState(pl3DRS_ZENABLE, 1);
        device->SetRenderState(pl3DRS_ZWRITEENABLE, 1);
        device->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
        device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
        device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
        device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
        const float w = float(width), h = float(height);
        // With depth cleared to 0.5 and LESSEQUAL, 0.7 fails and 0.3 passes. So green appears on
        // the left only when no depth test takes place, and the pixels alone show which case
        // applied.
        DrawScreen(Quad(0, 0, w / 2, h, 0xFF00FF00, 0.7f));
        DrawScreen(Quad(w / 2, 0, w, h, 0xFFFF0000, 0.3f));
        target.EndRender();
        pl3DSurface* after = nullptr;
        device->GetDepthStencilSurface(&after);
        EXPECT_EQ(after, deviceDepth) << "the device's depth surface is bound again";
        if (after)
            after->Release();
        if (deviceDepth)
            deviceDepth->Release();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(pl3DXReadSurface(target.GetRenderSurface(), nullptr, pixels));
        return pixels;
    }
};

TEST_F(mgRenderTextureDepth, ATargetLargerThanTheDevicesDepthIsDrawnWithoutItEverywhere)
{
    // A 32 x 32 back buffer and depth buffer.
    params.backBufferWidth = params.backBufferHeight = 32;
    ASSERT_EQ(device->Reset(&params), pl3D_OK);
    dispDev states(device);
    mgTextureDevice::Set(d3d, device, &states);
    // Larger in both dimensions, then in width alone, then in height alone: comparing the area or
    // a single side would miss one of these.
    const struct
    {
        uint32_t width, height;
    } cases[] = {{64, 64}, {64, 16}, {16, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        mgRenderTextureDx target;
        target.Create(c.width, c.height, 10, 0);
        ASSERT_NE(target.GetRenderSurface(), nullptr);
        // Starts as the opposite of what is expected, so the check below cannot pass on the
        // initial value.
        bool keptDepth = true;
        const std::vector<uint32_t> p = Draw(target, c.width, c.height, keptDepth);
        EXPECT_FALSE(keptDepth);
        ASSERT_EQ(p.size(), size_t(c.width) * c.height);
        // No depth test: both quads cover their halves, up to the last row and column.
        size_t wrong = 0;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                if (p[y * c.width + x] != (x < c.width / 2 ? 0xFF00FF00u : 0xFFFF0000u))
                    ++wrong;
        EXPECT_EQ(wrong, 0u) << "last pixel " << std::hex << p.back();

        // Asked for a depth and stencil clear without a depth buffer, the colour is still cleared.
        target.BeginRender(nullptr, true, true, true);
        target.EndRender();
        std::vector<uint32_t> cleared;
        ASSERT_TRUE(pl3DXReadSurface(target.GetRenderSurface(), nullptr, cleared));
        EXPECT_EQ(std::count(cleared.begin(), cleared.end(), 0xFF0000FFu), std::ptrdiff_t(cleared.size()));
    }
    mgTextureDevice::Set(d3d, device, nullptr);
}

TEST_F(mgRenderTextureDepth, ATargetTheDevicesDepthCoversStillTestsAgainstIt)
{
    dispDev states(device);
    mgTextureDevice::Set(d3d, device, &states);
    // The edge kSize from the base fixture, a target smaller on both sides, and one of that width
    // but with few rows.
    const struct
    {
        uint32_t width, height;
    } cases[] = {{kSize, kSize}, {32, 32}, {kSize, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        mgRenderTextureDx target;
        target.Create(c.width, c.height, 10, 0);
        ASSERT_NE(target.GetRenderSurface(), nullptr);
        bool keptDepth = false;
        const std::vector<uint32_t> p = Draw(target, c.width, c.height, keptDepth);
        EXPECT_TRUE(keptDepth);
        ASSERT_EQ(p.size(), size_t(c.width) * c.height);
        // The quad behind the cleared depth fails the test: the left half keeps the clear colour.
        size_t wrong = 0;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                if (p[y * c.width + x] != (x < c.width / 2 ? 0xFF0000FFu : 0xFFFF0000u))
                    ++wrong;
        EXPECT_EQ(wrong, 0u);
    }
    mgTextureDevice::Set(d3d, device, nullptr);
}

TEST_F(mgTextureDxTest, ATextureSavedToAStreamLoadsBackWithItsLevelsAndRefusedDataFails)
{
    mgTextureDx texture;
    ASSERT_TRUE(texture.CreateFromImage(Gradient(64, 32), 0));
    // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1 are seven levels, and the height
    // stays at 1 once it gets there.
    EXPECT_EQ(texture.GetLevelCount(), 7u);
    kxStreamBin stream;
    ASSERT_TRUE(texture.SaveToStream(stream));
    // Saving leaves the position at the end of the stream, so it must go back to the start before
    // the texture is read.
    stream.Seek(0, SEEK_SET);
    mgTextureDx back;
    ASSERT_TRUE(back.CreateFromStream(stream, 0));
    EXPECT_EQ(back.GetLevelCount(), 7u);
    EXPECT_EQ(back.GetFormat(), 11);
    const std::vector<uint32_t> p = Show(back.GetD3DTexture(), 64, 32);
    // x = 20 is 0x14 and y = 7, so the pixel survived the round trip in its place and with exact
    // colours.
    EXPECT_EQ(At(p, 20, 7) & 0xFFFFFF, 0x400714u);

    kxStreamBin garbage;
    // The data opens with the letters of a DDS file but is 23 bytes long, far short of the 128
    // bytes that signature and header take. It therefore looks right at first and must still be
    // refused.
    garbage.CopyFrom("DDS not really an image", 23, 0);
    mgTextureDx refused;
    EXPECT_FALSE(refused.CreateFromStream(garbage, 0));
    EXPECT_EQ(refused.GetD3DTexture(), nullptr);
    refused.SetTexture(0); // binds null
    kxStreamBin nothing;
    // A texture without a device texture cannot be saved, and the stream must stay empty rather
    // than hold half a header.
    EXPECT_FALSE(refused.SaveToStream(nothing));
    EXPECT_EQ(nothing.GetSize(), 0u);
}

namespace
{
// A 32-bit BMP header declaring width x height, followed by only `body` bytes of pixels.
std::string BmpHeader(uint32_t width, uint32_t height, size_t body)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header. The body may be much
    // shorter than the declared size needs, which is the point: the file stays small whatever it
    // claims.
    std::string bytes(54 + body, '\x5A');
    // Writes the lowest `size` bytes of the value in little-endian order, as BMP headers store
    // them.
    const auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, uint32_t(bytes.size()), 4);
    put(6, 0, 4);
    // Pixels start at byte 54, right after both headers. Below follow the info header's size of
    // 40, width, height, one plane and 32 bits a pixel.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    // The remaining six fields, compression among them, are 0; compression 0 means plain pixels.
    for (size_t at = 30; at < 54; at += 4)
        put(at, 0, 4);
    return bytes;
}
} // namespace

// A small file may declare an image whose texture would hold gigabytes (a 562-byte BMP of 8961 x 2048
// read as a cube of edge 8961): it is refused with its name and sizes, and nothing that large is made.
TEST_F(mgTextureDxTest, AnImageTooLargeToHoldIsRefusedWithItsNameAndSizes)
{
    kxErrorCapture capture({kxERR_STREAM});
    // The reports show the order of the checks. First the image's own pixels: 8961 x 2048 =
    // 18352128 exceeds 16777216. Then a cube's memory: edge 4096 has 22369621 texels a face with
    // its levels, and six faces at 4 bytes are 536870904 bytes, just under 512 MB, hence 511. Then
    // the layout, and last the pixels of the faces with levels: 6 x 5592405 = 33554430 for edge
    // 2048. A case must pass the earlier checks to reach its own.
    const struct
    {
        const char* name;
        std::string file;
        bool cube;
        std::string report;
    } cases[] = {
        {"huge.bmp", BmpHeader(8961, 2048, 508), true,
         "cube texture <huge.bmp>: a 8961 x 2048 image has more pixels than an image may have (16777216): refused"},
        {"huge.bmp", BmpHeader(8961, 2048, 508), false,
         "texture <huge.bmp>: a 8961 x 2048 image has more pixels than an image may have (16777216): refused"},
        // Few pixels, but six faces of edge 4096 with their levels hold 511 MB.
        {"wide.bmp", BmpHeader(4096, 16, 64), true,
         "cube texture <wide.bmp>: a 4096 x 16 image makes 6 x 4096 x 4096 texels in 13 levels (511 MB), more than a "
         "texture may hold (256 MB): refused"},
        // A cube is made from a cube DDS or from one square face; a strip of 2064 x 8 would have been
        // resampled into six faces of 2064 x 2064.
        {"strip.bmp", BmpHeader(2064, 8, 64), true,
         "cube texture <strip.bmp>: a 2064 x 8 image is no cube layout (a cube DDS or one square face): refused"},
        {"half.bmp", BmpHeader(16, 8, 64), true,
         "cube texture <half.bmp>: a 16 x 8 image is no cube layout (a cube DDS or one square face): refused"},
        // A square image within the image budget whose six faces and their levels are not.
        {"square.bmp", BmpHeader(2048, 2048, 64), true,
         "cube texture <square.bmp>: a 2048 x 2048 image makes 6 faces of 2048 x 2048 in 12 levels (33554430 "
         "pixels), more than an image may have (16777216): refused"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.report);
        // Reports of the previous case would otherwise still be in the list, which is compared as
        // a whole below.
        capture.Clear();
        kxStreamBin stream;
        ASSERT_TRUE(stream.CopyFrom(c.file.data(), uint32_t(c.file.size()), 0));
        std::unique_ptr<mgTextureDx> texture(c.cube ? new mgCubeTextureDx : new mgTextureDx);
        texture->SetName(kxString(c.name));
        EXPECT_FALSE(texture->CreateFromStream(stream, 0));
        EXPECT_EQ(texture->GetD3DTexture(), nullptr);
        // Comparing the full list demands exactly one report of this kind, so a second message
        // from a later step would fail too.
        EXPECT_EQ(capture.Texts(kxERR_STREAM), std::vector<std::string>{c.report});
    }

    // A small real square image still fills every face of its cube, without a report.
    capture.Clear();
    ASSERT_TRUE(WriteFlat("small.bmp", 16, 16, 0xFF336699, 32));
    kxStreamBin small;
    ASSERT_TRUE(mgUtils::ReadFile(kxString("small.bmp"), small));
    small.Seek(0, SEEK_SET);
    mgCubeTextureDx cube;
    ASSERT_TRUE(cube.CreateFromStream(small, 0));
    EXPECT_EQ(cube.GetLevel0Desc().width, 16u);
    std::vector<uint32_t> pixels;
    for (uint32_t face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(pl3DXReadSurface(cube.GetD3DTexture()->Surface(face, 0), nullptr, pixels));
        // Index 17 is pixel (1, 1) of a face 16 wide, away from the border. Checking six faces
        // shows that the one image was copied to each.
        EXPECT_EQ(pixels[17], 0xFF336699u) << face;
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(mgTextureDxTest, ACubeFromSixFacesTakesTheLargerSideOfTheFirst)
{
    kxString faces[6];
    // Each channel is 0x00 or 0xFF. These values survive DXT1's 5 and 6 bits exactly, so the faces
    // can be compared without a tolerance.
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int i = 0; i < 6; ++i)
    {
        faces[i] = kxString(("face" + std::to_string(i) + ".png").c_str());
        ASSERT_TRUE(WriteFlat(faces[i].GetText(), 100, 50, colours[i]));
    }
    mgCubeTextureDx cube;
    // The faces are 100 x 50 but a cube's faces are square, so the larger side of the first
    // becomes the edge. At scale 1 that is 100, already a multiple of the 4-pixel block.
    ASSERT_TRUE(cube.CreateFromFaces(faces, 1.0f, 1));
    EXPECT_EQ(cube.GetLevel0Desc().width, 100u);
    EXPECT_EQ(cube.GetLevel0Desc().format, uint32_t(pl3DFMT_DXT1));
    mgCubeTextureDx half;
    ASSERT_TRUE(half.CreateFromFaces(faces, 0.5f, 1));
    EXPECT_EQ(half.GetLevel0Desc().width, 52u); // DXT sides are whole blocks: 50 rounds up to 52

    // Saved and read back as a cube DDS: every face keeps its colour.
    kxStreamBin stream;
    ASSERT_TRUE(cube.SaveToStream(stream));
    mgCubeTextureDx back;
    ASSERT_TRUE(back.CreateFromStream(stream, 0));
    std::vector<uint32_t> pixels;
    for (uint32_t face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(pl3DXReadSurface(back.GetD3DTexture()->Surface(face, 0), nullptr, pixels));
        // 4040 is 40 * 100 + 40, pixel (40, 40) of a face 100 wide. Six different colours also
        // show that the faces kept their order through the stream.
        EXPECT_EQ(pixels[4040], colours[face]) << face;
    }
}
