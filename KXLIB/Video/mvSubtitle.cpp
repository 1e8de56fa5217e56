/*
 * Turns a tab-separated text file into a list of timed entries and picks the text for a given
 * movie time. Load checks the name, reads the whole file, parses it line by line and then fills in
 * missing end times; Update walks the entries in file order. The entries are heap objects owned by
 * the list and freed by Clear, which Load and the destructor both go through. The previous and
 * current texts change only in Update, so a reload leaves them standing until the next one.
 */
#include "KXLIB/Video/mvSubtitle.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The number at the start of a field: leading spaces, tabs, CRs and line feeds skipped, then an
// optional '-', digits, an optional '.' and digits; 0 when there is none. Read the same under any
// locale.
float ReadTime(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n'))
        ++begin;
    // p marks off just a sign, digits, a point and digits, so that from_chars never sees an
    // exponent: "1e3" reads as 1. A lone '-' or a number beyond the range of float fails the
    // conversion and gives 0.
    const char* p = begin;
    if (p < end && *p == '-') ++p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p < end && *p == '.')
    {
        ++p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
    }
    float value = 0.0f;
    if (std::from_chars(begin, p, value).ec != std::errc()) return 0.0f;
    return value;
}

} // namespace

void mvSubtitleEntry::Parse(const char* line, size_t length, int32_t index)
{
    m_index = index;
    const char* end = line + length;
    const char* tab1 = static_cast<const char*>(std::memchr(line, '\t', length));
    const char* startEnd = tab1 ? tab1 : end;
    m_start = ReadTime(line, startEnd);
    m_end = 0.0f;
    m_text = "";
    if (!tab1) return;
    const char* tab2 =
        static_cast<const char*>(std::memchr(tab1 + 1, '\t', static_cast<size_t>(end - tab1 - 1)));
    m_end = ReadTime(tab1 + 1, tab2 ? tab2 : end);
    // Further tabs stay in the text. The line has no terminating null of its own, so the temporary
    // string supplies one.
    if (tab2) m_text = std::string(tab2 + 1, end).c_str();
}

mvSubtitle::~mvSubtitle()
{
    Clear();
}

void mvSubtitle::Clear()
{
    for (mvSubtitleEntry* e : m_entries)
        delete e;
    m_entries.clear();
    m_entryCount = 0;
}

bool mvSubtitle::s_IsMovieFolderName(const char* name)
{
    if (!name) return false;
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = name;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        }
        else
            part += *p;
    }
    if (parts.size() < 3) return false;
    // The last part is pushed at the terminating null, so "Data/Video/" splits into three parts
    // and is refused here for the empty one, as is a name with a leading separator.
    for (const std::string& s : parts)
        if (s.empty() || s == "." || s == ".." || s.find(':') != std::string::npos) return false;
    auto same = [](const std::string& a, const char* b)
    {
        return a.size() == std::strlen(b) &&
               std::equal(a.begin(), a.end(), b,
                          [](char x, char y) {
                              return std::tolower(static_cast<unsigned char>(x)) ==
                                     std::tolower(static_cast<unsigned char>(y));
                          });
    };
    return same(parts[0], "Data") && same(parts[1], "Video");
}

bool mvSubtitle::Load(const char* name, float lengthMs)
{
    Clear();
    if (!s_IsMovieFolderName(name))
    {
        kxERROR(kxERR_FAILED, "Subtitle file refused, not a name below Data/Video: %s",
                name ? name : "(null)");
        return false;
    }
    // Read in binary: the CR of a CR LF line end is dropped below, so that a file written on Windows
    // reads the same from the disk and from a pak archive.
    kxFile file;
    if (!file.Open(name, "rb"))
    {
        kxERROR(kxERR_FAILED, "Can't load %s", name);
        return false;
    }
    std::vector<char> text(file.GetSize());
    if (!text.empty()) text.resize(file.Read(text.data(), 1, static_cast<uint32_t>(text.size())));
    file.Close();

    size_t at = 0;
    while (at < text.size())
    {
        size_t feed = at;
        while (feed < text.size() && text[feed] != '\n')
            ++feed;
        size_t end = feed;
        if (end > at && text[end - 1] == '\r') --end;
        if (end > at)
        {
            auto* entry = new mvSubtitleEntry;
            entry->Parse(text.data() + at, end - at, static_cast<int32_t>(m_entryCount));
            m_entries.push_back(entry);
            ++m_entryCount;
        }
        at = feed + 1;
    }
    if (m_entryCount == 0) return false;
    // The first entry alone decides: with its end at 0, the times read for later entries are
    // overwritten. Otherwise just a last entry ending at 0 is changed, to run until the movie
    // ends.
    if (m_entries.front()->m_end == 0.0f) SpreadEvenly(lengthMs);
    if (m_entries.back()->m_end == 0.0f) m_entries.back()->m_end = lengthMs;
    return true;
}

void mvSubtitle::SpreadEvenly(float lengthMs)
{
    if (m_entryCount == 0) return;
    const float step = lengthMs / static_cast<float>(m_entryCount);
    // Three entries over 9000 ms give a step of 3000: ends 2999, 5999 and 9000, later starts 3000
    // and 6000. The first entry keeps the start it was read with.
    for (uint32_t i = 0; i + 1 < m_entryCount; ++i)
    {
        m_entries[i]->m_end = static_cast<float>(i + 1) * step - 1.0f;
        m_entries[i + 1]->m_start = static_cast<float>(i + 1) * step;
    }
    m_entries.back()->m_end = lengthMs;
}

void mvSubtitle::Update(float timeMs)
{
    m_previousText = m_currentText;
    // The first entry not yet over settles the result, so the file must list entries by rising end
    // time; one placed after an entry with a later end stays hidden until that entry is over.
    for (const mvSubtitleEntry* e : m_entries)
        if (e->m_end >= timeMs)
        {
            if (timeMs < e->m_start)
                m_currentText = "";
            else
                m_currentText = e->m_text;
            return;
        }
    m_currentText = "";
}
