#pragma once
// A signed 8-bit integer property (type code 5). Text form "%d"; INI read through the key's text
// (atoi, truncated to the width), written as the text form.
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbS8Property : public wbBasicProperty<int8_t>
{
public:
    wbS8Property(int8_t* member, const char* name, const char* group, const char* description, uint8_t flags);

    bool ReadWriteINI(kxINI* ini, bool write) override;
    void ToString(kxString* out) const override;      // "%d" of the value (-128 to 127)
    bool FromString(const kxString* text) override;   // atoi of the text, its low 8 bits kept; true
    wpProperty* Clone() override;                     // bound to the same value
};

using wbS8PropertyDyn = wbPropertyDyn<wbS8Property>; // self-storing form, zero at creation
