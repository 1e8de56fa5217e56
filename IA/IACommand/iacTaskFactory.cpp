/*
 * Builds tasks from their script names. Register enters every name of the table in the
 * simulation's task factory with the same callback and this object as user pointer. When a name is
 * asked for, s_Create finds its place in the table, NewTask makes the object of that index, and
 * the task reads its own arguments. The context kept by Register is handed to each task, and the
 * destructor uses it to withdraw the callbacks, so it must outlive this factory.
 */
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
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "SIMU/SimuBase/sbTaskFactory.h"

// The position of a name is its index in NewTask, so the two must change together: inserting a
// name in the middle would give every later name the wrong class. A new one goes at the end, with
// NAME_COUNT raised and a case added; "TskEscapeVehicle", the last, is 32.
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
// A new object of the class, owned (on the AI's heap through its class).
template <class T>
kxOwner<iacTask> Make()
{
    return kxOwner<iacTask>(new T);
}

// The task class of a registered name; empty for the names whose class is not part of the game yet.
kxOwner<iacTask> NewTask(uint32_t index)
{
    // The cases stand in groups, not in numeric order; only the number ties a case to its name.
    // "TskBreak" is the seventh name and so case 6.
    switch (index)
    {
    case 0: return Make<iacTaskRotateToEntity>();
    case 1: return Make<iacTaskRotate>();
    case 2: return Make<iacTaskPlayAnim>();
    case 3: return Make<iacTaskPlayAnimFile>();
    case 4: return Make<iacTaskSwitchState>();
    case 5: return Make<iacTaskWaiting>();
    case 7: return Make<iacTaskMoveToPosition>();
    case 8: return Make<iacTaskMoveToHotPoint>();
    case 9: return Make<iacTaskMoveToDummy>();
    case 15: return Make<iacTaskClimb>();
    case 17: return Make<iacTaskTeleport>();
    case 19: return Make<iacTaskResetSkin>();
    case 20: return Make<iacTaskTransfoAtFrame>();
    case 25: return Make<iacTaskSound>();
    case 29: return Make<iacTaskGrapplin>();
    case 30: return Make<iacTaskHide>();
    case 32: return Make<iacTaskEscapeVehicle>();
    // Effect, ladder and sprinkler tasks.
    case 6: return Make<iacTaskBreak>();
    case 10: return Make<iacTaskPropertyEffect>();
    case 11: return Make<iacTaskFireIntensityEffect>();
    case 12: return Make<iacTaskCondition>();
    case 13: return Make<iacTaskDestroy>();
    case 14: return Make<iacTaskRotateSprinkler>();
    case 16: return Make<iacTaskDeployLadder>();
    case 18: return Make<iacTaskLockAerial>();
    case 21: return Make<iacTaskElectrocut>();
    case 23: return Make<iacTaskRepair>();
    case 24: return Make<iacTaskSave>();
    case 28: return Make<iacTaskChangeFireAgent>();
    case 31: return Make<iacTaskSetCarry>();
    case 22: return Make<iacTaskCallTeleportScript>();
    case 26: return Make<iacTaskDeployCanon>();
    case 27: return Make<iacTaskDeployWaterWall>();
    // An index without a case gives an empty owner, which s_Create passes on as an empty task.
    default: return nullptr;
    }
}
} // namespace

iacTaskFactory::~iacTaskFactory()
{
    // The callbacks hold this object as their user pointer; left registered, they would reach a
    // destroyed factory.
    if (m_context && m_context->tasks)
        m_context->tasks->Unregister(this);
}

void iacTaskFactory::Register(const iacTaskCreationContext* context)
{
    // Stored before the test because s_Create reads it back through the user pointer for each task
    // it makes.
    m_context = context;
    if (!context || !context->tasks)
        return;
    // One entry per name, all sharing s_Create, which is told by its name argument which task is
    // wanted.
    for (const char* name : s_names)
        context->tasks->Register(sbTaskCallback{kxString(name), &s_Create, this});
}

sbTaskOwner iacTaskFactory::s_Create(const char* name, void* user, const sbArgList& args)
{
    if (!name)
        return nullptr;
    const kxString wanted(name);
    for (uint32_t i = 0; i < NAME_COUNT; ++i)
    {
        // Whole names are compared without regard to case: "tskrotate" finds "TskRotate" at index
        // 1 and does not match "TskRotateToEntity" at index 0.
        if (!wanted.EqualsNoCase(s_names[i]))
            continue;
        kxOwner<iacTask> task = NewTask(i);
        if (task)
        {
            // The new reader belongs to this task alone; Create must take the arguments in the
            // order that the task's header lists.
            sbArgList::Reader reader(args);
            // A Create that fails sets the error on the task and the task is still returned, so
            // the caller has to look at its error state. Without a user pointer the task gets a
            // null context.
            task->Create(user ? static_cast<iacTaskFactory*>(user)->m_context : nullptr, reader);
        }
        // Ownership changes from one owner type to the other here; without release both would
        // delete the same task.
        return sbTaskOwner(task.release()); // handed on to the caller
    }
    return nullptr;
}
