/*
 * Owns one reference to a device surface and tracks its lock. LockRect gives raw memory,
 * LockPixels adds 32-bit pixels for SetPixel and GetPixel, and Unlock ends both. With a null
 * surface, locks fail and pixel access does nothing or gives 0.
 */
#include "KXLIB/Graph3D/LowLevel/mgSurface.h"

#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"

mgSurface::mgSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool)
{
    if (pl3DDevice* device = mgTextureDevice::GetDevice())
        if (device->CreateOffscreenPlainSurface(width, height, format, pool, &m_surface) == pl3D_OK)
            m_surface->GetDesc(&m_desc);
}

mgSurface::mgSurface(pl3DSurface* existing) : m_surface(existing)
{
    if (m_surface)
    {
        m_surface->AddRef();
        m_surface->GetDesc(&m_desc);
    }
}

mgSurface::~mgSurface()
{
    Unlock();
    if (m_surface)
        m_surface->Release();
}

bool mgSurface::LockRect(pl3DLockedRect& out, const pl3DRect* rect, uint32_t flags)
{
    // A second lock is refused while one is held, so one Unlock is enough.
    if (!m_surface || m_locked || m_surface->LockRect(&out, rect, flags) != pl3D_OK)
        return false;
    m_locked = true;
    m_lockPitch = out.pitch;
    m_lockBits = out.bits;
    return true;
}

void mgSurface::Unlock()
{
    if (!m_locked)
        return;
    m_surface->UnlockRect();
    m_locked = false;
    m_lockBits = nullptr;
    m_pixels = nullptr;
}

bool mgSurface::LockPixels(uint32_t flags)
{
    pl3DLockedRect locked{};
    if (!LockRect(locked, nullptr, flags))
        return false;
    // The pitch in bytes becomes pixels of 4 bytes: 1024 gives 256.
    m_pixelPitch = uint32_t(locked.pitch) / 4;
    m_pixels = static_cast<uint32_t*>(locked.bits);
    return true;
}

void mgSurface::SetPixel(uint32_t x, uint32_t y, uint32_t value)
{
    // Coordinates wrap around: at width 256, x 257 writes column 1, and -1 passed as unsigned
    // writes column 255.
    if (m_pixels && m_desc.width && m_desc.height)
        m_pixels[(y % m_desc.height) * m_pixelPitch + x % m_desc.width] = value;
}

uint32_t mgSurface::GetPixel(uint32_t x, uint32_t y) const
{
    return m_pixels && m_desc.width && m_desc.height ? m_pixels[(y % m_desc.height) * m_pixelPitch + x % m_desc.width] : 0;
}
