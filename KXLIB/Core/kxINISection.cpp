/*
 * Parses the lines of one section into a key table and answers lookups in it. AddLine cuts and
 * trims a line and hands the pieces to SetValue, which upper-cases the key. Find converts its name
 * the same way, so both sides meet on one spelling; only the letters a to z change, whatever the
 * locale.
 */
#include "KXLIB/Core/kxINISection.h"

namespace
{
std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

template <class S>
void UpperInto(S& out, std::string_view name)
{
    out.assign(name.data(), name.size());
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}
} // namespace

std::string kxIniUpper(std::string_view name)
{
    std::string out;
    UpperInto(out, name);
    return out;
}

kxIniUpperName::kxIniUpperName(std::string_view name)
{
    // A name of 255 characters still fits the local buffer and one of 256 goes to the heap. No
    // terminator is written, since the view carries the length.
    if (name.size() < sizeof(m_local))
    {
        for (size_t i = 0; i < name.size(); ++i)
            m_local[i] = (name[i] >= 'a' && name[i] <= 'z') ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        m_view = std::string_view(m_local, name.size());
    }
    else
    {
        m_big = kxIniUpper(name);
        m_view = m_big;
    }
}

kxINISection::kxINISection() = default;

kxINISection::~kxINISection() = default;

void kxINISection::AddLine(std::string_view line)
{
    // The first '=' splits the line, so "a = b=c" stores "b=c" under A.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // A lone quote gives an empty value, having no second character to drop.
    if (!value.empty() && value.front() == '"')
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
    SetValue(key, value);
}

const char* kxINISection::Find(std::string_view key) const
{
    const kxIniUpperName upper(key);
    auto it = m_keys.find(upper.View());
    return it == m_keys.end() ? nullptr : it->second.c_str();
}

void kxINISection::SetValue(std::string_view key, std::string_view value)
{
    kxIniText upper;
    UpperInto(upper, key);
    auto it = m_keys.find(std::string_view(upper));
    if (it != m_keys.end())
        it->second.assign(value.data(), value.size());
    else
        m_keys.emplace(std::move(upper), kxIniText(value.data(), value.size()));
}
