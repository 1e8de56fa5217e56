/*
 * Supplies uint8_t and its type code to the shared text-integer class, so the text "300" is stored
 * as 44.
 */
#include "WORLD/WorldBase/wbU8Property.h"

wbU8Property::wbU8Property(uint8_t* member, const char* name, const char* group, const char* description,
                           uint8_t flags)
    : wbTextIntProperty(member, name, group, description, flags, wpPROPERTY_U8)
{
}

wpProperty* wbU8Property::Clone()
{
    return CloneAs<wbU8Property>();
}
