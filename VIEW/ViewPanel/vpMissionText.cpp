/*
 * Each step of the lookup hands null on to the next, so nothing is dereferenced when a link is
 * missing, and only the three string types are converted: a property of another type gives empty
 * text.
 */
#include "VIEW/ViewPanel/vpMissionText.h"

#include "SIMU/SimuBase/sbMissionSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weConfig.h"

kxString vpMissionString(const char* group, const char* key)
{
    kxString text;
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const wpPropertySet* config = settings ? settings->GetPropertySet() : nullptr;
    const wpProperty* property = config ? config->GetProperty(group, key) : nullptr;
    const uint8_t type = property ? property->GetTypeCode() : 0;
    if (type == wpPROPERTY_STRING || type == wpPROPERTY_CSTRING || type == wpPROPERTY_SSTRING)
        property->ToString(&text);
    return text;
}
