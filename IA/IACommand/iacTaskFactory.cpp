#include "IA/IACommand/iacTaskFactory.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacTaskClimb.h"
#include "IA/IACommand/iacTaskEscapeVehicle.h"
#include "IA/IACommand/iacTaskGrapplin.h"
#include "IA/IACommand/iacTaskHide.h"
#include "IA/IACommand/iacTaskMoveToDummy.h"
#include "IA/IACommand/iacTaskMoveToHotPoint.h"
#include "IA/IACommand/iacTaskMoveToPosition.h"
#include "IA/IACommand/iacTaskRotate.h"
#include "IA/IACommand/iacTaskRotateToEntity.h"
#include "IA/IACommand/iacTaskTeleport.h"
#include "IA/IACommand/iacTaskPlayAnimFile.h"
#include "IA/IACommand/iacTaskResetSkin.h"
#include "IA/IACommand/iacTaskSound.h"
#include "IA/IACommand/iacTaskSwitchState.h"
#include "IA/IACommand/iacTaskTransfoAtFrame.h"
#include "IA/IACommand/iacTaskWaiting.h"
#include "IA/IACommand/iacTaskBreak.h"
#include "IA/IACommand/iacTaskChangeFireAgent.h"
#include "IA/IACommand/iacTaskCondition.h"
#include "IA/IACommand/iacTaskDeployLadder.h"
#include "IA/IACommand/iacTaskDestroy.h"
#include "IA/IACommand/iacTaskElectrocut.h"
#include "IA/IACommand/iacTaskFireIntensityEffect.h"
#include "IA/IACommand/iacTaskLockAerial.h"
#include "IA/IACommand/iacTaskPropertyEffect.h"
#include "IA/IACommand/iacTaskRepair.h"
#include "IA/IACommand/iacTaskRotateSprinkler.h"
#include "IA/IACommand/iacTaskSave.h"
#include "IA/IACommand/iacTaskSetCarry.h"
#include "IA/IACommand/iacTaskCallTeleportScript.h"
#include "IA/IACommand/iacTaskDeployCanon.h"
#include "IA/IACommand/iacTaskDeployWaterWall.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "SIMU/SimuBase/sbTaskFactory.h"

const char* const iacTaskFactory::s_names[NAME_COUNT] = {
    "TskRotateToEntity", "TskRotate",          "TskPlayAnim",         "TskPlayAnimFile",   "TskSwitchState",
    "TskWaiting",        "TskBreak",           "TskMoveToPosition",   "TskMoveToHotPoint", "TskMoveToDummy",
    "TskPropertyEffect", "TskFireIntensityEffect", "TskCondition",    "TskDestroy",        "TskRotateSprinkler",
    "TskClimb",          "TskDeployLadder",    "TskTeleport",         "TskLockAerial",     "TskResetSkin",
    "TskTransfoAtFrame", "TskElectrocut",      "TskCallTeleportScript", "TskRepair",       "TskSave",
    "TskSound",          "TskDeployCanon",     "TskDeployWaterWall",  "TskChangeFireAgent", "TskGrapplin",
    "TskHide",           "TskSetCarry",        "TskEscapeVehicle",
};

namespace
{
// The task class of a registered name; null for the names whose class is not part of the game yet.
iacTask* NewTask(uint32_t index)
{
    switch (index)
    {
    case 0: return new iacTaskRotateToEntity;
    case 1: return new iacTaskRotate;
    case 2: return new iacTaskPlayAnim;
    case 3: return new iacTaskPlayAnimFile;
    case 4: return new iacTaskSwitchState;
    case 5: return new iacTaskWaiting;
    case 7: return new iacTaskMoveToPosition;
    case 8: return new iacTaskMoveToHotPoint;
    case 9: return new iacTaskMoveToDummy;
    case 15: return new iacTaskClimb;
    case 17: return new iacTaskTeleport;
    case 19: return new iacTaskResetSkin;
    case 20: return new iacTaskTransfoAtFrame;
    case 25: return new iacTaskSound;
    case 29: return new iacTaskGrapplin;
    case 30: return new iacTaskHide;
    case 32: return new iacTaskEscapeVehicle;
    // Effect, ladder and sprinkler tasks.
    case 6: return new iacTaskBreak;
    case 10: return new iacTaskPropertyEffect;
    case 11: return new iacTaskFireIntensityEffect;
    case 12: return new iacTaskCondition;
    case 13: return new iacTaskDestroy;
    case 14: return new iacTaskRotateSprinkler;
    case 16: return new iacTaskDeployLadder;
    case 18: return new iacTaskLockAerial;
    case 21: return new iacTaskElectrocut;
    case 23: return new iacTaskRepair;
    case 24: return new iacTaskSave;
    case 28: return new iacTaskChangeFireAgent;
    case 31: return new iacTaskSetCarry;
    case 22: return new iacTaskCallTeleportScript;
    case 26: return new iacTaskDeployCanon;
    case 27: return new iacTaskDeployWaterWall;
    default: return nullptr;
    }
}
} // namespace

iacTaskFactory::~iacTaskFactory()
{
    if (m_context && m_context->tasks)
        m_context->tasks->Unregister(this);
}

void iacTaskFactory::Register(const iacTaskCreationContext* context)
{
    m_context = context;
    if (!context || !context->tasks)
        return;
    for (const char* name : s_names)
        context->tasks->Register(sbTaskCallback{kxString(name), &s_Create, this});
}

sbTask* iacTaskFactory::s_Create(const char* name, void* user, const sbArgList& args)
{
    if (!name)
        return nullptr;
    const kxString wanted(name);
    for (uint32_t i = 0; i < NAME_COUNT; ++i)
    {
        if (!wanted.EqualsNoCase(s_names[i]))
            continue;
        iacTask* task = NewTask(i);
        if (task)
        {
            sbArgList::Reader reader(args);
            task->Create(user ? static_cast<iacTaskFactory*>(user)->m_context : nullptr, reader);
        }
        return task;
    }
    return nullptr;
}
