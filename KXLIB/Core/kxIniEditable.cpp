/*
 * Holds an INI file that can be changed after loading: parsed sections for lookups, and beside
 * them the raw lines with records of added keys and changed values. The typed setters skip a value
 * that already reads the same and pass the rest as text to SetValue, which changes the section's
 * own key or goes through AddKey. Load discards earlier lines and records, so edits belong after
 * it.
 */
#include "KXLIB/Core/kxIniEditable.h"

#include <cfloat>
#include <clocale>
#include <cstdio>
#include <locale.h>

namespace
{
kxString HeadText(const kxString& section)
{
    kxString upper = section;
    upper.MakeUpper();
    kxString head;
    head.Format("[%s]", upper.GetText());
    return head;
}

// "%g" in the "C" locale, whatever the process's locale.
kxString FormatFloat(float f)
{
    // Values are parsed in the "C" locale, so 0.5 must not be written as "0,5". uselocale switches
    // only the calling thread, and the previous locale is put back below.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = uselocale(c);
    char text[64];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(f));
    uselocale(previous);
    return kxString(text);
}
} // namespace

kxIniEditable::kxIniEditable()
    : m_editKeepOrder(false)
{
}

kxIniEditable::~kxIniEditable() = default;

bool kxIniEditable::Load(const kxString& name, bool keepOrder)
{
    // The copy is needed because name may refer to the stored file name, which Clear empties.
    kxString keep = name;
    Clear();
    m_lines.clear();
    m_addedKeys.clear();
    m_changedValues.clear();
    m_fileName = keep;
    m_editKeepOrder = keepOrder;
    kxString text;
    if (!ReadText(keep, text))
        return m_loaded;
    std::string_view all(text.GetText(), static_cast<size_t>(text.GetLength()));
    size_t pos = 0;
    // Lines are kept raw, before parsing cleans them: "a\n\nb\n" gives a, an empty line and b,
    // with nothing after the last break.
    while (pos < all.size())
    {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        std::string line(all.substr(pos, end - pos));
        m_lines.push_back(kxString(line.c_str()));
        pos = end + 1;
    }
    ParseText(text, keepOrder);
    if (HasIncludeSection())
        BuildHeritage(); // a parent that fails is reported there; this file stays loaded
    m_loaded = true;
    return true;
}

bool kxIniEditable::SetValue(const kxString& section, const kxString& key, const kxString& value)
{
    // The comparison reaches "#DEFAULT" and the parents too: where "On" is inherited, setting "on"
    // stores nothing and returns false.
    if (GetValue(section.GetText(), key.GetText(), nullptr) && GetLastValue().EqualsNoCase(value.GetText()))
        return false;
    kxString upperSection = section, upperKey = key;
    upperSection.MakeUpper();
    upperKey.MakeUpper();
    if (!FindSection(upperSection.GetText()))
        AddSection(section);
    kxINISection* s = EditSection(upperSection.GetText());
    // A key found only in "#DEFAULT" or a parent is absent here, so AddKey gives this section its
    // own, which later lookups find first.
    if (s && s->Find(upperKey.GetText()))
    {
        m_changedValues.push_back({HeadText(section), upperKey, value});
        s->SetValue(std::string_view(upperKey.GetText(), static_cast<size_t>(upperKey.GetLength())),
                    std::string_view(value.GetText(), static_cast<size_t>(value.GetLength())));
    }
    else
        AddKey(section, upperKey, value);
    return true;
}

bool kxIniEditable::SetBool(const kxString& section, const kxString& key, bool value)
{
    // With the opposite value as default, a missing key always differs and is written.
    if (GetBool(section.GetText(), key.GetText(), !value) == value)
        return false;
    kxString text;
    text.Format("%d", value ? 1 : 0);
    return SetValue(section, key, text);
}

bool kxIniEditable::SetInt(const kxString& section, const kxString& key, int32_t value)
{
    if (GetInt(section.GetText(), key.GetText(), 0x7FFFFFFF) == value)
        return false;
    kxString text;
    text.Format("%d", value);
    return SetValue(section, key, text);
}

bool kxIniEditable::SetFloat(const kxString& section, const kxString& key, float value)
{
    if (GetFloat(section.GetText(), key.GetText(), FLT_MAX) == value)
        return false;
    // Six significant digits remain: 0.1234567 becomes "0.123457". Setting it again passes the
    // numeric test above but stops in SetValue, where the texts match.
    return SetValue(section, key, FormatFloat(value));
}

bool kxIniEditable::SetString(const kxString& section, const kxString& key, const char* value)
{
    return SetValue(section, key, kxString(value ? value : ""));
}

void kxIniEditable::AddSection(const kxString& name)
{
    kxString upper = name;
    upper.MakeUpper();
    if (FindSection(upper.GetText()))
        return;
    AddSectionEntry(std::string_view(upper.GetText(), static_cast<size_t>(upper.GetLength())));
    if (m_editKeepOrder)
        m_order.push_back(upper);
    kxString head;
    head.Format("[%s]", name.GetText());
    m_lines.push_back(kxString(""));
    m_lines.push_back(head);
}

void kxIniEditable::AddKey(const kxString& section, const kxString& key, const kxString& value)
{
    std::string line = std::string(key.GetText()) + " = " + value.GetText();
    kxString upper = section;
    upper.MakeUpper();
    kxINISection* s = EditSection(upper.GetText());
    if (!s)
    {
        AddSection(section);
        s = EditSection(upper.GetText());
    }
    // AddLine trims and unquotes, so a value given in quotes loses them in the table while the
    // record below keeps them.
    if (s)
        s->AddLine(std::string_view(line));
    kxString upperKey = key;
    upperKey.MakeUpper();
    m_addedKeys.push_back({HeadText(section), upperKey, value});
}
