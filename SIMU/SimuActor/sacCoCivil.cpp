/*
 * Puts a civilian in the shocked state at construction and wraps its vital state, together with
 * the simulation actor's record, in a tagged block that is read in the order it is written.
 */
#include "SIMU/SimuActor/sacCoCivil.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldBase/wbTag.h"

sacCoCivil::sacCoCivil()
{
    SetVitalState(sacVITAL_SHOCKED);
}

void sacCoCivil::Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active)
{
    sacCoSimuActor::Setup(entity, props, typeId, active);
    // An entity without an animation player is still set up; it just preloads nothing.
    if (sanCoAnimPlayer* player = AnimPlayer())
        for (const char* tag : {"WAIT1", "WAIT2", "WAIT3", "WALK", "RUN", "FAINT", "WAITSHOCKED"})
            player->PreloadTag(tag);
}

bool sacCoCivil::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = CIVIL_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, CIVIL_VERSION, &stored) ||
        !sacCoSimuActor::Serialize(stream, version))
        return false;
    // The state passes through a local copy, so a read applies it with SetVitalState and a write
    // leaves the actor untouched.
    uint32_t state = static_cast<uint32_t>(GetVitalState());
    if (!stream.Move(state))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
        SetVitalState(static_cast<int32_t>(state));
    return wbSerializeTag(stream, wbTAG_END);
}

bool sacCoCivil::IsEmbarked() const
{
    const sacUnitCapacitiesSet* set = CapacitySet();
    return set && set->embarked;
}
