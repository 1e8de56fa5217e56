/*
 * Registers an item's flags and its reserve in a property set, and moves the same data through a
 * stream. Both methods run the base class first and then handle the members of this class.
 * Serialize brackets its block with tags and picks the fields by the version stored in the block,
 * so data of older versions can still be read.
 */
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"

void sacItemCapacitiesSet::Declare(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    sacCapacitiesSet::Declare(entity, props, typeId);
    // Tested only after the base call, which is handed props; without a property set neither the
    // flags nor the reserve are declared.
    if (!m_props)
        return;
    const char* G = "CAPACITIES_ACTIONS";
    m_props->DeclareBool(G, "CouldBeCarry", &couldBeCarry, 0, "Could be carried or not");
    m_props->DeclareBool(G, "CouldBeBreak", &couldBeBreak, 0, "Could be braked or not");
    m_props->DeclareBool(G, "CouldBeUse", &couldBeUse, 0x10, "Could be used or not");
    m_props->DeclareBool(G, "CouldBeHeal", &couldBeHeal, 0, "Could be healed or not");
    m_props->DeclareBool(G, "CouldBeRescue", &couldBeRescue, 0, "Could be rescued or not");
    m_props->DeclareBool(G, "CouldBeClimb", &couldBeClimb, 0, "Could be climbed or not");
    m_props->DeclareBool(G, "CouldBeLadder", &couldBeLadder, 0, "Could be used as ladder target by aerial or not");
    m_props->DeclareBool(G, "CouldBeRepair", &couldBeRepair, 0, "Could be repaired or not");
    m_props->DeclareBool(G, "CouldBeExtricate", &couldBeExtricate, 0, "Could be extricated or not");
    m_props->DeclareBool(G, "CouldBeDemolish", &couldBeDemolish, 0, "Could be demolished or not");
    m_props->DeclareBool(G, "CouldBeDetoxify", &couldBeDetoxify, 0, "Could be detoxified or not");
    reserve.Declare(m_props, entity ? entity->GetType() : 0);
}

bool sacItemCapacitiesSet::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    // The base class gets the caller's version, while the fields below depend on the block's own
    // stored one.
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !sacCapacitiesSet::Serialize(stream, version))
        return false;
    // Table order is stream order, newest first, so re-sorting it would misread saved data. With
    // stored 3, heal and rescue are moved, then reserve, use, carry and break; with stored 0, only
    // the last two. Skipped flags keep their value.
    const struct
    {
        bool* flag;
        uint8_t since;
    } flags[] = {{&couldBeDetoxify, 9}, {&couldBeDemolish, 8}, {&couldBeExtricate, 7}, {&couldBeRepair, 6},
                 {&couldBeLadder, 5},   {&couldBeClimb, 4},    {&couldBeHeal, 3},      {&couldBeRescue, 3}};
    for (const auto& f : flags)
        if (stored >= f.since && !stream.MoveBool(*f.flag))
            return false;
    if (stored >= 2 && !reserve.Serialize(stream))
        return false;
    if (stored >= 1 && !stream.MoveBool(couldBeUse))
        return false;
    if (!stream.MoveBool(couldBeCarry) || !stream.MoveBool(couldBeBreak))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
