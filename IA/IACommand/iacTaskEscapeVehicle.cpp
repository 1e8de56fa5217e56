/*
 * Reuses the position move with its own Start: the approach cells come from the actor's waiting
 * search, and Process leaves the watching of the walk to ProcessMove.
 */
#include "IA/IACommand/iacTaskEscapeVehicle.h"

#include "IA/IACommand/iacNavigator.h"
#include "IA/IACommand/iacWaitingSearch.h"

void iacTaskEscapeVehicle::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    CreateMove(context, args, "iacTaskEscapeVehicle::Create - failed");
}

void iacTaskEscapeVehicle::Start()
{
    iacTask::Start();
    const iacActorBehaviors* actor = iacActorBehaviors::s_Of(m_actor);
    const iacWaitingSearch* waiting = actor ? actor->FindWaitingSearch() : nullptr;
    if (!waiting)
    {
        SetError(ERROR_FAILED, "iacTaskEscapeVehicle::Start - failed : Behavior waiting not found");
        Stop();
        return;
    }
    // The cells are handed over before GoTo so that they are in place when the move is ordered.
    TakeApproachCells(*waiting);
    m_navigator->GoTo(m_destination, false);
}

void iacTaskEscapeVehicle::Process(const cglSFrameInfo* /*step*/)
{
    if (IsRunning())
        ProcessMove(false);
}
