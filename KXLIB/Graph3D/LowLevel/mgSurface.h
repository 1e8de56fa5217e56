#pragma once
// One device surface held by the engine: a scratch surface of the image code (system memory, never
// drawn), or a reference to an existing surface. Handed out as shared pointers (mgSurfacePtr); the
// last one releases the surface. Main thread only.
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <memory>

class pl3DSurface;

class mgSurface
{
public:
    // A new plain surface of that size and device format in the pool (the image code asks for the
    // scratch pool). The surface is null when the device refuses (or there is none).
    mgSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool);
    explicit mgSurface(pl3DSurface* existing); // takes a reference
    virtual ~mgSurface();                      // unlocks and releases
    mgSurface(const mgSurface&) = delete;
    mgSurface& operator=(const mgSurface&) = delete;

    pl3DSurface* GetSurface() const { return m_surface; }
    const pl3DSurfaceDesc& GetDesc() const { return m_desc; }
    uint32_t GetWidth() const { return m_desc.width; }
    uint32_t GetHeight() const { return m_desc.height; }
    uint32_t GetFormat() const { return m_desc.format; } // device format

    bool LockRect(pl3DLockedRect& out, const pl3DRect* rect, uint32_t flags);
    void Unlock();
    // Locks the whole surface (flags 0) and fills the pixel access below (32-bit formats); false when
    // the surface cannot be locked.
    bool LockPixels(uint32_t flags = 0);
    uint32_t* GetPixels() const { return m_pixels; }       // between LockPixels and Unlock
    uint32_t GetPixelPitch() const { return m_pixelPitch; } // in pixels
    // Pixel (x modulo width, y modulo height) = value; between LockPixels and Unlock.
    void SetPixel(uint32_t x, uint32_t y, uint32_t value);
    uint32_t GetPixel(uint32_t x, uint32_t y) const;

private:
    pl3DSurface* m_surface = nullptr;
    pl3DSurfaceDesc m_desc{};
    int32_t m_lockPitch = 0;  // bytes
    void* m_lockBits = nullptr;
    bool m_locked = false;
    uint32_t m_pixelPitch = 0; // pixels
    uint32_t* m_pixels = nullptr;
};

using mgSurfacePtr = std::shared_ptr<mgSurface>;
