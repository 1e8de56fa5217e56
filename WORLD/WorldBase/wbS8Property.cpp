/*
 * Supplies int8_t and its type code to the shared text-integer class, so the text "200" is stored
 * as -56.
 */
#include "WORLD/WorldBase/wbS8Property.h"

wbS8Property::wbS8Property(int8_t* member, const char* name, const char* group, const char* description,
                           uint8_t flags)
    : wbTextIntProperty(member, name, group, description, flags, wpPROPERTY_S8)
{
}

wpProperty* wbS8Property::Clone()
{
    return CloneAs<wbS8Property>();
}
