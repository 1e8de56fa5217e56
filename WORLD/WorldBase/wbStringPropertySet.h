#pragma once
// A registry of named texts: the application's global settings (language, volumes, graphic effects,
// network defaults...), each held by an owned-text property (wbSStringProperty, group empty,
// wpFLAG_SAVED) in registration order, read back as text, bool, float or integer. Names are compared without
// regard to case; texts are kept as given. Lookups are linear scans (a few dozen names).
// Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class wbSStringProperty;

class wbStringPropertySet
{
public:
    wbStringPropertySet();
    ~wbStringPropertySet(); // deletes every entry
    wbStringPropertySet(const wbStringPropertySet&) = delete;
    wbStringPropertySet& operator=(const wbStringPropertySet&) = delete;

    // Appends a setting holding defaultText. A name registered already is reported
    // ("StringProperty '%s' already registered", channel -1) and false, the registry unchanged.
    bool Register(const char* name, const char* defaultText);
    // The setting takes the text (null empties it); an unknown name is reported ("Unknown
    // StringProperty '%s'", channel -1) and nothing changes.
    void Set(const char* name, const char* text);
    const char* GetString(const char* name) const; // null for an unknown name
    // False for an unknown name, for the text "0" and for "false" in any case; true otherwise (the
    // empty text included).
    bool GetBool(const char* name) const;
    float GetFloat(const char* name) const; // atof; 0 for an unknown name
    int32_t GetInt(const char* name) const; // atoi; 0 for an unknown name
    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }

private:
    wbSStringProperty* Find(const char* name) const; // the first entry of that name, or null

    kxVector<wbSStringProperty*> m_entries;
};
