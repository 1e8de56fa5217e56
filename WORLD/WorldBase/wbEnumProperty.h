#pragma once
// An enumeration property (type code 14): an unsigned 32-bit index into a list of names that the
// property itself does not hold. The names come from the INI file being read or written: the key is
// accompanied in its section by the key named like it followed by "#TYPE", whose value is "ENUM"
// followed by the names in index order. Text form and block as the unsigned 32-bit property.
#include "WORLD/WorldBase/wbU32Property.h"

class wbEnumProperty : public wbU32Property
{
public:
    wbEnumProperty(uint32_t* member, const char* name, const char* group, const char* description,
                   uint8_t flags);

    // Read (when the key exists): with an ENUM type, the index of the key's text among the names (0
    // when it is not listed), true; without one, false and nothing changes. Write: with an ENUM type
    // and an index below the number of names, the name at that index, true; otherwise nothing is
    // written and false.
    bool ReadWriteINI(kxINI* ini, bool write) override;
    wpProperty* Clone() override; // bound to the same value
};

using wbEnumPropertyDyn = wbPropertyDyn<wbEnumProperty>; // self-storing form, index 0 at creation
