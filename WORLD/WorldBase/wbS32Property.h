#pragma once
// A signed 32-bit integer property (type code 1). Text form "%d". INI: read with kxINI::GetInt;
// written only when the file's value (2147483647 when missing) differs.
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbS32Property : public wbBasicProperty<int32_t>
{
public:
    wbS32Property(int32_t* member, const char* name, const char* group, const char* description,
                  uint8_t flags);

    bool ReadWriteINI(kxINI* ini, bool write) override;
    void ToString(kxString* out) const override;    // "%d"
    bool FromString(const kxString* text) override; // atoi; true
    wpProperty* Clone() override;                   // bound to the same value
};

using wbS32PropertyDyn = wbPropertyDyn<wbS32Property>; // self-storing form, zero at creation
