/*
 * Looks up typed values in the current mission settings on each call, with nothing cached, and
 * holds the one fire sound scale shared by the whole module.
 */
#include "SOUND/SoundWorld/snwSoundSettings.h"

#include "SIMU/SimuBase/sbMissionSettings.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldEntity/weConfig.h"

namespace
{
// Null when there are no settings, no property set or no such key. A dynamic_cast of null is null,
// so the readers treat all these cases like a wrong type.
wpProperty* Find(const char* group, const char* key)
{
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    weConfig* config = settings ? settings->GetPropertySet() : nullptr;
    return config ? config->GetProperty(group, key) : nullptr;
}
} // namespace

float snwMissionFloat(const char* group, const char* key, float fallback)
{
    auto* p = dynamic_cast<wbF32Property*>(Find(group, key));
    return p ? p->GetValue() : fallback;
}

uint32_t snwMissionU32(const char* group, const char* key, uint32_t fallback)
{
    auto* p = dynamic_cast<wbU32Property*>(Find(group, key));
    return p ? p->GetValue() : fallback;
}

bool snwMissionBool(const char* group, const char* key)
{
    // Accepts two types: a U32 of 3 reads true and 0 reads false.
    wpProperty* p = Find(group, key);
    if (auto* b = dynamic_cast<wbBoolProperty*>(p))
        return b->GetValue();
    if (auto* u = dynamic_cast<wbU32Property*>(p))
        return u->GetValue() != 0;
    return false;
}

snwFireSoundScale& snwGetFireSoundScale()
{
    static snwFireSoundScale scale;
    return scale;
}
