/*
 * Keeps a table of A8R8G8B8 colours built from the first rows of two images, or read from a
 * stream. A second, unscaled copy appears once the opacity is first scaled, and later scalings
 * start from it. Whatever the source, the table ends with at least one entry, white if need be.
 */
#include "KXLIB/Graph3D/Particle/sysGradient.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"

#include <algorithm>

namespace
{
// First row of the image as A8R8G8B8; empty when the path is empty or the image unreadable.
bool LoadRow(const kxString& path, mgImageClass& image)
{
    if (path.GetLength() == 0)
        return false;
    mgImageClass loaded;
    if (!loaded.Load(path))
        return false;
    return image.ConvertToA8R8G8B8(loaded);
}

bool MoveList(kxStreamIO& stream, kxVector<uint32_t>& list)
{
    uint32_t count = uint32_t(list.size());
    if (!stream.Move(count))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        // The count is checked against the stream before resize, so a damaged file cannot ask for
        // a huge list.
        if (!stream.CanRead(4, count, "sysGradient colours"))
            return false;
        list.resize(count);
    }
    return count == 0 || stream.Serialize(list.data(), 4, count) == count;
}
} // namespace

sysGradient::sysGradient()
{
    SetWhite();
}

// The unscaled list is not copied: a copy's first ScaleAlpha takes the colours as they stand as
// its full opacity. Assignment does the same.
sysGradient::sysGradient(const sysGradient& other) : m_entries(other.m_entries), m_length(other.m_length) {}

sysGradient& sysGradient::operator=(const sysGradient& other)
{
    if (this != &other)
    {
        m_unscaled.clear();
        m_entries = other.m_entries;
        m_length = other.m_length;
    }
    return *this;
}

void sysGradient::SetWhite()
{
    m_unscaled.clear();
    m_entries.assign(1, 0xFFFFFFFFu);
    m_length = 1;
}

bool sysGradient::Serialize(kxStreamIO& stream)
{
    uint32_t version = kVERSION;
    if (!stream.SerializeHeader(version, kVERSION, 'g', 'r', 'a', 'd', "sysGradient"))
        return false;
    if (!MoveList(stream, m_entries) || !MoveList(stream, m_unscaled) || !stream.Move(m_length))
    {
        // A read that breaks off may have replaced part of the lists, so the gradient falls back
        // to one white entry.
        if (stream.GetDirection() == kxSTREAM_READ)
            SetWhite();
        return false;
    }
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        if (m_entries.empty())
            SetWhite();
        // Lookups index below length: never past the entries, never with no entry.
        m_length = std::clamp<uint32_t>(m_length, 1u, uint32_t(m_entries.size()));
        // ScaleAlpha copies the unscaled list over the entries, so a different size would break
        // the bound on m_length.
        if (m_unscaled.size() != m_entries.size())
            m_unscaled.clear();
    }
    return true;
}

bool sysGradient::BuildFromImages(const kxString& colourPath, const kxString& opacityPath)
{
    mgImageClass colour, opacity;
    const bool hasColour = LoadRow(colourPath, colour);
    const bool hasOpacity = LoadRow(opacityPath, opacity);
    const uint32_t colourWidth = hasColour ? uint32_t(colour.GetWidth()) : 0u;
    const uint32_t opacityWidth = hasOpacity ? uint32_t(opacity.GetWidth()) : 0u;
    // The wider image sets the length. Past the end of a narrower or missing one, colour stays
    // white and opacity full: colour 4 wide with opacity 2 wide leaves entries 2 and 3 opaque.
    const uint32_t n = std::max(colourWidth, opacityWidth);
    m_unscaled.clear();
    if (n == 0)
    {
        SetWhite();
        return true;
    }
    m_length = n;
    m_entries.assign(n, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t entry = 0xFFFFFFFFu;
        if (i < colourWidth)
        {
            const uint8_t* px = colour.GetPixels() + i * 4;
            entry = (entry & 0xFF000000u) | uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
        }
        if (i < opacityWidth)
        {
            const uint8_t* px = opacity.GetPixels() + i * 4;
            // Pixel bytes run blue, green, red, so opacity is a quarter of blue and green plus
            // half of red. Each shift truncates: pure white gives 63 + 127 + 63 = 253.
            const uint32_t alpha = (px[1] >> 2) + (px[2] >> 1) + (px[0] >> 2);
            entry = (entry & 0x00FFFFFFu) | alpha << 24;
        }
        m_entries[i] = entry;
    }
    return true;
}

void sysGradient::ScaleAlpha(float factor)
{
    // The first call saves the original colours and later ones restore them, so factors do not
    // compound: 0.5 twice gives half, not a quarter.
    if (m_unscaled.empty())
        m_unscaled = m_entries;
    else
        m_entries = m_unscaled;
    for (uint32_t& entry : m_entries)
    {
        const float alpha = float(entry >> 24);
        const float value = factor * (alpha / 255.0f) * 255.0f;
        // The result is held to 0..255 and truncated: alpha 253 at factor 0.5 gives 126, at factor
        // 2 it gives 255.
        const uint32_t scaled = value >= 255.0f ? 255u : (value > 0.0f ? uint32_t(value) : 0u);
        entry = (entry & 0x00FFFFFFu) | scaled << 24;
    }
}
