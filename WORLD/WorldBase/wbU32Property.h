#pragma once
// An unsigned 32-bit integer property (type code 0). Text form "%d": values of 2^31 and more print
// negative ("-1294967296" for 3000000000); atoi of the text keeps all 32 bits ("-1" gives 4294967295).
// INI read through the key's text, written as the text form.
#include "WORLD/WorldBase/wbTextIntProperty.h"

class wbU32Property : public wbTextIntProperty<uint32_t>
{
public:
    wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                  uint8_t flags);

    wpProperty* Clone() override; // bound to the same value

protected:
    // For the enumeration, which is an unsigned 32-bit index with its own code.
    wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                  uint8_t flags, uint8_t code);
};

using wbU32PropertyDyn = wbPropertyDyn<wbU32Property>; // self-storing form, zero at creation
