/*
 * Registers the AI's command names with the shared command factory and builds the matching object
 * when one is asked for. Register hands over one callback entry per name, with s_Create as the
 * function and this object as user data; s_Create finds the name's index, NewCommand picks the
 * class by it, and the new command's own Create reads the arguments. The context is kept as a bare
 * pointer and passed on to the commands, so it must outlive this object, whose destructor still
 * uses it.
 */
#include "IA/IACommand/iacCommandFactory.h"

#include "IA/IACommand/iacCommand.h"
#include "IA/IACommand/iacCommandMoveTo.h"
#include "IA/IACommand/iacCommandAttackFire.h"
#include "IA/IACommand/iacCommandForceWatering.h"
#include "IA/IACommand/iacCommandStopWaterTower.h"
#include "IA/IACommand/iacCommandEscape.h"
#include "IA/IACommand/iacCommandEmbark.h"
#include "IA/IACommand/iacCommandDebark.h"
#include "IA/IACommand/iacCommandResupply.h"
#include "IA/IACommand/iacCommandResupplyVehicle.h"
#include "IA/IACommand/iacCommandRescue.h"
#include "IA/IACommand/iacCommandMoveToAmbulance.h"
#include "IA/IACommand/iacCommandHeal.h"
#include "IA/IACommand/iacCommandDrop.h"
#include "IA/IACommand/iacCommandSenseVictim.h"
#include "IA/IACommand/iacCommandUse.h"
#include "IA/IACommand/iacCommandBreak.h"
#include "IA/IACommand/iacCommandRepair.h"
#include "IA/IACommand/iacCommandExtricate.h"
#include "IA/IACommand/iacCommandDemolish.h"
#include "IA/IACommand/iacCommandDetoxify.h"
#include "IA/IACommand/iacCommandTeleport.h"
#include "IA/IACommand/iacCommandStaticLadder.h"
#include "IA/IACommand/iacCommandDeployLadder.h"
#include "IA/IACommand/iacCommandGrapplin.h"
#include "IA/IACommand/iacCommandLadder.h"
#include "IA/IACommand/iacCommandDeployCanon.h"
#include "IA/IACommand/iacCommandDeployWaterWall.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbMissionSettings.h"

// A name's position is its index in NewCommand's switch, so the two must change together:
// "CmdMoveTo" is the fourth name, index 3, and case 3 makes an iacCommandMoveTo. A name added at
// the end leaves the present cases valid; one inserted earlier shifts those after it. A NAME_COUNT
// above the number of names would leave null pointers at the end.
const char* const iacCommandFactory::s_names[NAME_COUNT] = {
    "CmdAttackFire", "CmdUse",        "CmdBreak",           "CmdMoveTo",       "CmdResupply",
    "CmdResupplyVehicle", "CmdForceWatering", "CmdHeal",    "CmdLadder",       "CmdRescue",
    "CmdEscape",     "CmdStaticLadder", "CmdMoveToAmbulance", "CmdDrop",       "CmdGrapplin",
    "CmdDeployLadder", "CmdEmbark",   "CmdDebark",          "CmdTeleport",     "CmdRepair",
    "CmdDeployCanon", "CmdExtricate", "CmdDeployWaterWall", "CmdDemolish",     "CmdDetoxify",
    "CmdStopWaterTower", "CmdSenseVictim",
};

namespace
{
// A new object of the class, owned (on the AI's heap through its class).
template <class T>
kxOwner<iacCommand> Make()
{
    return kxOwner<iacCommand>(new T);
}

// The command class of a registered name; empty for the names whose class is not part of the game yet.
kxOwner<iacCommand> NewCommand(uint32_t index)
{
    // The cases stand in no numeric order; only the numbers count. An index without a case gives
    // an empty owner, which s_Create hands on as a null command.
    switch (index)
    {
    case 3: return Make<iacCommandMoveTo>();
    case 0: return Make<iacCommandAttackFire>();
    case 6: return Make<iacCommandForceWatering>();
    case 25: return Make<iacCommandStopWaterTower>();
    case 10: return Make<iacCommandEscape>();
    case 16: return Make<iacCommandEmbark>();
    case 17: return Make<iacCommandDebark>();
    case 4: return Make<iacCommandResupply>();
    case 5: return Make<iacCommandResupplyVehicle>();
    case 9: return Make<iacCommandRescue>();
    case 12: return Make<iacCommandMoveToAmbulance>();
    case 7: return Make<iacCommandHeal>();
    case 13: return Make<iacCommandDrop>();
    case 26: return Make<iacCommandSenseVictim>();
    case 1: return Make<iacCommandUse>();
    case 2: return Make<iacCommandBreak>();
    case 19: return Make<iacCommandRepair>();
    case 21: return Make<iacCommandExtricate>();
    case 23: return Make<iacCommandDemolish>();
    case 24: return Make<iacCommandDetoxify>();
    case 18: return Make<iacCommandTeleport>();
    case 11: return Make<iacCommandStaticLadder>();
    case 15: return Make<iacCommandDeployLadder>();
    case 14: return Make<iacCommandGrapplin>();
    case 8: return Make<iacCommandLadder>();
    case 20: return Make<iacCommandDeployCanon>();
    case 22: return Make<iacCommandDeployWaterWall>();
    default: return nullptr;
    }
}
} // namespace

iacCommandFactory::~iacCommandFactory()
{
    // The registered entries hold this object as their user pointer, so they have to be withdrawn
    // before it goes; a later call of s_Create would otherwise read a destroyed object.
    if (m_context && m_context->commands)
        m_context->commands->Unregister(this);
}

void iacCommandFactory::Register(const iacTaskCreationContext* context)
{
    // Stored before the test, so the context is remembered even when it has no command factory and
    // nothing gets registered.
    m_context = context;
    if (!context || !context->commands)
        return;
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    for (const char* name : s_names)
    {
        context->commands->Register(sbCommandCallback{kxString(name), &s_Create, this});
        // The mission settings are optional: without an instance the names are still registered
        // with the command factory.
        if (mission)
            mission->RegisterCommandCallbacks(name);
    }
}

sbCommandOwner iacCommandFactory::s_Create(const char* name, void* user, const sbArgList& args)
{
    if (!name)
        return nullptr;
    const kxString wanted(name);
    for (uint32_t i = 0; i < NAME_COUNT; ++i)
    {
        // Case is ignored, so "cmdmoveto" also finds index 3. The command's Create still gets the
        // name as the caller wrote it, not the spelling of the table.
        if (!wanted.EqualsNoCase(s_names[i]))
            continue;
        kxOwner<iacCommand> command = NewCommand(i);
        if (command)
        {
            sbArgList::Reader reader(args);
            // A command whose Create fails is returned all the same, with its error set, so the
            // caller has to check GetError as well as null; iacCommandExtricate does both with its
            // break command.
            command->Create(name, user ? static_cast<iacCommandFactory*>(user)->m_context : nullptr, reader);
        }
        return sbCommandOwner(command.release()); // handed on to the caller
    }
    return nullptr;
}
