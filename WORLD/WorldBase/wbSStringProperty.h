#pragma once
// A text property that owns its kxString (type code 10): the generic property of the texts read from
// class files and of the settings registry. Nothing of it calls observers: text, INI reads and copies
// assign the text directly. Its block is the string stream form; two values are equal when their
// texts are equal without regard to case.
#include "WORLD/WorldBase/wpProperty.h"

class wbSStringProperty : public wpProperty
{
public:
    // A null initial text gives the empty text.
    wbSStringProperty(const char* initialText, const char* name, const char* group, const char* description,
                      uint8_t flags);

    bool IsSameProperty(const wpProperty* other) const override; // identity and texts equal ignoring case
    [[nodiscard]] bool Serialize(kxStreamIO* io, int32_t context) override;    // string stream form, framed
    bool ReadWriteINI(kxINI* ini, bool write) override;          // the key's text, as is
    bool CopyFrom(const wpProperty* other) override;             // type code 10 only
    void ToString(kxString* out) const override;                 // the text
    bool FromString(const kxString* text) override;              // the whole text; true
    bool QueryProperty(wpProperty** out) override;               // itself; true
    uint32_t GetSerializedSize() const override;                 // 14 + length
    wpProperty* Clone() override;                                // a new property with a copy of the text

    void SetString(const char* text); // null empties the text
    kxString* GetValuePtr() { return &m_value; }
    const kxString* GetValuePtr() const { return &m_value; }
    const char* GetText() const { return m_value.GetText(); } // never null

private:
    kxString m_value;
};
