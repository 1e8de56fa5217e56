#pragma once
// "TskMoveToDummy": brings a unit to a named dummy of another entity (the place where it uses, heals,
// lifts, carries, resupplies or boards it). Among the target's dummies of that name, those the actor
// can reach (connected sectors, ground within 200 cm of the dummy's height) are candidates; the
// nearest by path length is chosen, or the nearest free one. For shared use the whole target entity
// is locked first; the chosen dummy is reserved for the actor, and the navigator walks there (a
// fireman reserving his goal cell when the command asks). With exclusive use and every candidate
// held, the actor waits: it queues on every candidate and walks to the first one released. A walk
// that ends elsewhere selects again. All failures are error 1, with "VOCAL_CANNOT_ACCESS_VEHICLE"
// (21) for a fire-vehicle target or "VOCAL_IMPOSSIBLE_TO_ACCESS" (4) otherwise when asked.
//
// Stopping the task leaves the locks with the actor (the commands release them with ReleaseLocks
// when they end); deleting it releases them, so no lock outlives its task.
//
// Arguments: actor UID, target UID, dummy name (string), reserve (int), exclusive (int), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>

class iacNavigator;
class sbCoCommunEntity;
class sbCoEntityPosition;
class sbDummy;

class iacTaskMoveToDummy : public iacTask
{
public:
    iacTaskMoveToDummy() = default;
    ~iacTaskMoveToDummy() override;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

    sbDummy* GetDummy() const { return m_selected; }
    // Releases the entity lock (when taken) and the dummy held for the actor.
    void ReleaseLocks();
    bool IsWaiting() const { return m_waiting; }

private:
    void Fail(const char* text);
    void SelectDummy();
    void GoToDummy(sbDummy* dummy);
    bool LockDummy(sbDummy* dummy);
    // Leaves the waiting: the task's entry and the actor's call in every queue it joined (a call left
    // behind would be handed the next release of that dummy, and the actors queued after it none).
    void StopWaiting();
    // A dummy released while actors wait for it: the waiting task of that actor walks to it.
    static void s_OnDummyFreed(sbDummy* dummy, int32_t actorUID);

    const iacTaskCreationContext* m_context = nullptr;
    weEntity* m_actor = nullptr;
    uint32_t m_actorUID = 0;
    uint32_t m_targetUID = 0;
    iacNavigator* m_navigator = nullptr;
    sbCoEntityPosition* m_position = nullptr;
    sbCoEntityPosition* m_targetPosition = nullptr;
    sbCoCommunEntity* m_commun = nullptr;
    kxString m_name;
    bool m_reserve = false;
    bool m_exclusive = false;
    bool m_targetIsVehicle = false;
    sbDummy* m_selected = nullptr;
    bool m_entityLocked = false;
    bool m_dummyLocked = false;
    int32_t m_lockedIndex = 0; // the dummy held for the actor
    bool m_waiting = false;
    kxVector<int32_t> m_waitingOn; // indices of the dummies in whose queues the actor waits
    sbSPosition m_destination;
};
