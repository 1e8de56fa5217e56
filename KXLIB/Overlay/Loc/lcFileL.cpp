/*
 * Loads localized text from UTF-16 files into a table of fields looked up by name without regard
 * to case. ReadFile decodes the bytes, takes the format version from the first word and hands the
 * rest to ReadVersion2 or ReadVersion3. Version 3 can include other files, which come back through
 * ReadFile one level deeper and add to the same table. m_reading holds the chain of files being
 * parsed and is what exposes an include cycle. A failed read returns false but leaves the fields
 * added so far.
 */
#include "KXLIB/Overlay/Loc/lcFileL.h"

#include "KXLIB/Core/kxError.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// 1 + the line feeds before pos (counted up to 10000).
int32_t LineOf(const std::u16string& data, size_t pos)
{
    // Each call scans from the start of the data, so the cap bounds the cost in a long file.
    int32_t lines = 1;
    for (size_t i = 0; i < pos && i < data.size() && lines <= 10000; ++i)
        if (data[i] == u'\n')
            ++lines;
    return lines;
}

// Keeps the low byte of each unit, so U+0141 becomes 'A'. It serves keys, names and messages;
// field text stays wide.
std::string Narrow(const char16_t* text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(text[i] & 0xFF));
    return out;
}

bool SameNoCase(const std::u16string& data, size_t pos, size_t end, const char* word)
{
    const size_t n = std::strlen(word);
    if (end - pos != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        // The high byte must be zero, or U+0123 would pass for '#' (0x23).
        const char a = static_cast<char>(data[pos + i] & 0xFF);
        if ((data[pos + i] >> 8) != 0 || std::toupper(static_cast<unsigned char>(a)) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// The next word from pos: [start, end); false at the end of the data.
bool NextWord(const std::u16string& data, size_t& pos, size_t& start, size_t& end)
{
    // On success pos stands on the blank after the word, not past it, so callers can still skip
    // the line end themselves. On failure start and end are not set.
    while (pos < data.size() && IsBlank(data[pos]))
        ++pos;
    if (pos >= data.size())
        return false;
    start = pos;
    while (pos < data.size() && !IsBlank(data[pos]))
        ++pos;
    end = pos;
    return true;
}

// Skips up to n line-end characters (CR or LF).
void SkipLineEnds(const std::u16string& data, size_t& pos, int n)
{
    // With n = 2 this takes one CR LF pair, or two bare line feeds.
    for (int i = 0; i < n && pos < data.size() && (data[pos] == u'\r' || data[pos] == u'\n'); ++i)
        ++pos;
}

void SkipRestOfLine(const std::u16string& data, size_t& pos)
{
    while (pos < data.size() && data[pos] != u'\r' && data[pos] != u'\n')
        ++pos;
    SkipLineEnds(data, pos, 2);
}

kxWString Wide(const char16_t* text, size_t n)
{
    // The text is a slice of the file data with no zero after it; the copy supplies the terminator
    // that c_str needs.
    std::u16string s(text, n);
    return kxWString(s.c_str());
}
} // namespace

lcFileL::lcFileL(const char* name, const char* extension, const char* directory)
    : m_extension(extension ? extension : ""), m_name(name ? name : ""), m_directory(directory ? directory : "")
{
    // Folder "loc", name "menu" and extension "txt" give "loc/menu.txt"; an empty folder or
    // extension drops its separator too.
    m_path = m_directory;
    if (!m_directory.IsEmpty())
        m_path += "/";
    m_path += m_name.GetText();
    if (!m_extension.IsEmpty())
    {
        m_path += ".";
        m_path += m_extension.GetText();
    }
}

void lcFileL::s_SplitPath(const char* path, kxString& directory, kxString& name, kxString& extension)
{
    // "a\b\menu.en.txt" gives folder "a/b", name "menu.en" and extension "txt". The dot is sought
    // only after the last slash, so a dot in a folder name does not count.
    std::string p(path ? path : "");
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t slash = p.rfind('/');
    std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    directory = slash == std::string::npos ? "" : p.substr(0, slash).c_str();
    const size_t dot = file.rfind('.');
    extension = dot == std::string::npos ? "" : file.substr(dot + 1).c_str();
    name = (dot == std::string::npos ? file : file.substr(0, dot)).c_str();
}

// Both AddField and FindField go through this key, so "Title" and "TITLE" are the same field.
std::string lcFileL::Key(const char* name)
{
    std::string key(name ? name : "");
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

lcField* lcFileL::FindField(const char* name)
{
    auto it = m_fields.find(Key(name));
    return it == m_fields.end() ? nullptr : &it->second;
}

lcField& lcFileL::AddField(const char* name)
{
    const std::string key = Key(name);
    // A name met again keeps its first place in m_order but loses its old text and time code, so
    // the last definition wins, also across included files.
    auto [it, added] = m_fields.try_emplace(key);
    if (added)
        m_order.push_back(key);
    it->second.name = name ? name : "";
    it->second.text = kxWString();
    it->second.timeCode = kxWString();
    return it->second;
}

bool lcFileL::Read()
{
    return ReadFile(m_path.GetText(), 0);
}

bool lcFileL::ReadFile(const char* path)
{
    return ReadFile(path, 0);
}

// Depth is 0 for the file asked for and grows by one per include. Fields already held are not
// cleared, so a further file adds to them or replaces those of the same name.
bool lcFileL::ReadFile(const char* path, int32_t depth)
{
    // Only a regular file: a folder opens as a stream whose first read throws.
    std::error_code error;
    std::ifstream file;
    // The overload with an error code returns false for a path that cannot be examined instead of
    // throwing.
    if (path && std::filesystem::is_regular_file(path, error))
        file.open(path, std::ios::binary);
    if (!path || !file.is_open() || !file)
    {
        kxERROR(kxERR_FAILED, "Error loading file '%s'", path ? path : "");
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = 0;
    bool bigEndian = false;
    // FF FE marks little-endian and FE FF big-endian; without a mark the data is read as
    // little-endian from the first byte.
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE)
        at = 2;
    else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF)
    {
        at = 2;
        bigEndian = true;
    }
    std::u16string data;
    data.reserve((bytes.size() - at) / 2);
    // Units are built from pairs, so an odd last byte is dropped. The little-endian bytes 41 00
    // give 0x0041.
    for (size_t i = at; i + 1 < bytes.size(); i += 2)
    {
        const uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        data.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }

    size_t pos = 0, start = 0, end = 0;
    if (!NextWord(data, pos, start, end))
    {
        kxERROR(kxERR_FAILED, "Invalid file '%s'. Unable to read first word", path);
        return false;
    }
    int32_t version = 0;
    // Version 2 is known by this prefix alone; the number inside the quotes is not looked at.
    static const char16_t kV2[] = u"FILE_VERSION=\"";
    if (SameNoCase(data, start, end, "#FILE_VERSION"))
    {
        size_t vs = 0, ve = 0;
        if (!NextWord(data, pos, vs, ve))
        {
            kxERROR(kxERR_FAILED, "Unable to decode key #FILE_VERSION, file '%s'", path);
            return false;
        }
        version = std::atoi(Narrow(data.data() + vs, ve - vs).c_str());
    }
    else if (data.compare(start, std::char_traits<char16_t>::length(kV2), kV2) == 0)
        version = 2;
    else
    {
        kxERROR(kxERR_FAILED, "Invalid Header. #FILE_VERSION not found at the beginning of the file '%s'", path);
        return false;
    }
    // ReadVersion2 takes its key from pos up to the '=', so a line end left here would become part
    // of the first key.
    SkipLineEnds(data, pos, 2);
    // The path is entered before parsing so that an include of this same file is found in the
    // chain, and it is removed whether parsing succeeds or not.
    m_reading.push_back(path);
    bool ok = false;
    if (version == 2)
        ok = ReadVersion2(data, pos, path);
    else if (version == 3)
        ok = ReadVersion3(data, pos, path, depth);
    else
        kxERROR(kxERR_FAILED, "Invalid file '%s'. Unsupported file version %d", path, version);
    m_reading.pop_back();
    // Only the outermost file sets the version, and only on success; an included file may have
    // another one.
    if (ok && depth == 0)
        m_version = version;
    return ok;
}

bool lcFileL::ReadVersion3(const std::u16string& data, size_t pos, const char* path, int32_t depth)
{
    // This pointer can be held across an include that adds fields, when the field has no text yet,
    // so m_fields must not move its elements.
    lcField* field = nullptr; // the open field
    // The text runs from the start of its first word to the end of its last: inner blanks and line
    // breaks are kept, outer ones are dropped.
    size_t textStart = pos, textEnd = pos;
    bool hasText = false;
    // Stores the text collected so far. A field without text stays open, so a comment between its
    // #FIELD_ID line and its text does not lose it. Once text is stored, later words belong to no
    // field until the next #FIELD_ID.
    auto close = [&]() {
        if (field && hasText)
            field->text = Wide(data.data() + textStart, textEnd - textStart);
        if (hasText)
            field = nullptr;
    };
    size_t start = 0, end = 0;
    while (NextWord(data, pos, start, end))
    {
        // The mark counts wherever a word begins, not only at the start of a line, and it ends the
        // text before it.
        const bool comment = end - start >= 2 && data[start] == u'#' && data[start + 1] == u'=';
        if (comment)
        {
            close();
            pos = start;
            SkipRestOfLine(data, pos);
            textStart = pos;
            continue;
        }
        if (SameNoCase(data, start, end, "#FIELD_ID"))
        {
            // This is reported but not fatal: the earlier field stays in the table with empty
            // text.
            if (field && !hasText)
                kxERROR(kxERR_FAILED, "Two fields #FIELD_ID without text between, fic(%s),line(%d)", path,
                        LineOf(data, start));
            close();
            size_t ns = 0, ne = 0;
            if (!NextWord(data, pos, ns, ne))
            {
                kxERROR(kxERR_FAILED, "Unable to decode key #FIELD_ID, fic(%s) line(%d)\nField name not found", path,
                        LineOf(data, start));
                return false;
            }
            // Only the first word is the name; the rest of its line is ignored.
            field = &AddField(Narrow(data.data() + ns, ne - ns).c_str());
            SkipRestOfLine(data, pos);
            textStart = textEnd = pos;
            hasText = false;
            continue;
        }
        if (SameNoCase(data, start, end, "#INCLUDE"))
        {
            // The open text is stored before the included file is read, so a field of the same
            // name in that file replaces it.
            close();
            size_t ns = 0, ne = 0;
            if (!NextWord(data, pos, ns, ne))
            {
                kxERROR(kxERR_FAILED, "Unable to decode key #INCLUDE, fic(%s) line(%d)\nFile name not found", path,
                        LineOf(data, start));
                return false;
            }
            SkipLineEnds(data, pos, 2);
            textStart = pos;
            const std::string name = Narrow(data.data() + ns, ne - ns);
            // An include gives a bare name and takes its folder and extension from the including
            // file: "common" inside "loc/en.txt" means "loc/common.txt".
            kxString directory, own, extension;
            s_SplitPath(path, directory, own, extension);
            std::string included = directory.IsEmpty() ? name : std::string(directory.GetText()) + "/" + name;
            if (!extension.IsEmpty())
                included += std::string(".") + extension.GetText();
            // The name comes from the file: the same folder only, not too deep, no cycle.
            const bool outside = name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos ||
                                 std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
            // The chain holds only files still being parsed, so one file may be included twice in
            // succession but not from within itself.
            const bool cycle = std::find(m_reading.begin(), m_reading.end(), included) != m_reading.end();
            if (outside || cycle || depth + 1 > MAX_INCLUDE_DEPTH)
            {
                kxERROR(kxERR_FAILED, "Include of '%s' refused (%s), fic(%s) line(%d)", name.c_str(),
                        outside ? "outside the folder" : cycle ? "cycle" : "too deep", path, LineOf(data, start));
                return false;
            }
            // The included file goes through the full path and needs its own version header; its
            // failure fails the including file as well.
            if (!ReadFile(included.c_str(), depth + 1))
            {
                kxERROR(kxERR_FAILED, "Unable to include file '%s', fic(%s) line(%d)", included.c_str(), path,
                        LineOf(data, start));
                return false;
            }
            continue;
        }
        if (field)
        {
            // Starting at the first word keeps blank lines after the #FIELD_ID line out of the
            // text.
            if (!hasText)
                textStart = start;
            textEnd = end;
            hasText = true;
        }
    }
    // The last field has no keyword after it to store its text.
    close();
    return true;
}

// Reads lines of the form KEY="value" ended by CR LF. A FIELD_ID opens a field, and TEXT and
// LAST_MODIFIED must both have followed before the next FIELD_ID; TIME_CODE is optional and
// unknown keys are passed over.
bool lcFileL::ReadVersion2(const std::u16string& data, size_t pos, const char* path)
{
    lcField* field = nullptr;
    bool first = true, hasText = false, hasModified = false;
    while (pos < data.size())
    {
        // Trailing data without '=' ends the loop as a success.
        const size_t eq = data.find(u'=', pos);
        if (eq == std::u16string::npos)
            break;
        if (data.find(u'\n', eq) == std::u16string::npos)
        {
            kxERROR(kxERR_FAILED, "There is no END OF LINE at the end of the file %s", path);
            return false;
        }
        const std::string key = Narrow(data.data() + pos, eq - pos);
        // The closing quote is the one right before CR LF, so quotes inside a value are kept, as
        // in TEXT="say "hi" now".
        const size_t close = eq + 1 < data.size() && data[eq + 1] == u'"' ? data.find(u"\"\r\n", eq + 2) : std::u16string::npos;
        const size_t lineEnd = data.find(u'\n', eq);
        // A closing quote beyond the first line feed belongs to a later line, so this line is
        // malformed.
        if (close == std::u16string::npos || close > lineEnd)
        {
            const std::u16string line = data.substr(pos, lineEnd - pos);
            kxWString wline(line.c_str());
            kxERROR(kxERR_FAILED, " The signs \" are in the wrong place : %s fic(%s),line(%d)",
                    kxToNarrowString(wline).GetText(), path, LineOf(data, pos));
            return false;
        }
        // In TEXT="Hi" at position 0, '=' is at 4 and the closing quote at 8: the value starts at
        // 6 and is 8 - 4 - 2 = 2 long.
        std::u16string value = data.substr(eq + 2, close - eq - 2);
        // "a<BR>b" becomes a, CR, b; only the upper-case mark is replaced.
        for (size_t br; (br = value.find(u"<BR>")) != std::u16string::npos;)
            value.replace(br, 4, u"\r");
        // Taken before pos moves on, so the messages below name this line and not the next.
        const int32_t line = LineOf(data, pos);
        // Steps over the quote, CR and LF to the start of the next key.
        pos = close + 3;
        const kxString valueNarrow = Narrow(value.data(), value.size()).c_str();
        if (kxStrICmp(key.c_str(), "FILE_VERSION") == 0)
            continue;
        if (kxStrICmp(key.c_str(), "FIELD_ID") == 0)
        {
            // The flags describe the field before this one, while the messages name the new one;
            // the first FIELD_ID has none before it to check.
            if (!first && (!hasText || !hasModified))
            {
                if (!hasModified)
                    kxERROR(kxERR_FAILED, "The field FIELD_ID %s is not preceded by a field LAST_MODIFIED, fic(%s), line(%d)",
                            valueNarrow.GetText(), path, line);
                if (!hasText)
                    kxERROR(kxERR_FAILED, "The field FIELD_ID %s is not preceded by a field TEXT, fic(%s),line(%d)",
                            valueNarrow.GetText(), path, line);
                return false;
            }
            field = &AddField(valueNarrow.GetText());
            first = false;
            hasText = hasModified = false;
        }
        else if (kxStrICmp(key.c_str(), "TEXT") == 0)
        {
            // A TEXT before any FIELD_ID is also refused here, whereas a TIME_CODE in that place
            // is ignored.
            if (hasText || !field)
            {
                kxERROR(kxERR_FAILED, "Two fields TEXT without a field FIEL_ID between, fic(%s),line(%d)", path, line);
                return false;
            }
            field->text = kxWString(value.c_str());
            hasText = true;
        }
        else if (kxStrICmp(key.c_str(), "TIME_CODE") == 0)
        {
            if (field)
                field->timeCode = kxWString(value.c_str());
        }
        else if (kxStrICmp(key.c_str(), "LAST_MODIFIED") == 0)
        {
            if (hasModified)
            {
                kxERROR(kxERR_FAILED, "Two fields LAST_MODIFIED without a field FIEL_ID between, fic(%s),line(%d)", path,
                        line);
                return false;
            }
            // Only the presence of the date is noted; its value is not kept.
            hasModified = true;
        }
    }
    return true;
}
