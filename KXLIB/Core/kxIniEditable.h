#pragma once
// An INI file that can be changed in memory: it keeps the text lines it loaded, adds sections and
// keys, changes values, and records every change (the lines and the records carry what a writer
// would need; nothing writes the file back). Every kxINI lookup sees the edits. One thread at a time.
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxVector.h"

class kxIniEditable : public kxINI
{
public:
    struct SectionKeyAndValue
    {
        kxString section; // the head text "[NAME]", upper-cased
        kxString key;     // upper-cased
        kxString value;   // the new value
    };

    kxIniEditable();
    ~kxIniEditable() override;

    // Reads the file as kxINI::Load does and keeps its lines; parents are loaded when the file has
    // an "#INCLUDE" section, but a parent that fails does not fail this load. False when the file
    // cannot be read.
    bool Load(const kxString& name, bool keepOrder);

    // True when something changed: a value equal (without regard to case) to the current one, from
    // wherever the lookup finds it, changes nothing. A missing section is created; an existing key
    // of the section is changed (a changed-values record), a new one added (an added-keys record).
    bool SetValue(const kxString& section, const kxString& key, const kxString& value);
    bool SetBool(const kxString& section, const kxString& key, bool value);    // "0" or "1"
    bool SetInt(const kxString& section, const kxString& key, int32_t value);  // "%d"
    bool SetFloat(const kxString& section, const kxString& key, float value);  // "%g", "C" locale
    bool SetString(const kxString& section, const kxString& key, const char* value);
    // An empty section, an empty line and its head "[name]" appended to the lines; nothing when it exists.
    void AddSection(const kxString& name);
    // "key = value" parsed into the section (created when needed; the value loses surrounding
    // quotes as any line does), and an added-keys record.
    void AddKey(const kxString& section, const kxString& key, const kxString& value);

    const kxVString& GetLines() const { return m_lines; }
    const kxVector<SectionKeyAndValue>& GetAddedKeys() const { return m_addedKeys; }
    const kxVector<SectionKeyAndValue>& GetChangedValues() const { return m_changedValues; }

private:
    kxVString m_lines;
    kxVector<SectionKeyAndValue> m_addedKeys;
    kxVector<SectionKeyAndValue> m_changedValues;
    bool m_editKeepOrder; // keepOrder of the last Load
};
