/*
 * Ties the action flags and action codes of a unit to named properties and moves the flags through
 * a stream. Declare hands the addresses of the members to the property set. Serialize uses the
 * same calls for both directions and leaves out the nine action codes, which are not part of the
 * record.
 */
#include "SIMU/SimuActor/sacCapacityActions.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdio>

void sacCapacityActions::Declare(wpPropertySet* set)
{
    props = set;
    if (!set)
        return;
    const char* G = "CAPACITIES_ACTIONS";
    set->DeclareBool(G, "CanMove", &canMove, 0, "Can move or not");
    set->DeclareBool(G, "CanCarry", &canCarry, 0, "Can carry or not");
    set->DeclareBool(G, "CanBreak", &canBreak, 0, "Can break or not");
    set->DeclareBool(G, "CanUse", &canUse, 0, "Can use or not");
    set->DeclareBool(G, "CanGrapplin", &canGrapplin, 0, "Can use grapplin or not");
    set->DeclareBool(G, "CanAttackFire", &canAttackFire, 0, "Can attack fire or not");
    set->DeclareBool(G, "CanResupply", &canResupply, 0, "Can resupply from another unit");
    set->DeclareBool(G, "CanHeal", &canHeal, 0, "Can heal an actor");
    set->DeclareBool(G, "CanRescue", &canRescue, 0, "Can rescue an actor");
    set->DeclareBool(G, "CanLadder", &canLadder, 0, "Can use a lader");
    set->DeclareBool(G, "CouldBeRescue", &couldBeRescue, 0, "Could be rescue or not");
    set->DeclareBool(G, "CouldBeHeal", &couldBeHeal, 0, "Could be Heal or not");
    set->DeclareBool(G, "CanRepair", &canRepair, 0, "Can repair or not");
    set->DeclareBool(G, "CanExtricate", &canExtricate, 0, "Can extricate or not");
    set->DeclareBool(G, "CanDemolish", &canDemolish, 0, "Can demolish or not");
    set->DeclareBool(G, "CanDetoxify", &canDetoxify, 0, "Can detoxify or not");
    set->DeclareBool(G, "CanSenseVictim", &canSenseVictim, 0, "Can sense victim or not");
    for (int i = 0; i < 9; ++i)
    {
        char key[16];
        // Keys count from 1 while the array counts from 0: actions[0] is "Action1" and actions[8]
        // is "Action9".
        std::snprintf(key, sizeof key, "Action%d", i + 1);
        set->DeclareEnum(G, key, &actions[i], 0, "Type of action to show inside action panel");
    }
}

bool sacCapacityActions::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Newest first: a record of version v holds the flags of the versions up to v.
    const struct
    {
        bool* flag;
        uint8_t since;
    } versioned[] = {{&canSenseVictim, 11}, {&canDetoxify, 10}, {&canDemolish, 9}, {&couldBeHeal, 8},
                     {&canExtricate, 7},    {&canRepair, 6},    {&couldBeRescue, 5}, {&canLadder, 4},
                     {&canHeal, 3},         {&canRescue, 3},    {&canResupply, 2}};
    // A version 5 record passes over canSenseVictim down to canRepair, then holds couldBeRescue,
    // canLadder, canHeal, canRescue and canResupply. Flags it lacks keep the values they had. A
    // new flag goes to the front of the table with a raised VERSION.
    for (const auto& v : versioned)
        if (stored >= v.since && !stream.MoveBool(*v.flag))
            return false;
    // This list is the stream order, with canAttackFire last although the class declares it first.
    // Reordering it would swap flags in existing records.
    for (bool* flag : {&canMove, &canCarry, &canBreak, &canUse, &canGrapplin, &canAttackFire})
        if (!stream.MoveBool(*flag))
            return false;
    return wbSerializeTag(stream, wbTAG_END);
}
