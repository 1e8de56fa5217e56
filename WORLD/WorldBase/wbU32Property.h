#pragma once
// An unsigned 32-bit integer property (type code 0). Text form "%d"; INI read through the key's text
// (atoi, truncated to the width), written as the text form.
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbU32Property : public wbBasicProperty<uint32_t>
{
public:
    wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                  uint8_t flags);

    bool ReadWriteINI(kxINI* ini, bool write) override;
    // "%d" of the value: values of 2^31 and more print negative ("-1294967296" for 3000000000).
    void ToString(kxString* out) const override;
    // atoi of the text, all 32 bits kept ("-1" gives 4294967295); true.
    bool FromString(const kxString* text) override;
    wpProperty* Clone() override; // bound to the same value

protected:
    // For the enumeration, which is an unsigned 32-bit index with its own code.
    wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                  uint8_t flags, uint8_t code);
};

using wbU32PropertyDyn = wbPropertyDyn<wbU32Property>; // self-storing form, zero at creation
