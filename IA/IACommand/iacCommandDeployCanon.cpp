/*
 * Switches a unit's water canon between deployed and folded. Create reads the mode and finds the
 * canon; Start compares the wanted state with the present one and only then queues the animation
 * and the canon task, so the decision rests on the canon's state at the start, not at creation.
 */
#include "IA/IACommand/iacCommandDeployCanon.h"

#include "IA/IACommand/iacTaskDeployCanon.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuBase/sbHooks.h"

void iacCommandDeployCanon::Fail()
{
    SetError(ERROR_FAILED, nullptr);
    iacCommand::Stop();
}

void iacCommandDeployCanon::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    args.ReadInt(m_mode);
    ReadFeedback(args);
    m_canon = iacTaskDeployCanon::s_FindCanon(m_actorUID);
    if (args.HasFailed() || !m_canon)
        return Fail();
    SetFlags(sbTASK_UNINTERRUPTIBLE);
}

void iacCommandDeployCanon::Start()
{
    if (!m_canon)
        return Fail();
    const bool deployed = m_canon->IsDeployed();
    // Any mode other than 0 or 1 acts as a toggle: with mode 2 and a deployed canon, wanted is
    // false and the canon is folded.
    const bool wanted = m_mode == MODE_DEPLOY ? true : m_mode == MODE_FOLD ? false : !deployed;
    if (wanted == deployed)
    {
        sbTask::Start(); // running, so that the stop below ends a run and its callback is called
        iacCommand::Stop();
        return;
    }
    if (wanted && !m_canon->IsSupplied())
    {
        if (IsPlayerFeedback())
            sbHookUnitFeedback(FEEDBACK_CANNOT_DEPLOY_CANON);
        return Fail();
    }
    if (!AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, wanted ? "DEPLOY" : "UNMOUNT", 1, 1)) ||
        !AddTask("TskDeployCanon", sbArgList::Make(m_actorUID, wanted ? 1 : 0, 1)))
        return; // AddTask failed the command
    iacCommand::Start();
}
