/*
 * Sets up and takes down, for each test, the working folder, the render device and the device
 * registration used by the texture code. The order is fixed: the folder comes first and goes last,
 * and the registration is made once the device exists and withdrawn before it goes. The file
 * writers flush the platform's directory cache after writing, so that later lookups find the new
 * files. A texture can also be drawn to the back buffer and read back as pixels.
 */
#pragma once
// A real device (Mesa's llvmpipe, offscreen) handed to the image and texture code, in a fresh working
// folder; helpers to write test images.
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "PLATFORM/System/plFileSystem.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"
#include "tests/PLATFORM/Device3D/pl3DTestDevice.h"

#include <FreeImage.h>

#include <functional>
#include <string>

class mgTextureDeviceTest : public pl3DDeviceTest
{
protected:
    void SetUp() override
    {
        m_folder.SetUp();
        pl3DDeviceTest::SetUp();
        mgTextureDevice::Set(d3d, device, nullptr);
    }
    void TearDown() override
    {
        mgTextureDevice::Set(nullptr, nullptr, nullptr);
        // Overrides are dropped through a static call, so they would otherwise outlast the test
        // that set them.
        pl3DInterface::ClearOverrides();
        pl3DDeviceTest::TearDown();
        m_folder.TearDown();
    }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::path p(path);
        // A bare file name has an empty parent path, and there is no folder to create for it.
        if (p.has_parent_path())
            std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the cache is flushed.
        std::ofstream(p, std::ios::binary) << bytes;
        plFlushDirectoryCache();
    }

    // Writes an image with FreeImage (type from the name): pixel(x, y) gives 0xAARRGGBB; 24 or 32 bits.
    static bool WriteImage(const std::string& path, int width, int height, int bpp,
                           const std::function<uint32_t(int, int)>& pixel)
    {
        FreeImage_Initialise(FALSE);
        std::filesystem::path p(path);
        if (p.has_parent_path())
            std::filesystem::create_directories(p.parent_path());
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, bpp);
        if (!bitmap)
            return false;
        const int bytes = bpp / 8;
        for (int y = 0; y < height; ++y)
        {
            BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
            for (int x = 0; x < width; ++x)
            {
                const uint32_t c = pixel(x, y);
                // The FI_RGBA offsets follow the channel order FreeImage was built with, which
                // differs between platforms.
                line[x * bytes + FI_RGBA_RED] = BYTE(c >> 16);
                line[x * bytes + FI_RGBA_GREEN] = BYTE(c >> 8);
                line[x * bytes + FI_RGBA_BLUE] = BYTE(c);
                // At 24 bits there is no fourth byte, so the alpha given by the caller is lost.
                if (bytes == 4)
                    line[x * bytes + FI_RGBA_ALPHA] = BYTE(c >> 24);
            }
        }
        const bool saved = FreeImage_Save(FreeImage_GetFIFFromFilename(path.c_str()), bitmap, path.c_str(), 0) != 0;
        // Freed whether or not the save succeeded, which is why the result is kept first.
        FreeImage_Unload(bitmap);
        plFlushDirectoryCache();
        return saved;
    }
    static bool WriteFlat(const std::string& path, int width, int height, uint32_t colour, int bpp = 24)
    {
        return WriteImage(path, width, height, bpp, [colour](int, int) { return colour; });
    }

    // Draws the texture texel for texel at the top-left of the back buffer (width x height pixels,
    // colour and alpha from the texture) and reads the back buffer.
    std::vector<uint32_t> Show(pl3DBaseTexture* texture, float width, float height)
    {
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        device->SetRenderState(pl3DRS_LIGHTING, 0);
        device->SetRenderState(pl3DRS_ZENABLE, 0);
        device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
        device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
        device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
        device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
        device->SetTexture(0, texture);
        // Pixel centres lie on whole coordinates, as in Direct3D 9. Starting at -0.5 puts pixel 0
        // half a texel into the texture, on the centre of texel 0, so no neighbour is mixed in.
        DrawScreen(Quad(-0.5f, -0.5f, width - 0.5f, height - 0.5f, 0xFFFFFFFF));
        device->SetTexture(0, nullptr);
        return Read();
    }

private:
    // The empty TestBody lets a test fixture be created as a plain member, and the using lines
    // make its SetUp and TearDown callable from the outer class.
    struct Folder : kxFileTestFolder
    {
        void TestBody() override {}
        using kxFileTestFolder::SetUp;
        using kxFileTestFolder::TearDown;
    } m_folder;
};
