#pragma once
// A signed 8-bit integer property (type code 5). Text form "%d"; INI read through the key's text
// (atoi, truncated to the width), written as the text form.
#include "WORLD/WorldBase/wbTextIntProperty.h"

class wbS8Property : public wbTextIntProperty<int8_t>
{
public:
    wbS8Property(int8_t* member, const char* name, const char* group, const char* description, uint8_t flags);

    wpProperty* Clone() override; // bound to the same value
};

using wbS8PropertyDyn = wbPropertyDyn<wbS8Property>; // self-storing form, zero at creation
