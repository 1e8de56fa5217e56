#pragma once
// An unsigned 8-bit integer property (type code 4). Text form "%d"; INI read through the key's text
// (atoi, truncated to the width), written as the text form.
#include "WORLD/WorldBase/wbTextIntProperty.h"

class wbU8Property : public wbTextIntProperty<uint8_t>
{
public:
    wbU8Property(uint8_t* member, const char* name, const char* group, const char* description,
                 uint8_t flags);

    wpProperty* Clone() override; // bound to the same value
};

using wbU8PropertyDyn = wbPropertyDyn<wbU8Property>; // self-storing form, zero at creation
