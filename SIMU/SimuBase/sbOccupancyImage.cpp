/*
 * Sizes and clears an image of one byte per cell and derives a smaller copy from it on request.
 * Writing pixels or setting a new factor leaves the copy as it was, so UpdateReduced has to run
 * after a batch of changes and before the copy is read. Resize touches only the full image.
 */
#include "SIMU/SimuBase/sbOccupancyImage.h"

#include <algorithm>
#include <cstring>

bool sbOccupancyImage::Resize(uint32_t width, uint32_t height)
{
    if (!m_image.Resize(width, height)) // keeps the buffer when the pixel count is the same
        return false;
    // The buffer survives an equal pixel count, say 4 x 6 after 6 x 4, and its old values would
    // then show at the wrong cells.
    if (m_image.GetData())
        std::memset(m_image.GetData(), 0, size_t(width) * height);
    return true;
}

void sbOccupancyImage::UpdateReduced()
{
    const uint32_t width = m_image.GetWidth();
    const uint32_t height = m_image.GetHeight();
    if (width == 0 || m_factor < 1) // a factor below 1 has no reduced size
        return;
    // The fraction is cut off: width 5 at factor 2 gives 2, so 2 * i + 1 reaches at most 3 and
    // column 4 enters no block.
    const uint32_t rw = static_cast<uint32_t>(static_cast<float>(width) / static_cast<float>(m_factor));
    const uint32_t rh = static_cast<uint32_t>(static_cast<float>(height) / static_cast<float>(m_factor));
    if (rw != m_reduced.GetWidth() || rh != m_reduced.GetHeight())
    {
        m_reduced.Free();
        if (uint64_t(rw) * rh == 0)
            return;
        if (!m_reduced.Resize(rw, rh))
            return;
    }
    if (m_factor == 1)
    {
        std::memcpy(m_reduced.GetData(), m_image.GetData(), size_t(width) * height);
        return;
    }
    if (m_factor != 2)
        return;
    for (uint32_t j = 0; j < rh; ++j)
        for (uint32_t i = 0; i < rw; ++i)
        {
            const uint8_t a = *m_image.Get(2 * i, 2 * j);
            const uint8_t b = *m_image.Get(2 * i + 1, 2 * j);
            const uint8_t c = *m_image.Get(2 * i, 2 * j + 1);
            const uint8_t d = *m_image.Get(2 * i + 1, 2 * j + 1);
            *m_reduced.Get(i, j) = std::max(std::max(a, b), std::max(c, d));
        }
}

void sbOccupancyImage::Free()
{
    m_image.Free();
    m_reduced.Free();
}
