/*
 * One native that switches a named particle effect on or off: it resolves the entity, walks it or
 * its group members, finds the effect by name in the particles component and sets its active flag.
 */
#include "APPLI/AppliScript/ascDisplayScriptAPI.h"

#include "APPLI/AppliScript/ascGameAccess.h"
#include "APPLI/AppliScript/ascGroupWalk.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "KXLIB/script/mscWrapValue.h"
#include "WORLD/WorldEntity/weComponentType.h"

namespace
{
void PartEnable(void** top)
{
    aenEntity* entity = ascGame::Entity(mscArg<int32_t>(top, -2));
    if (!entity)
    {
        ascReportNative("DSP_PartEnable: Invalid entity");
        return;
    }
    const kxString& name = mscArg<kxString>(top, -3);
    // Any value but 0 starts the effect.
    const bool enable = mscArg<int32_t>(top, -4) != 0;
    ascGame::ForEachInGroups(entity, [&](aenEntity* member) {
        auto* particles = dynamic_cast<diCoParticles*>(member->GetComponent(weCOMP_DI_PARTICLES));
        if (!particles)
        {
            ascReportNative("DSP_PartEnable: No particles component");
            // Leaves the lambda for this member alone, so the walk goes on to the next one.
            return;
        }
        // Looked up anew in each member, since every member has its own effects.
        diParticles* effect = particles->FindEffect(name.GetText());
        if (!effect)
        {
            ascReportNative("DSP_PartEnable: Particle not found");
            return;
        }
        effect->SetActive(enable);
    });
}
} // namespace

void ascDisplayScriptAPI::RegisterNatives()
{
    DeclareNative("DSP_PartEnable", "s32", {"s32", "kxString", "s32"}, &PartEnable);
}
