#pragma once
// A signed 64-bit integer property (type code 2). Its text and INI forms carry all 64 bits: "%lld"
// out, a 64-bit atoi in (wrapping like the 32-bit one, so "-1" sets every bit). A text form of the low
// 32 bits only ("%d", atoi sign-extended) would change any value beyond them on its way through a
// class file, an INI write and read, a script or a copy between sets of other types: the value would
// not survive its own text. Values within 32 bits read and print as that form did.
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
