#pragma once
// A bool property (type code 7), one byte 0 or 1. Text form "%d" of 0 or 1; any non-zero integer
// reads as true (so "true" reads as false). INI: read with kxINI::GetBool (bit 0 of the integer);
// written only when the file's value differs.
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbBoolProperty : public wbBasicProperty<bool>
{
public:
    wbBoolProperty(bool* member, const char* name, const char* group, const char* description, uint8_t flags);

    // One byte; a stored byte other than 0 reads as true (a bool holds only 0 or 1).
    [[nodiscard]] bool Serialize(kxStreamIO* io, int32_t context) override;
    bool ReadWriteINI(kxINI* ini, bool write) override;
    void ToString(kxString* out) const override;    // "0" or "1"
    bool FromString(const kxString* text) override; // atoi != 0; true
    wpProperty* Clone() override;                   // bound to the same value
};

using wbBoolPropertyDyn = wbPropertyDyn<wbBoolProperty>; // self-storing form, false at creation
