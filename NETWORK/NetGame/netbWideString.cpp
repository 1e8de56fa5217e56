/*
 * Tests and compares player names, and turns wide text into its byte form and back. The name
 * functions rest on two tests of single UTF-16 units, one for units that show nothing and one for
 * units a name may not hold, with case folding added for the comparison key. The stream functions
 * wrap the buffer functions and turn a failure into the stream's error flag. Decoding hands out
 * the text only after every unit has passed, and otherwise leaves it empty.
 */
#include "NETWORK/NetGame/netbWideString.h"

#include <string>

namespace
{
bool IsBlank(char16_t c)
{
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x115F || c == 0x1160 ||
           c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0x3164 || c == 0xFEFF || c == 0xFFA0;
}

bool IsHidden(char16_t c)
{
    // The two tests are not opposites: a plain space is blank but not hidden, while 0xFE0F is
    // hidden but not in IsBlank's list.
    return (c != u' ' && IsBlank(c)) || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F ||
           c == 0x8E2 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || (c >= 0x2065 && c <= 0x206F) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFFF9 && c <= 0xFFFB);
}
// The lower case of the letters the interface's fonts draw (Latin-1, Latin Extended-A and Romanian's
// S and T with comma below): two names that differ only there read as one player's. The Turkish
// dotted capital I and dotless small i have no one-letter partner and stay themselves.
char16_t FoldCase(char16_t c)
{
    // The small letter lies 0x20 above its capital: 0xC9 becomes 0xE9. 0xD7 is the multiplication
    // sign and has no case.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    // Setting the low bit takes 0x104 to 0x105 and leaves 0x105 alone. The gap between the first
    // two ranges keeps the Turkish 0x130 and 0x131 as they are.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
        (c >= 0x218 && c <= 0x21B))
        return static_cast<char16_t>(c | 1); // capitals even, small letters odd
    // Here the low bit would be wrong: it would leave the capital 0x141 alone and turn its small
    // letter 0x142 into 0x143, another letter.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return static_cast<char16_t>((c & 1) ? c + 1 : c); // capitals odd, small letters even
    if (c == 0x178)
        return 0xFF; // Y with diaeresis
    if (c == 0x17F)
        return u's'; // long s
    return c;
}
} // namespace

bool netbHasHiddenCharacter(const kxWString& text)
{
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (IsHidden(text[i]))
            return true;
    return false;
}

std::u16string netbNameKey(const kxWString& name)
{
    std::u16string key;
    for (int32_t i = 0; i < name.GetLength(); ++i)
    {
        const char16_t c = name[i];
        if (!IsHidden(c))
            key.push_back(FoldCase(c));
    }
    // Trimming comes after the hidden characters are gone, so a space that stood before a trailing
    // zero-width character is trimmed too. Spaces inside the name stay. For two spaces, "Bob" and
    // one space, first is 2 and the last is 4, which gives a length of 3.
    const size_t first = key.find_first_not_of(u' ');
    // Nothing but spaces was left; substr from npos would throw.
    if (first == std::u16string::npos)
        return std::u16string();
    return key.substr(first, key.find_last_not_of(u' ') - first + 1);
}

bool netbHasVisibleCharacter(const kxWString& text)
{
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (!IsBlank(text[i]))
            return true;
    return false;
}

bool netbEncodeWideString(const kxWString& text, std::vector<uint8_t>& out)
{
    out.clear();
    const int32_t length = text.GetLength();
    // "Bob" takes 8 bytes. The longest text that fits has 510 units (1022 bytes), since 511 would
    // need 1024.
    const size_t bytes = 2 * static_cast<size_t>(length) + 2;
    if (bytes > plNetMaxByteBuffer)
        return false;
    out.reserve(bytes);
    const char16_t* units = text.GetText();
    for (int32_t i = 0; i < length; ++i)
    {
        out.push_back(static_cast<uint8_t>(units[i]));
        out.push_back(static_cast<uint8_t>(units[i] >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return true;
}

bool netbDecodeWideString(const std::vector<uint8_t>& bytes, kxWString& out, const netbWideLimits& limits)
{
    out = u"";
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    // The size check above keeps this from wrapping below 0. 8 bytes give 3 units, with the zero
    // unit in bytes 6 and 7.
    const size_t units = bytes.size() / 2 - 1; // before the terminator
    if (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0 || units < limits.minUnits || units > limits.maxUnits)
        return false;
    std::u16string text;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i)
    {
        const char16_t c = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (c == 0)
            return false; // a terminator before the last unit
        if (!limits.allowControl && (c < 32 || (c >= 127 && c < 160)))
            return false;
        text.push_back(c);
    }
    // c_str() is read up to its first zero; the loop has ruled out inner zeros, so the whole text
    // is taken.
    out = text.c_str();
    return true;
}

bool netbWriteWideString(plNetBitStream& stream, const kxWString& text)
{
    std::vector<uint8_t> bytes;
    if (!netbEncodeWideString(text, bytes))
    {
        stream.SetError();
        return false;
    }
    return stream.WriteByteBuffer(bytes);
}

bool netbReadWideString(plNetBitStream& stream, kxWString& out, const netbWideLimits& limits)
{
    std::vector<uint8_t> bytes;
    if (!stream.ReadByteBuffer(bytes) || !netbDecodeWideString(bytes, out, limits))
    {
        // Needed for a failed ReadByteBuffer, after which the decoder, which empties the text
        // itself, does not run.
        out = u"";
        stream.SetError();
        return false;
    }
    return true;
}
