#pragma once
// A particle's colour and opacity over its life: 32-bit colours (alpha in the top byte, then red,
// green, blue) indexed by the normalised age. Each particle shader owns one, built from two gradient
// images of its material and cached as a ".grad" file; each facing renderer keeps its own copy so
// that it can scale the opacity of its system alone.
//
// ".grad": chunk "grad" version 100, u32 count + the colours, u32 count + the unscaled colours (0 in
// a file written right after a build), u32 length. Counts are bounded by the bytes left; a length
// above the entries is clamped. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class kxStreamIO;

class sysGradient
{
public:
    static constexpr uint32_t kVERSION = 100;

    sysGradient(); // one opaque white entry
    sysGradient(const sysGradient& other); // entries and length; the unscaled copy stays empty
    sysGradient& operator=(const sysGradient& other);

    // The file in the stream's direction; false when the header check fails (nothing else read) or
    // the read is short (the gradient is then the default white one).
    bool Serialize(kxStreamIO& stream);
    // Colour bytes from the first row of the colour image, alpha from the brightness of the opacity
    // image's ((G >> 2) + (R >> 1) + (B >> 2)); either path may be empty or unreadable. The wider
    // image sets the length; what the narrower lacks stays white and opaque. No image: one white
    // entry. Always true.
    bool BuildFromImages(const kxString& colourPath, const kxString& opacityPath);
    // entries[int(length x age)] with age clamped to 0 .. 0.99.
    uint32_t Lookup(float age) const
    {
        const float a = age > 0.99f ? 0.99f : (age >= 0.0f ? age : 0.0f);
        return m_entries[uint32_t(float(m_length) * a)];
    }
    // Every alpha byte becomes int(factor x alpha / 255 x 255), always from the built values.
    void ScaleAlpha(float factor);

    uint32_t GetLength() const { return m_length; }
    const kxVector<uint32_t>& GetEntries() const { return m_entries; }

private:
    void SetWhite();

    kxVector<uint32_t> m_unscaled; // the built entries, kept from the first scaling on
    kxVector<uint32_t> m_entries;
    uint32_t m_length = 1;
};
