#pragma once
// A device on a 64 x 64 window (the shared device fixture) for the pixel tests, and what they share:
// vertices, read-back.
#include "PLATFORM/Device3D/pl3DBuffer.h"
#include "PLATFORM/Device3D/pl3DCubeTexture.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DQuery.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DVertexDeclaration.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/support/tsDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

struct pl3DScreenVertex // XYZRHW | DIFFUSE | TEX1
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kScreenFVF = pl3DFVF_XYZRHW | pl3DFVF_DIFFUSE | pl3DFVF_TEX(1);

struct pl3DSceneVertex // XYZ | NORMAL | DIFFUSE
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
};
constexpr uint32_t kSceneFVF = pl3DFVF_XYZ | pl3DFVF_NORMAL | pl3DFVF_DIFFUSE;

class pl3DDeviceTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kSize = 64;

    void SetUp() override { Open(pl3DFMT_A8R8G8B8, pl3DFMT_D24S8); }
    void TearDown() override { Close(); }

    void Open(uint32_t backBufferFormat, uint32_t depthFormat)
    {
        tsDeviceOptions options;
        options.width = options.height = int32_t(kSize);
        options.title = "pl3D test";
        options.backBufferFormat = backBufferFormat;
        options.depthFormat = depthFormat;
        options.presentFlags = pl3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        options.presentationInterval = pl3DPRESENT_INTERVAL_IMMEDIATE;
        const bool opened = m_fixture.OpenDevice(options);
        d3d = m_fixture.GetInterface();
        window = m_fixture.GetWindow();
        params = m_fixture.GetPresentParameters();
        device = m_fixture.GetDevice();
        ASSERT_TRUE(opened) << m_fixture.GetError();
        ASSERT_NE(device, nullptr);
    }

    // Releases the device (its last reference), the window and the interface: the fixture's, or what
    // is left of them when a test ended some itself or made its own in their place.
    void Close()
    {
        if (device && device == m_fixture.GetDevice() && window == m_fixture.GetWindow() &&
            d3d == m_fixture.GetInterface())
        {
            EXPECT_EQ(m_fixture.Close(), 0u);
        }
        else
        {
            m_fixture.Detach();
            if (device)
            {
                EXPECT_EQ(device->Release(), 0u);
            }
            if (window)
                plDestroyWindow(window);
            if (d3d)
                d3d->Release();
        }
        device = nullptr;
        window = 0;
        d3d = nullptr;
    }

    // The back buffer's pixels, read through its lock: 0xAARRGGBB, row 0 at the top.
    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> pixels(kSize * kSize, 0);
        pl3DSurface* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
        pl3DLockedRect locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
        for (uint32_t y = 0; y < kSize; ++y)
            std::memcpy(&pixels[y * kSize], static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch, kSize * 4);
        EXPECT_EQ(back->UnlockRect(), pl3D_OK);
        back->Release();
        return pixels;
    }

    uint32_t At(const std::vector<uint32_t>& p, uint32_t x, uint32_t y) { return p[y * kSize + x]; }

    // A 16 x 16 depth texture of `format` whose left half holds depth `left` and right half `right`,
    // cleared through a colour target of its size; null (and a failure) when it cannot be made.
    pl3DTexture* DepthHalves(uint32_t format, float left, float right)
    {
        pl3DTexture *colour = nullptr, *depth = nullptr;
        EXPECT_EQ(device->CreateTexture(16, 16, 1, pl3DUSAGE_RENDERTARGET, pl3DFMT_A8R8G8B8, pl3DPOOL_DEFAULT, &colour),
                  pl3D_OK);
        EXPECT_EQ(device->CreateTexture(16, 16, 1, pl3DUSAGE_DEPTHSTENCIL, format, pl3DPOOL_DEFAULT, &depth), pl3D_OK);
        if (!colour || !depth)
            return nullptr;
        pl3DSurface *target = nullptr, *depthSurface = nullptr, *back = nullptr, *autoDepth = nullptr;
        colour->GetSurfaceLevel(0, &target);
        depth->GetSurfaceLevel(0, &depthSurface);
        device->GetRenderTarget(0, &back);
        device->GetDepthStencilSurface(&autoDepth);
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(depthSurface);
        const pl3DRect halves[2] = {{0, 0, 8, 16}, {8, 0, 16, 16}};
        EXPECT_EQ(device->Clear(1, &halves[0], pl3DCLEAR_ZBUFFER, 0, left, 0), pl3D_OK);
        EXPECT_EQ(device->Clear(1, &halves[1], pl3DCLEAR_ZBUFFER, 0, right, 0), pl3D_OK);
        device->SetRenderTarget(0, back);
        device->SetDepthStencilSurface(autoDepth);
        for (pl3DSurface* s : {target, depthSurface, back, autoDepth})
            s->Release();
        colour->Release();
        return depth;
    }

    // A screen-space rectangle from (x0, y0) to (x1, y1), as two triangles of a list.
    static std::vector<pl3DScreenVertex> Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f,
                                              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
    {
        return {{x0, y0, z, 1, colour, u0, v0}, {x1, y0, z, 1, colour, u1, v0}, {x0, y1, z, 1, colour, u0, v1},
                {x1, y0, z, 1, colour, u1, v0}, {x1, y1, z, 1, colour, u1, v1}, {x0, y1, z, 1, colour, u0, v1}};
    }

    void DrawScreen(const std::vector<pl3DScreenVertex>& v)
    {
        ASSERT_EQ(device->SetFVF(kScreenFVF), pl3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLELIST, uint32_t(v.size() / 3), v.data(), sizeof(v[0])), pl3D_OK);
    }

    // Colour channels of two pixels agree within `tolerance` (in 1/255).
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

    tsDeviceFixture m_fixture;
    pl3DInterface* d3d = nullptr;
    uint32_t window = 0;
    pl3DDevice* device = nullptr;
    pl3DPresentParameters params;
};
