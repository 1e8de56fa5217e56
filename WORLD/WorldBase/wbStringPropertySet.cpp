/*
 * Keeps named settings as owned text entries and converts them on request. Register creates an
 * entry, Set changes one that exists, and the getters use the same lookup; the bool, float and
 * integer readers build on GetString and parse the text anew at each call. A name must therefore
 * be registered before it is set.
 */
#include "WORLD/WorldBase/wbStringPropertySet.h"

#include "KXLIB/Core/kxError.h"
#include "WORLD/WorldBase/wbPropertyText.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wpStringPool.h"

#include <cstring>

wbStringPropertySet::wbStringPropertySet() = default;

wbStringPropertySet::~wbStringPropertySet()
{
    for (wbSStringProperty* entry : m_entries)
        delete entry;
}

wbSStringProperty* wbStringPropertySet::Find(const char* name) const
{
    for (wbSStringProperty* entry : m_entries)
        if (wpCompareNoCase(entry->GetName(), name) == 0)
            return entry;
    return nullptr;
}

bool wbStringPropertySet::Register(const char* name, const char* defaultText)
{
    // Searched before anything is allocated, so names stay unique ignoring case: after "Volume",
    // "VOLUME" is refused and the first entry stands.
    if (Find(name))
    {
        kxERROR(kxERR_FAILED, "StringProperty '%s' already registered", name ? name : "");
        return false;
    }
    wbSStringProperty* entry = new wbSStringProperty(defaultText, name, "", "", wpFLAG_SAVED);
    if (!entry)
        return false;
    m_entries.push_back(entry);
    return true;
}

void wbStringPropertySet::Set(const char* name, const char* text)
{
    wbSStringProperty* entry = Find(name);
    if (!entry)
    {
        kxERROR(kxERR_FAILED, "Unknown StringProperty '%s'", name ? name : "");
        return;
    }
    entry->SetString(text);
}

const char* wbStringPropertySet::GetString(const char* name) const
{
    const wbSStringProperty* entry = Find(name);
    return entry ? entry->GetText() : nullptr;
}

bool wbStringPropertySet::GetBool(const char* name) const
{
    const char* text = GetString(name);
    if (!text)
        return false;
    // "0" must match exactly, so "00" and "0.0" are true, while "FALSE" is false.
    return std::strcmp(text, "0") != 0 && wpCompareNoCase(text, "false") != 0;
}

float wbStringPropertySet::GetFloat(const char* name) const
{
    const char* text = GetString(name);
    return text ? wbParseFloat(text) : 0.0f;
}

int32_t wbStringPropertySet::GetInt(const char* name) const
{
    const char* text = GetString(name);
    return text ? wbParseInt(text) : 0;
}
