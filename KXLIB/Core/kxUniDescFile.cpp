/*
 * Turns a UTF-16 file into a lookup table of texts. Load checks the path, settles the byte order
 * from the first two bytes and brings the units into native order. ReadText then cuts them into
 * lines, and ReadLine stores one entry for each usable line in the map that GetText searches.
 */
#include "KXLIB/Core/kxUniDescFile.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"

#include "KXLIB/Core/kxVector.h"

namespace
{
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
} // namespace

kxUniDescFile::kxUniDescFile(const kxString& name, const kxString& folder)
    : m_name(name), m_folder(folder), m_texts(BUCKETS)
{
}

kxUniDescFile::~kxUniDescFile() = default;

bool kxUniDescFile::Load(const kxString& path)
{
    // Description paths come from data and the console: they stay below the data root.
    if (!kxCheckDataPath(path, false))
    {
        kxERROR(kxERR_FAILED, "Can't read %s", path.GetText());
        return false;
    }
    kxFile file;
    if (!file.Open(path, "rb"))
    {
        kxERROR(kxERR_FAILED, "Can't read %s", path.GetText());
        return false;
    }
    uint32_t size = file.GetSize();
    uint8_t mark[2] = {0, 0};
    bool bigEndian = false;
    if (size >= 2 && file.Read(mark, 1, 2) == 2 &&
        ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)))
    {
        bigEndian = mark[0] == 0xFE;
        size -= 2;
    }
    else
    {
        // Those two bytes were text, not a mark, so reading starts over from the beginning.
        file.Seek(0, 0);
    }

    // Seven bytes with a mark leave 5, hence 2 units.
    const uint32_t units = size / 2; // an odd last byte is no code unit
    kxVector<char16_t> text(units);
    uint32_t got = units ? file.Read(text.data(), 2, units) : 0;
    file.Close();
    for (uint32_t i = 0; i < got; ++i)
    {
        // Little-endian units as read; big-endian ones get their bytes swapped.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&text[i]);
        // Both bytes are read before the unit is overwritten, so converting in place works.
        // Big-endian 00 41 gives 0x0041.
        text[i] = bigEndian ? static_cast<char16_t>((b[0] << 8) | b[1]) : static_cast<char16_t>(b[0] | (b[1] << 8));
    }
    ReadText(text.data(), got);
    return true;
}

void kxUniDescFile::ReadText(const char16_t* text, uint32_t length)
{
    uint32_t start = 0;
    // Running to length inclusive hands over the last line when no LF ends it: "a", LF, "b" gives
    // the ranges [0,1) and [2,3).
    for (uint32_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == u'\n')
        {
            ReadLine(text + start, i - start);
            start = i + 1;
        }
    }
}

void kxUniDescFile::ReadLine(const char16_t* line, uint32_t length)
{
    // 1.
    uint32_t pos = 0;
    while (pos < length && IsBlank(line[pos]))
        ++pos;
    if (pos == length)
        return;

    // 2.
    const uint32_t keyStart = pos;
    // Only a blank ends the key, so a quote that touches it becomes part of the key.
    while (pos < length && !IsBlank(line[pos]))
        ++pos;
    kxVector<char> key;
    for (uint32_t i = keyStart; i < pos; ++i)
        key.push_back(static_cast<char>(line[i] & 0xFF));
    key.push_back(0);

    // 3. The opening quote must be on this line: a CR, LF or the end stops the search.
    uint32_t open = pos;
    while (open < length && line[open] != u'"' && line[open] != u'\r' && line[open] != u'\n')
        ++open;
    // With no opening quote, close lies past open and the test below rejects the line. For K "a"
    // open is 2 and close is 4, so unit 3 alone is copied.
    uint32_t close = open + 1;
    while (close < length && line[close] != u'"')
        ++close;
    if (open >= length || line[open] != u'"' || close >= length)
    {
        kxERROR(kxERR_FAILED, "kxUniDesc::ReadLine -> Key without unicode string");
        return;
    }
    kxVector<char16_t> value(line + open + 1, line + close);
    value.push_back(0);

    // 4.
    kxString narrowKey(key.data());
    kxWString wide(value.data());
    auto it = m_texts.Find(narrowKey);
    if (it != m_texts.end())
        it->value = wide;
    else
        m_texts.Insert(narrowKey, wide);
}

const kxWString* kxUniDescFile::GetText(const kxString& key) const
{
    // The result points into the map and ends with this file object, for instance at a reload.
    auto it = m_texts.Find(key);
    return it != m_texts.end() ? &it->value : nullptr;
}
