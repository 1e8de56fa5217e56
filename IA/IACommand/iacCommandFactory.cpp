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
#include "KXLIB/Core/kxStringBasic.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbMissionSettings.h"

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
// The command class of a registered name; null for the names whose class is not part of the game
// yet.
iacCommand* NewCommand(uint32_t index)
{
    switch (index)
    {
    case 3: return new iacCommandMoveTo;
    case 0: return new iacCommandAttackFire;
    case 6: return new iacCommandForceWatering;
    case 25: return new iacCommandStopWaterTower;
    case 10: return new iacCommandEscape;
    case 16: return new iacCommandEmbark;
    case 17: return new iacCommandDebark;
    case 4: return new iacCommandResupply;
    case 5: return new iacCommandResupplyVehicle;
    case 9: return new iacCommandRescue;
    case 12: return new iacCommandMoveToAmbulance;
    case 7: return new iacCommandHeal;
    case 13: return new iacCommandDrop;
    case 26: return new iacCommandSenseVictim;
    case 1: return new iacCommandUse;
    case 2: return new iacCommandBreak;
    case 19: return new iacCommandRepair;
    case 21: return new iacCommandExtricate;
    case 23: return new iacCommandDemolish;
    case 24: return new iacCommandDetoxify;
    case 18: return new iacCommandTeleport;
    case 11: return new iacCommandStaticLadder;
    case 15: return new iacCommandDeployLadder;
    case 14: return new iacCommandGrapplin;
    case 8: return new iacCommandLadder;
    case 20: return new iacCommandDeployCanon;
    case 22: return new iacCommandDeployWaterWall;
    default: return nullptr;
    }
}
} // namespace

iacCommandFactory::~iacCommandFactory()
{
    if (m_context && m_context->commands)
        m_context->commands->Unregister(this);
}

void iacCommandFactory::Register(const iacTaskCreationContext* context)
{
    m_context = context;
    if (!context || !context->commands)
        return;
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    for (const char* name : s_names)
    {
        context->commands->Register(sbCommandCallback{kxString(name), &s_Create, this});
        if (mission)
            mission->RegisterCommandCallbacks(name);
    }
}

sbCommand* iacCommandFactory::s_Create(const char* name, void* user, const sbArgList& args)
{
    if (!name)
        return nullptr;
    const kxString wanted(name);
    for (uint32_t i = 0; i < NAME_COUNT; ++i)
    {
        if (!wanted.EqualsNoCase(s_names[i]))
            continue;
        iacCommand* command = NewCommand(i);
        if (command)
        {
            sbArgList::Reader reader(args);
            command->Create(name, user ? static_cast<iacCommandFactory*>(user)->m_context : nullptr, reader);
        }
        return command;
    }
    return nullptr;
}
