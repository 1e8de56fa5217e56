#pragma once
// A text property bound to a kxString member of its owner (type code 8). The block carries the text
// in the string stream form (u32 length + 1, the text and its zero); the text form is the text itself.
// Two values are equal when their texts are equal without regard to case. Setting an empty text over
// an empty text without observers does nothing.
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbStringProperty : public wbBasicProperty<kxString>
{
public:
    wbStringProperty(kxString* member, const char* name, const char* group, const char* description,
                     uint8_t flags);

    [[nodiscard]] bool Serialize(kxStreamIO* io, int32_t context) override; // string stream form
    bool ReadWriteINI(kxINI* ini, bool write) override;       // the key's text, as is
    bool CopyFrom(const wpProperty* other) override;          // type code 8 only; observed set
    void ToString(kxString* out) const override;              // the text
    bool FromString(const kxString* text) override;           // the whole text; true
    uint32_t GetSerializedSize() const override;              // 14 + length
    wpProperty* Clone() override;                             // bound to the same member

protected:
    bool IsEqualValue(const kxString& value) const override; // without regard to case

private:
    void SetText(const kxString& text); // the observed set, skipping empty over empty without observers
};
