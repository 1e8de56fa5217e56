/*
 * Supplies uint32_t to the shared text-integer class, with either its own type code or one chosen
 * by a derived class.
 */
#include "WORLD/WorldBase/wbU32Property.h"

wbU32Property::wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags)
    : wbTextIntProperty(member, name, group, description, flags, wpPROPERTY_U32)
{
}

// The code is passed on as given, so a derived class keeps its own identity while sharing the
// 32-bit storage.
wbU32Property::wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags, uint8_t code)
    : wbTextIntProperty(member, name, group, description, flags, code)
{
}

wpProperty* wbU32Property::Clone()
{
    return CloneAs<wbU32Property>();
}
