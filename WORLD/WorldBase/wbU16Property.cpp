/*
 * Supplies uint16_t and its type code to the shared text-integer class, so the text "-1" is stored
 * as 65535.
 */
#include "WORLD/WorldBase/wbU16Property.h"

wbU16Property::wbU16Property(uint16_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags)
    : wbTextIntProperty(member, name, group, description, flags, wpPROPERTY_U16)
{
}

wpProperty* wbU16Property::Clone()
{
    return CloneAs<wbU16Property>();
}
