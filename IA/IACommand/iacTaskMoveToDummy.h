#pragma once
// "TskMoveToDummy": brings a unit to a named dummy of another entity (the place where it uses, heals,
// lifts, carries, resupplies or boards it) and turns it to the dummy's heading there, so that it
// faces the door it breaks or the man it heals. Among the target's dummies of that name, those the
// actor can reach (connected sectors, ground within 200 cm of the dummy's height) are candidates; a
// door's dummy standing in the door's own opening cell is tested 100 cm out of it, on the side the
// dummy looks from. The nearest by path length is chosen, or the nearest free one.
//
// For shared use the whole target entity is locked first; when another unit holds it, that unit's
// orders are cleared and it is sent a few steps aside ("CmdMoveTo" to a free cell within 4 cells of
// the dummy), so that the last order given wins. The chosen dummy is reserved for the actor, and the
// navigator walks there (a fireman reserving his goal cell when the command asks). With exclusive use
// and every candidate held, the actor walks to a free cell within 4 cells of the nearest one, plays
// "WAIT2" there and queues on every candidate: the first one released is his, and so is the nearest
// once its holder has gone more than 500 cm away from it (the holder's own task is told and selects
// again). While the target itself moves (a vehicle driving off), the actor halts and plays "WAIT2";
// once it stands still, he selects again. A walk that ends elsewhere selects again. All failures are
// error 1, with "VOCAL_CANNOT_ACCESS_VEHICLE" (21) for a fire-vehicle target or
// "VOCAL_IMPOSSIBLE_TO_ACCESS" (4) otherwise when asked.
//
// Stopping the task leaves the locks with the actor (the commands release them with ReleaseLocks
// when they end); deleting it releases them, so no lock outlives its task.
//
// Arguments: actor UID, target UID, dummy name (string), reserve (int), exclusive (int), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>

class iacNavigator;
class sanCoAnimPlayer;
class sbCoCommunEntity;
class sbCoEntityPosition;
class sbDummy;

class iacTaskMoveToDummy : public iacTask
{
public:
    static constexpr float MAX_HEIGHT_GAP = 200.0f;     // cm between a dummy and its cell's ground
    static constexpr float OPENING_STEP = 100.0f;       // cm a door dummy in its opening is tested out
    static constexpr float HOLDER_AWAY = 500.0f;        // cm: a holder this far from his dummy loses it
    static constexpr int32_t ASIDE_RADIUS = 4;          // cells searched for a place to wait or step aside
    static constexpr const char* WAIT_TAG = "WAIT2";    // played looping while waiting

    iacTaskMoveToDummy();
    ~iacTaskMoveToDummy() override;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

    sbDummy* GetDummy() const { return m_selected; }
    // Releases the entity lock (when taken) and the dummy held for the actor.
    void ReleaseLocks();
    bool IsWaiting() const { return m_waiting; }
    bool IsTargetMoving() const { return m_targetMoving; }

private:
    void Fail(const char* text);
    void FailUnreachable();
    void SelectDummy();
    void GoToDummy(sbDummy* dummy);
    bool LockDummy(sbDummy* dummy);
    // Sends the unit holding the target entity aside: its orders cleared, then "CmdMoveTo" to a free
    // cell near the dummy when there is one.
    void SendHolderAside(uint32_t holder, const sbDummy* dummy);
    // A free cell within ASIDE_RADIUS cells of the point for the asker, the point's own cell excluded
    // (flagged blocked for the search alone); false when none.
    bool FindPlaceNear(const mmPnt3<float>& point, uint32_t asker, mmPnt3<float>& out) const;
    // The waiter's spot reached: takes the dummy over when its holder has gone far from it.
    bool TakeOverFromHolder();
    void PlayWaitAnimation();
    // Leaves the waiting: the task's entry and the actor's call in every queue it joined (a call left
    // behind would be handed the next release of that dummy, and the actors queued after it none).
    void StopWaiting();
    // This task's dummy was handed to another actor: it holds nothing more and selects again.
    void OnDummyLost();
    // A dummy released while actors wait for it: the waiting task of that actor walks to it.
    static void s_OnDummyFreed(sbDummy* dummy, int32_t actorUID);
    // Whether the dummy belongs to this task's target (several simulations may share the process).
    bool IsOwnDummy(const sbDummy* dummy) const;

    const iacTaskCreationContext* m_context = nullptr;
    weEntity* m_actor = nullptr;
    uint32_t m_actorUID = 0;
    uint32_t m_targetUID = 0;
    iacNavigator* m_navigator = nullptr;
    sbCoEntityPosition* m_position = nullptr;
    sanCoAnimPlayer* m_player = nullptr; // may be null
    sbCoEntityPosition* m_targetPosition = nullptr;
    sbCoCommunEntity* m_commun = nullptr;
    iacNavigator* m_targetNavigator = nullptr; // may be null: a target that never moves
    kxString m_name;
    bool m_reserve = false;
    bool m_exclusive = false;
    bool m_targetIsVehicle = false;
    bool m_targetIsDoor = false;
    sbDummy* m_selected = nullptr;
    bool m_entityLocked = false;
    bool m_dummyLocked = false;
    int32_t m_lockedIndex = 0; // the dummy held for the actor
    bool m_waiting = false;
    bool m_waitWalk = false;        // the waiter walks to a spot (else he waits where he stands)
    bool m_waitAnimPlayed = false;
    bool m_targetMoving = false;
    kxVector<int32_t> m_waitingOn; // indices of the dummies in whose queues the actor waits
    sbSPosition m_destination;
};
