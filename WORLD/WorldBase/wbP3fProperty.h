#pragma once
// A point property of three floats (type code 11), stored x, y, z (12 bytes). Text form: each
// component as "%g", separated by ','. Reading a point: blanks are skipped before each number, a
// number is an optional '-', digits, and an optional '.' with digits (no exponent), and exactly one
// character of any kind separates two numbers. A component without a number keeps its value.
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbP3fProperty : public wbBasicProperty<mmPnt3<float>>
{
public:
    wbP3fProperty(mmPnt3<float>* member, const char* name, const char* group, const char* description,
                  uint8_t flags);

    // INI: x, y and z scanned straight into the value (no observers); true when the key exists.
    bool ReadWriteINI(kxINI* ini, bool write) override;
    void ToString(kxString* out) const override;    // "%g,%g,%g"
    bool FromString(const kxString* text) override; // false, unchanged, when z has no number
    wpProperty* Clone() override;                   // bound to the same value

    // Scans the point form into point, leaving the components without a number; whether z had one.
    static bool Parse(const char* text, mmPnt3<float>& point);

protected:
    bool IsEqualValue(const mmPnt3<float>& value) const override; // the three components equal
};

using wbP3fPropertyDyn = wbPropertyDyn<wbP3fProperty>; // self-storing form, the origin at creation
