#include "KXLIB/Core/kxINI.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "PLATFORM/System/plFileSystem.h"

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <deque>
#include <locale.h>
#include <string>

namespace
{
constexpr size_t kMaxExpandedLength = 16384; // a value stops growing here; later references stay
constexpr int32_t kExpandBudget = 256;       // lookups one top-level expansion may make in all
constexpr size_t kMaxRememberedExpansions = 1024; // texts a file remembers the expansion of
constexpr size_t kMaxRememberedDefines = 4096;     // define names a file remembers the outcome of
// Texts a nesting level keeps allocated from one expansion to the next: large ones in the first
// levels (where real files stay), smaller ones in the deeper levels a long chain of defines reaches.
constexpr size_t kShallowLevels = 16;
constexpr size_t kKeptShallowBytes = 256 * 1024;
constexpr size_t kKeptDeepBytes = 2 * kMaxExpandedLength;
constexpr size_t kLargeText = 1024; // an expanded text above this takes room for the largest at once

// Shared by every file of the thread, so that expansions bouncing between a file and its parents
// stay bounded too.
thread_local int32_t s_expandDepth = 0;
thread_local int32_t s_expandBudget = 0;

// Per nesting level of an expansion: the outermost level's text as it is expanded (the caller's
// text may be a fresh one each time; a deeper level expands its caller's value text in place), the
// name being looked up and the defines' values. Kept from one expansion to the next, so that texts
// grow into room they already have instead of allocating at every lookup; a deque keeps the outer
// levels in place when a deeper one is added.
struct ExpandLevel
{
    std::string work;
    std::string name;
    std::string value;
};
thread_local std::deque<ExpandLevel> s_levels;

ExpandLevel& CurrentLevel()
{
    if (s_levels.size() < size_t(s_expandDepth))
        s_levels.resize(size_t(s_expandDepth));
    return s_levels[size_t(s_expandDepth) - 1];
}

// After an outermost expansion: what a long one needed is not kept.
void TrimLevels()
{
    for (size_t i = 0; i < s_levels.size(); ++i)
    {
        const size_t kept = i < kShallowLevels ? kKeptShallowBytes : kKeptDeepBytes;
        for (std::string* t : {&s_levels[i].work, &s_levels[i].name, &s_levels[i].value})
            if (t->capacity() > kept)
                std::string().swap(*t);
    }
}

// The characters that separate the words of a list: ' ', '\t', '\r' and '\n'. A table, because lists
// are scanned character by character and one look-up costs less than four comparisons.
constexpr auto kBlanks = [] {
    std::array<bool, 256> blank{};
    blank[uint8_t(' ')] = blank[uint8_t('\t')] = blank[uint8_t('\r')] = blank[uint8_t('\n')] = true;
    return blank;
}();

bool IsBlank(char c)
{
    return kBlanks[static_cast<uint8_t>(c)];
}

std::string_view TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// Trimmed, and cut at the first ';' outside double quotes (blanks before it remain).
std::string_view CleanLine(std::string_view line)
{
    line = TrimBlanks(line);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ';' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

template <class F>
void ForEachWord(std::string_view text, F&& f)
{
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        size_t b = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > b)
            f(text.substr(b, i - b));
    }
}

std::string_view FirstWord(std::string_view text)
{
    std::string_view first;
    bool done = false;
    ForEachWord(text, [&](std::string_view w) {
        if (!done)
            first = w;
        done = true;
    });
    return first;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// C atol over a 32-bit long: blanks, optional sign, digits; clamped to the 32-bit range. The text
// ends at its end or at a zero, whichever comes first.
int32_t ParseInt32(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t v = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
    {
        v = v * 10 + (s[i++] - '0');
        if (v > static_cast<int64_t>(INT32_MAX) + 1)
            v = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        v = INT32_MAX;
    return static_cast<int32_t>(v);
}

int32_t ParseInt32(const char* s)
{
    return ParseInt32(std::string_view(s));
}

// C atof in the "C" locale, whatever the process's locale.
float ParseFloat(const char* s)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return static_cast<float>(strtod_l(s, nullptr, c));
}

// A word of a list as a terminated text, in a buffer the thread reuses (lists are read word by word,
// and a text per word would cost an allocation each).
const char* WordText(std::string_view word)
{
    static thread_local std::string s_word;
    s_word.assign(word.data(), word.size());
    return s_word.c_str();
}

// Word i of a list of texts: assigned over the text the list holds there, else appended.
void SetWord(kxVString& out, size_t i, std::string_view word)
{
    const char* text = WordText(word);
    if (i < out.size())
        out[i] = text;
    else
        out.push_back(kxString(text));
}

std::string_view View(const kxString& s)
{
    return std::string_view(s.GetText(), static_cast<size_t>(s.GetLength()));
}
} // namespace

kxINI::kxINI()
    : m_loaded(false)
    , m_keepOrder(false)
    , m_notFound(nullptr)
{
    m_sections.reserve(100);
}

kxINI::~kxINI() = default;

void kxINI::Clear()
{
    ForgetExpansions();
    m_sections.clear();
    m_parents.clear();
    m_order.clear();
    m_fileName.Clear();
    m_lastValue.Clear();
    m_loaded = false;
    m_keepOrder = false;
}

void kxINI::Unscramble(kxString& text, bool force)
{
    if (text.IsEmpty() || !(force || (static_cast<uint8_t>(text[0]) & 0x80)))
        return;
    char* p = text.GetBuffer();
    for (int32_t i = 0; i < text.GetLength(); ++i)
        p[i] = static_cast<char>(static_cast<uint8_t>(p[i]) - SCRAMBLE_OFFSET);
}

void kxINI::Scramble(kxString& text)
{
    char* p = text.GetBuffer();
    for (int32_t i = 0; i < text.GetLength(); ++i)
        p[i] = static_cast<char>(static_cast<uint8_t>(p[i]) + SCRAMBLE_OFFSET);
}

bool kxINI::ReadText(const kxString& name, kxString& out)
{
    kxFile file;
    if (!file.Open(name, "rt"))
        return false;
    uint32_t size = file.GetSize();
    std::string bytes(size, '\0');
    uint32_t n = size ? file.Read(bytes.data(), 1, size) : 0;
    bytes.resize(n);
    file.Close();
    if (!bytes.empty() && (static_cast<uint8_t>(bytes[0]) & 0x80))
    {
        for (char& c : bytes)
            c = static_cast<char>(static_cast<uint8_t>(c) - SCRAMBLE_OFFSET);
        // Unscrambled line ends are as written: read them as text mode would have.
        size_t w = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
                bytes[w++] = bytes[i];
        bytes.resize(w);
    }
    out = bytes.c_str();
    return true;
}

bool kxINI::Load(const kxString& name, bool keepOrder, bool heritage)
{
    kxString keep = name; // name may be this file's own name
    Clear();
    m_fileName = keep;
    if (!ReadText(keep, m_lastValue))
        return false;
    ParseText(View(m_lastValue), keepOrder);
    m_loaded = true;
    if (heritage && HasIncludeSection())
    {
        kxString self;
        kxNormalizePath(self, keep);
        std::vector<std::string> chain{std::string(View(self))};
        if (!BuildHeritage(1, chain))
            m_loaded = false;
    }
    return m_loaded;
}

void kxINI::ParseText(const kxString& text, bool keepOrder)
{
    ParseText(View(text), keepOrder);
}

kxINISection* kxINI::AddSectionEntry(std::string_view upperName)
{
    ForgetExpansions();
    auto [it, inserted] = m_sections.emplace(std::string(upperName), nullptr);
    if (inserted)
        it->second = std::make_unique<kxINISection>();
    return it->second.get();
}

void kxINI::ParseText(std::string_view text, bool keepOrder)
{
    ForgetExpansions();
    kxINISection* current = nullptr;
    std::string upper;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = CleanLine(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty())
            continue;
        if (line[0] != '[')
        {
            if (current)
                current->AddLine(line); // lines before the first head belong nowhere
            continue;
        }
        size_t close = line.find(']');
        std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        upper = kxIniUpper(name);
        auto it = m_sections.find(std::string_view(upper));
        if (it != m_sections.end())
        {
            std::string written(name);
            kxERROR(kxERR_FAILED, "kxINI::StoreSectionsAndKeys () : Section [%s] already exist in %s", written.c_str(),
                    m_fileName.GetText());
            current = it->second.get(); // the keys that follow join the first section of that name
        }
        else
            current = AddSectionEntry(upper);
        if (keepOrder)
            m_order.push_back(kxString(upper.c_str()));
    }
    if (keepOrder)
        m_keepOrder = true;
}

void kxINI::StoreSectionsAndKeys(const kxVString& lines, bool keepOrder)
{
    std::string text;
    for (const kxString& line : lines)
    {
        text.append(line.GetText(), static_cast<size_t>(line.GetLength()));
        text += '\n';
    }
    ParseText(std::string_view(text), keepOrder);
}

bool kxINI::BuildHeritage()
{
    kxString self;
    kxNormalizePath(self, m_fileName);
    std::vector<std::string> chain{std::string(View(self))};
    return BuildHeritage(1, chain);
}

bool kxINI::BuildHeritage(int32_t depth, std::vector<std::string>& chain)
{
    ForgetExpansions(); // the parents change
    const kxINISection* include = FindSection("#INCLUDE");
    const kxINISection* defaults = FindSection("#DEFAULT");
    bool ok = true;
    for (int32_t i = 0; i < 256; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "FILE%d", i);
        const char* text = include ? include->Find(key) : nullptr;
        if (!text && defaults)
            text = defaults->Find(key);
        if (!text)
            break; // numbering is contiguous from 0

        kxString keyText = text;
        kxString directory, path;
        kxGetDirectory(directory, m_fileName);
        kxNormalizeDirectory(directory);
        kxNormalizeSeparators(keyText);
        path = directory;
        path.Append(keyText);
        kxCanonicalizePath(path);

        auto parent = std::make_unique<kxINI>();
        parent->m_heir = this;
        parent->m_fileName = path;
        kxString normalised;
        kxNormalizePath(normalised, path);
        std::string id(View(normalised));
        // A parent named by data is relative to its file and stays below the data root.
        bool refused = false;
        if (plIsAbsolutePath(text))
        {
            kxERROR(kxERR_FILE, "Absolute path refused: <%s>", text);
            refused = true;
        }
        else
            refused = !kxCheckDataPath(path, true);
        bool cycle = false;
        for (const std::string& c : chain)
            cycle = cycle || c == id;
        if (cycle || depth >= MAX_HERITAGE_DEPTH)
        {
            kxERROR(kxERR_FAILED, "kxINI::BuildHeritage () : (%s) include cycle or nesting too deep at %s",
                    m_fileName.GetText(), text);
            refused = true;
        }
        kxString parentText;
        if (!refused && ReadText(path, parentText))
        {
            parent->ParseText(View(parentText), m_keepOrder);
            parent->m_loaded = true;
            if (parent->HasIncludeSection())
            {
                chain.push_back(id);
                if (!parent->BuildHeritage(depth + 1, chain))
                    parent->m_loaded = false;
                chain.pop_back();
            }
        }
        if (!parent->m_loaded)
        {
            kxERROR(kxERR_FAILED, "kxINI::BuildHeritage () : (%s) Initialization failed in heritage when loading file %s",
                    m_fileName.GetText(), text);
            ok = false;
        }
        m_parents.push_back(std::move(parent));
    }
    return ok;
}

kxINISection* kxINI::EditSection(const char* name)
{
    ForgetExpansions();
    if (!name)
        return nullptr;
    const kxIniUpperName upper(name);
    auto it = m_sections.find(upper.View());
    return it == m_sections.end() ? nullptr : it->second.get();
}

const kxINISection* kxINI::FindSection(const char* name) const
{
    if (!name)
        return nullptr;
    const kxIniUpperName upper(name);
    auto it = m_sections.find(upper.View());
    return it == m_sections.end() ? nullptr : it->second.get();
}

const char* kxINI::FindRaw(const char* section, const char* key) const
{
    const kxINISection* s = FindSection(section);
    return (s && key) ? s->Find(key) : nullptr;
}

bool kxINI::FindKey(const char* section, const char* key, kxString& out) const
{
    const char* v = FindRaw(section, key);
    if (!v)
        return false;
    out = v;
    return true;
}

bool kxINI::IsDirectiveSection(const char* name) const
{
    return name && name[0] == '#' && HasSection(name);
}

void kxINI::ForgetExpansions()
{
    for (kxINI* file = this; file; file = file->m_heir)
    {
        file->m_expanded.clear();
        file->m_defines.clear();
    }
}

bool kxINI::DefineText(std::string_view name, std::string& out)
{
    bool remember = !m_notFound;
    if (remember)
    {
        auto known = m_defines.find(name);
        if (known != m_defines.end())
        {
            const DefineMemo& memo = known->second;
            out.assign(memo.text);
            if (memo.source == DefineSource::Default)
                Expand(out); // as the lookup expands a "#DEFAULT" text
            return memo.source != DefineSource::Nowhere;
        }
    }
    // The name as a terminated text: at the outermost level a text of its own, in an expansion the
    // name's text of its level.
    std::string own;
    std::string& n = s_expandDepth == 0 ? own : CurrentLevel().name;
    n.assign(name);
    const char* key = n.c_str();
    // Where the lookup will find it (the same steps as Lookup, without expanding anything).
    DefineSource source = DefineSource::Nowhere;
    const char* text = FindRaw("#DEFINE", key);
    if (text)
        source = DefineSource::Define;
    else if (const kxINISection* defaults = FindSection("#DEFAULT"); defaults && (text = defaults->Find(key)))
        source = DefineSource::Default;
    else if (HasIncludeSection())
        for (auto& parent : m_parents)
            if (InHeritage(parent.get(), "#DEFINE", key, 0))
            {
                remember = false;
                break;
            }
    if (remember && m_defines.size() >= kMaxRememberedDefines)
        m_defines.clear();
    if (remember)
        m_defines.emplace(std::string(name), DefineMemo{source, text ? std::string(text) : std::string()});
    return Lookup("#DEFINE", key, nullptr, out);
}

void kxINI::Expand(std::string& text)
{
    if (text.find('#') == std::string::npos)
        return;
    // Only an expansion that starts a lookup has a fixed outcome: one nested in another shares what
    // is left of its budget.
    const bool remember = s_expandDepth == 0 && !m_notFound;
    if (!remember)
    {
        ExpandText(text);
        return;
    }
    auto known = m_expanded.find(text);
    if (known != m_expanded.end())
    {
        text = known->second;
        return;
    }
    std::string input = text;
    ExpandText(text);
    if (m_expanded.size() >= kMaxRememberedExpansions)
        m_expanded.clear();
    m_expanded.emplace(std::move(input), text);
}

void kxINI::ExpandText(std::string& result)
{
    if (s_expandDepth == 0)
        s_expandBudget = kExpandBudget;
    if (s_expandBudget <= 0)
        return;
    const bool outermost = s_expandDepth == 0;
    ++s_expandDepth;
    --s_expandBudget;
    ExpandLevel& level = CurrentLevel();
    std::string& value = level.value;
    std::string& text = outermost ? level.work : result;
    if (outermost)
        text.assign(result);
    size_t pos = text.find('#');
    while (pos != std::string::npos)
    {
        size_t end = text.find_first_of(" \t", pos + 1); // the name runs to the next blank
        if (end == std::string::npos)
            end = text.size();
        const std::string_view name(text.data() + pos + 1, end - pos - 1);
        // An unknown name takes the define "ValueNotFound" when there is one; otherwise, and once
        // the budget or the length limit is reached, the reference stays as written.
        bool replace = !name.empty() && s_expandBudget > 0 && text.size() < kMaxExpandedLength &&
                       (DefineText(name, value) || (name != "ValueNotFound" && DefineText("ValueNotFound", value)));
        if (!replace)
        {
            pos = text.find('#', end);
            continue;
        }
        --s_expandBudget;
        // A text that grows large grows once to what a level may reach, instead of doubling at every
        // reference: a long chain of defines would otherwise reallocate every level's text again and
        // again.
        const size_t grown = text.size() - (end - pos) + value.size();
        if (grown > text.capacity() && grown > kLargeText)
            text.reserve(std::max(grown, 2 * kMaxExpandedLength));
        text.replace(pos, end - pos, value);
        pos = text.find('#', pos); // references inside the inserted text are expanded too
    }
    if (outermost)
        result.assign(text);
    if (--s_expandDepth == 0)
        TrimLevels();
}

bool kxINI::GetValue(const char* section, const char* key, const char* defaultText)
{
    if (const char* v = FindRaw(section, key))
    {
        m_lastValue = v;
        return true;
    }
    // The text is built in a buffer the thread reuses, unless a not-found callback asks for a value
    // while the buffer is in use.
    static thread_local std::string s_text;
    static thread_local bool s_textInUse = false;
    std::string own;
    const bool outer = !s_textInUse;
    std::string& text = outer ? s_text : own;
    s_textInUse = true;
    const bool found = LookupBeyondSection(section, key, defaultText, text);
    m_lastValue = text.c_str();
    if (outer)
    {
        s_textInUse = false;
        if (s_text.capacity() > kKeptShallowBytes)
            std::string().swap(s_text); // a huge value is not kept
    }
    return found;
}

bool kxINI::Lookup(const char* section, const char* key, const char* defaultText, std::string& out)
{
    if (const char* v = FindRaw(section, key))
    {
        out.assign(v);
        return true;
    }
    return LookupBeyondSection(section, key, defaultText, out);
}

bool kxINI::LookupBeyondSection(const char* section, const char* key, const char* defaultText, std::string& out)
{
    if (key)
    {
        if (const kxINISection* defaults = FindSection("#DEFAULT"))
        {
            if (const char* v = defaults->Find(key))
            {
                out.assign(v);
                Expand(out);
                return true;
            }
        }
        if (HasIncludeSection())
        {
            for (auto& parent : m_parents)
            {
                if (FindValueInParents(parent.get(), section, key, 0, out))
                {
                    Expand(out); // the text the parent found, expanded again in this file
                    return true;
                }
            }
        }
    }
    out.assign(defaultText ? defaultText : "");
    Expand(out);
    if (m_notFound)
    {
        m_lastValue = out.c_str(); // what the callback may read
        m_notFound(this, section, key);
    }
    return false;
}

bool kxINI::InHeritage(const kxINI* parent, const char* section, const char* key, int32_t depth)
{
    if (depth > MAX_HERITAGE_DEPTH)
        return false;
    const kxINISection* defaults = parent->FindSection("#DEFAULT");
    if (parent->FindRaw(section, key) || (defaults && defaults->Find(key)))
        return true;
    for (auto& grand : parent->m_parents)
        if (InHeritage(grand.get(), section, key, depth + 1))
            return true;
    return false;
}

bool kxINI::FindValueInParents(kxINI* parent, const char* section, const char* key, int32_t depth,
                               std::string& out)
{
    if (depth > MAX_HERITAGE_DEPTH)
        return false;
    const kxINISection* defaults = parent->FindSection("#DEFAULT");
    if (parent->FindRaw(section, key) || (defaults && defaults->Find(key)))
    {
        parent->Lookup(section, key, "NULL", out);
        parent->m_lastValue = out.c_str(); // left in the parent, as its own lookup leaves it
        return true;
    }
    for (auto& grand : parent->m_parents)
    {
        if (FindValueInParents(grand.get(), section, key, depth + 1, out))
        {
            parent->m_lastValue = out.c_str(); // carried up to the parent the caller asked
            return true;
        }
    }
    return false;
}

bool kxINI::GetBool(const char* section, const char* key, bool defaultValue)
{
    if (!GetValue(section, key, nullptr))
        return defaultValue;
    return (ParseInt32(m_lastValue.GetText()) & 1) != 0;
}

int32_t kxINI::GetInt(const char* section, const char* key, int32_t defaultValue)
{
    if (!GetValue(section, key, nullptr))
        return defaultValue;
    return ParseInt32(m_lastValue.GetText());
}

float kxINI::GetFloat(const char* section, const char* key, float defaultValue)
{
    if (!GetValue(section, key, nullptr))
        return defaultValue;
    return ParseFloat(m_lastValue.GetText());
}

int32_t kxINI::GetIntList(const char* section, const char* key, std::vector<int32_t>& out)
{
    out.clear();
    if (GetValue(section, key, "NULL"))
        ForEachWord(View(m_lastValue), [&](std::string_view w) { out.push_back(ParseInt32(w)); });
    return static_cast<int32_t>(out.size());
}

int32_t kxINI::GetFloatList(const char* section, const char* key, std::vector<float>& out)
{
    out.clear();
    if (GetValue(section, key, "NULL"))
        ForEachWord(View(m_lastValue), [&](std::string_view w) { out.push_back(ParseFloat(WordText(w))); });
    return static_cast<int32_t>(out.size());
}

int32_t kxINI::GetStringList(const char* section, const char* key, kxVString& out)
{
    // The list's texts are assigned over the ones it already holds (a list read again and again keeps
    // its buffers), then the rest is dropped.
    size_t count = 0;
    if (GetValue(section, key, "NULL"))
        ForEachWord(View(m_lastValue), [&](std::string_view w) { SetWord(out, count++, w); });
    out.resize(count);
    return static_cast<int32_t>(out.size());
}

kxINIValueType kxINI::GetType(const char* section, const char* key)
{
    std::string typeKey = std::string(key ? key : "") + "#TYPE";
    GetValue(section, typeKey.c_str(), "");
    std::string_view w = FirstWord(View(m_lastValue));
    if (EqualNoCase(w, "INT"))
        return kxINI_TYPE_INT;
    if (EqualNoCase(w, "FLOAT"))
        return kxINI_TYPE_FLOAT;
    if (EqualNoCase(w, "ENUM"))
        return kxINI_TYPE_ENUM;
    if (EqualNoCase(w, "FILE"))
        return kxINI_TYPE_FILE;
    if (EqualNoCase(w, "SCRIPT"))
        return kxINI_TYPE_SCRIPT;
    return kxINI_TYPE_NONE;
}

bool kxINI::GetEnumNames(kxVString& out)
{
    if (!EqualNoCase(FirstWord(View(m_lastValue)), "ENUM"))
        return false;
    size_t count = 0;
    bool first = true;
    ForEachWord(View(m_lastValue), [&](std::string_view w) {
        if (!first)
            SetWord(out, count++, w);
        first = false;
    });
    out.resize(count);
    return true;
}

int32_t kxINI::GetEnumIndex(const kxString& name, int32_t defaultValue)
{
    if (!EqualNoCase(FirstWord(View(m_lastValue)), "ENUM"))
        return defaultValue;
    int32_t index = -1, found = defaultValue;
    ForEachWord(View(m_lastValue), [&](std::string_view w) {
        if (index >= 0 && found == defaultValue && EqualNoCase(w, View(name)))
            found = index;
        ++index;
    });
    return found;
}

bool kxINI::FindValue(const char* section, const char* key)
{
    const char* v = FindRaw(section, key);
    if (!v && key)
        if (const kxINISection* defaults = FindSection("#DEFAULT"))
            v = defaults->Find(key);
    if (!v)
        return false;
    m_lastValue = v;
    return true;
}

bool kxINI::FindValueInHeritage(const char* section, const char* key)
{
    return FindValueInHeritage(section, key, 0);
}

bool kxINI::FindValueInHeritage(const char* section, const char* key, int32_t depth)
{
    if (FindValue(section, key))
        return true;
    if (depth > MAX_HERITAGE_DEPTH || !HasIncludeSection())
        return false;
    for (auto& parent : m_parents)
        if (parent->FindValueInHeritage(section, key, depth + 1))
            return true;
    return false;
}

const kxString& kxINI::GetSectionName(int32_t i) const
{
    static const kxString empty;
    return (i >= 0 && i < static_cast<int32_t>(m_order.size())) ? m_order[static_cast<size_t>(i)] : empty;
}

kxINI* kxINI::GetParent(int32_t i) const
{
    return (i >= 0 && i < static_cast<int32_t>(m_parents.size())) ? m_parents[static_cast<size_t>(i)].get() : nullptr;
}
