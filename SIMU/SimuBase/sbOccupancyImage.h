#pragma once
// The 8-bit occupancy image of a cell grid: one byte per cell (254 blocked or outside every vehicle
// sector, 224 vehicle occupation, 192 and 160 fire zones, 0 free), kept up to date by the cell
// manager, and a reduced copy that the path smoothing of vehicles reads.
#include "KXLIB/math/mmArray2.h"

#include <cstdint>

class sbOccupancyImage
{
public:
    sbOccupancyImage() = default; // empty, reduction factor 1

    // A new pixel count reallocates the image; either way every pixel becomes 0. A size
    // of 0 frees it. False when the memory could not be had (reported; the image is then empty).
    bool Resize(uint32_t width, uint32_t height);
    // One pixel; x < width and y < height are the caller's to ensure.
    void SetPixel(uint32_t x, uint32_t y, uint8_t value) { *m_image.Get(x, y) = value; }
    uint8_t GetPixel(uint32_t x, uint32_t y) const { return *m_image.Get(x, y); }
    // Rebuilds the reduced image at the reduction factor f: (width / f) x (height / f) pixels. f = 1
    // copies the image, f = 2 keeps the largest pixel of each 2 x 2 block; another factor only sizes
    // it. Nothing for an empty image or a factor below 1.
    void UpdateReduced();
    void Free(); // both images

    void SetReductionFactor(int32_t factor) { m_factor = factor; }
    int32_t GetReductionFactor() const { return m_factor; }
    const mmArray2<uint8_t>& GetImage() const { return m_image; }
    const mmArray2<uint8_t>& GetReduced() const { return m_reduced; }

private:
    mmArray2<uint8_t> m_image;
    mmArray2<uint8_t> m_reduced;
    int32_t m_factor = 1;
};
