#pragma once
// A colour property (type code 12): an mgColor, bytes B, G, R, A in memory and in the block. Text
// form "R,G,B,A" with each byte as "%u". Reading a colour: blanks are skipped before each number, a
// number is an optional '-' and digits (its low byte is kept), exactly one character of any kind
// separates R, G and B; after B a ',' introduces A, otherwise A is 255. A byte without a number keeps
// its value.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbRGBAProperty : public wbBasicProperty<mgColor>
{
public:
    wbRGBAProperty(mgColor* member, const char* name, const char* group, const char* description,
                   uint8_t flags);

    // INI: the bytes scanned straight into the value (no observers); true when the key exists.
    bool ReadWriteINI(kxINI* ini, bool write) override;
    void ToString(kxString* out) const override; // "255,128,0,255"
    // False, unchanged, when B has no number, or a ',' after B is followed by no number.
    bool FromString(const kxString* text) override;
    wpProperty* Clone() override; // bound to the same value

    // Scans the colour form into color. b: whether B had a number; a: false when a ',' after B was
    // followed by no number.
    static void Parse(const char* text, mgColor& color, bool& b, bool& a);
};

using wbRGBAPropertyDyn = wbPropertyDyn<wbRGBAProperty>; // self-storing form, all bytes 0 at creation
