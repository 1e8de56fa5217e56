#pragma once
// A float property (type code 6). Its text form has two decimals ("%.2f": 0.126 gives "0.13"), while
// INI files receive "%g" (0.126 is written 0.126), so that a value written to a file reads back the
// same. INI: read with kxINI::GetFloat; written only when the file's value (the largest float when
// missing) differs.
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbF32Property : public wbBasicProperty<float>
{
public:
    wbF32Property(float* member, const char* name, const char* group, const char* description, uint8_t flags);

    bool ReadWriteINI(kxINI* ini, bool write) override;
    void ToString(kxString* out) const override;    // "%.2f"
    bool FromString(const kxString* text) override; // atof; true
    wpProperty* Clone() override;                   // bound to the same value
};

using wbF32PropertyDyn = wbPropertyDyn<wbF32Property>; // self-storing form, zero at creation
