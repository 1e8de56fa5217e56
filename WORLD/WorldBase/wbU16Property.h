#pragma once
// An unsigned 16-bit integer property (type code 3). Text form "%d"; INI read through the key's text
// (atoi, truncated to the width), written as the text form.
#include "WORLD/WorldBase/wbTextIntProperty.h"

class wbU16Property : public wbTextIntProperty<uint16_t>
{
public:
    wbU16Property(uint16_t* member, const char* name, const char* group, const char* description,
                  uint8_t flags);

    wpProperty* Clone() override; // bound to the same value
};

using wbU16PropertyDyn = wbPropertyDyn<wbU16Property>; // self-storing form, zero at creation
