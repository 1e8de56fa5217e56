#pragma once
// "TskMoveToPosition": hands a destination to the actor's navigator and waits for the walk to end.
// Unless the actor is a fire vehicle, a destination that the sector model does not connect with the
// actor's position (or the exit of the door it stands in) fails at once. People reserve their goal
// cell. The task is uninterruptible while the navigator's walk is; a walk that stopped without
// arriving fails the task (error 1); with the player-feedback flag both failures play
// "VOCAL_IMPOSSIBLE_TO_ACCESS" (4) and a start shows the move target. Stopping the task stops the
// navigator.
//
// Arguments: actor UID, x, y, heading (reals), blocking word.
#include "IA/IACommand/iacTask.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>

class iacNavigator;
class iacWaitingSearch;
class sbCoEntityPosition;

class iacTaskMoveToPosition : public iacTask
{
public:
    static constexpr int32_t FEEDBACK_IMPOSSIBLE_TO_ACCESS = 4;

    iacTaskMoveToPosition() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

    const sbSPosition& GetDestination() const { return m_destination; }

protected:
    // Reads actor UID and resolves the actor, its navigator and position; false (error 1 with the
    // text) when one is missing.
    bool ResolveActor(sbArgList::Reader& args, const char* failure);
    // The arguments of a move to a point: actor UID (resolved as above), x, y, heading, blocking word.
    void CreateMove(const iacTaskCreationContext* context, sbArgList::Reader& args, const char* failure);
    // The shared step of the movement tasks: follows the navigator's interruptibility, fails a walk
    // that stopped without arriving (feedback 4 when asked), stops when it ended.
    void ProcessMove(bool feedback);
    // The cells the waiting behaviour's last firing-cell search accepted become the approach points of
    // the actor's path (the goals its vehicle planning looks for around the destination), kept
    // the fire commands' approach distance from them. Nothing without a path component.
    void TakeApproachCells(const iacWaitingSearch& search);

    const iacTaskCreationContext* m_context = nullptr;
    weEntity* m_actor = nullptr;
    uint32_t m_actorUID = 0;
    iacNavigator* m_navigator = nullptr;
    sbCoEntityPosition* m_position = nullptr;
    sbSPosition m_destination;
};
