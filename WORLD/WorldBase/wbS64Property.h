#pragma once
// A signed 64-bit integer property (type code 2). Its text and INI forms carry all 64 bits: "%lld"
// out, a 64-bit atoi in (wrapping like the 32-bit one, so "-1" sets every bit).
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbS64Property : public wbBasicProperty<int64_t>
{
public:
    wbS64Property(int64_t* member, const char* name, const char* group, const char* description,
                  uint8_t flags);

    bool ReadWriteINI(kxINI* ini, bool write) override; // the key's text through the 64-bit atoi
    void ToString(kxString* out) const override;        // "%lld"
    bool FromString(const kxString* text) override;     // 64-bit atoi; true
    wpProperty* Clone() override;                       // bound to the same value
};

using wbS64PropertyDyn = wbPropertyDyn<wbS64Property>; // self-storing form, zero at creation
