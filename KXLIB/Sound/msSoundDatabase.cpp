#include "KXLIB/Sound/msSoundDatabase.h"

namespace
{
std::string Upper(const char* text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}
} // namespace

bool msSoundDatabase::FindElement(const char* label) const
{
    return label && *label && m_labels.count(Upper(label)) != 0;
}

void msSoundDatabase::AddElement(const char* label)
{
    if (label && *label)
        m_labels.insert(Upper(label));
}
