#pragma once
// "BehaviorWaiting": the behaviour that firemen and fire vehicles run all the time. Each simulation
// step, before the unit's command stack runs, it decides by itself:
// - a carrier out of life or stamina, or whose load died, drops it ("CmdDrop", once);
// - without orders: the unit steps away from fire that hurts it and from other units in its cell,
//   remembers the last three places where it stood safely, attacks burning hot points in its attack
//   zone (around its guard post) and its idle zone (around itself) in turn, one zone period apart,
//   goes to resupply an empty reserve, and keeps a fireman's idle pose;
// - during an order that the unit was not told to carry out at any price (order flag clear): fire met
//   on the way or around is attacked first, fled from, or given up for 7 s (banished).
// It also finds the firing positions of the fire orders (FindAttackPosition). The automatic target
// pair (last, current) is cleared by a player's order so that the unit is not sent back to it.
// Main thread, simulation step only; positions in cm.
#include "IA/IACommand/iacWaitingSearch.h"
#include "IA/IADecision/iadBehavior.h"
#include "KXLIB/Core/kxReportLimiter.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt2.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuPath/spSectorReach.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

class sanCoAnimPlayer;
class sacUnitCapacitiesSet;
class sbCoSimplePosition;
class sfiCoHotPoint;
class weComponent;
class weEntity;

// Hot points a unit gave up, with the behaviour's time (s) of banishment, ordered by unique id.
struct iadHotPointUIDLess
{
    bool operator()(const sfiCoHotPoint* a, const sfiCoHotPoint* b) const;
};
using iadBanishedHPList = std::map<const sfiCoHotPoint*, float, iadHotPointUIDLess>;

class iadBehaviorWaiting : public iadBehavior, public iacWaitingSearch
{
public:
    static constexpr uint8_t WAITING_VERSION = 1;   // block version written
    static constexpr float BANISH_SECONDS = 7.0f;   // a given-up hot point is ignored this long
    static constexpr float ZONE_PERIOD = 1.0f;      // seconds between two zone searches
    static constexpr uint32_t SAFE_COUNT = 3;       // remembered safe positions
    static constexpr float EYE_HEIGHT = 30.0f;      // cm above the feet
    static constexpr float AIM_HEIGHT = 130.0f;     // cm: nozzle height added to a cell's ground
    static constexpr uint32_t SEARCH_HEAT = 0x1;    // a cell in the heat range of a burning point is not free
    static constexpr uint32_t SEARCH_LIFE = 0x2;    // nor one in its life-damage range

    // Result codes of the firing-position search.
    enum ECode : int32_t
    {
        CODE_NONE = 0,
        CODE_TOO_NEAR = 1,
        CODE_HEIGHT = 2,
        CODE_TOO_FAR = 3,
        CODE_NOT_CONNECTED = 4,
        CODE_OK = 5,
    };

    void Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link) override;
    void Release() override;
    void Update(const cglSFrameInfo* step) override;
    // BEGIN, version 1, the base block, the safe ring index (u8), a count (u32, written 3) and that
    // many positions (3 x f32; at most 3 kept), [v1] the decision state (SerializeDecision), END.
    // A version-0 block leaves the decision state as it is. The decision state (version 1) is this
    // engine's own: without it an idle unit of a loaded game decided at other steps than in the game
    // that was saved. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // A standing point from which the unit can attack the hot point, or water the forced point (hot
    // point null), into attackPoint: its own position when it may attack from there and its cell is
    // free under the search flags, else (humanSearch) the best firing cell around the target. A
    // tired unit first avoids heat ranges, then tries again without. code (when given) receives the
    // largest code met. False with neither target nor forced point (reported), for a banished hot
    // point (not for vehicles), or when no point qualifies.
    // A player may order his units to attack a target that does not exist as often as he likes, and
    // every peer replays it: that report is said within the limit of s_GetReportLimiter, the count of
    // those not said following in one line.
    virtual bool FindAttackPosition(weEntity* hotPoint, mmPnt3<float>& attackPoint, int32_t flags, int32_t humanSearch,
                                    const spSectorReach::DistanceTable* sectors, const mmPnt3<float>* forcedPoint,
                                    int32_t* code);
    // The scan of the square of cells around the target (half-size rangeMax / 100 cells): the first
    // candidate in the order (no fire, no heat, nearer by route, nearer) gives out and CODE_OK; else
    // the largest rejection code.
    int32_t SearchAttackCell(mmPnt3<float>& out, const mmPnt3<float>& unitPosition, float rangeMin, float rangeMax,
                             weEntity* hotPoint, const mmPnt3<float>* forced, uint32_t flags,
                             const spSectorReach::DistanceTable* sectors);
    // A cell the unit may fire from: in the grid, neither blocked nor reserved by a walker, free for
    // the unit under the flags, and the evaluation from its centre succeeds (running receives the
    // larger of its code and the running one).
    bool IsFiringCell(int32_t cellX, int32_t cellY, const mmPnt3<float>& centre, uint32_t flags, int32_t& running);

    // The newest remembered safe position whose cell is free for the unit (which becomes the newest);
    // the newest one when none is.
    mmPnt3<float> GetSafePosition();

    // The limit on the reports of searches without target (one key; its clock may be set; it never
    // touches the simulation), and the count of those held back once their window is over (all: every
    // count still held, at the end). Main thread only.
    static kxReportLimiter& s_GetReportLimiter();
    static void s_SayHeldReports(bool all);

    void ClearAutoTarget()
    {
        m_lastAutoTarget = 0;
        m_currentAutoTarget = 0;
    }
    void SetAutoTarget(uint32_t last, uint32_t current)
    {
        m_lastAutoTarget = last;
        m_currentAutoTarget = current;
    }
    uint32_t GetAutoTarget(int32_t i) const { return (i & 1) ? m_currentAutoTarget : m_lastAutoTarget; }

    // Banishment (time in the behaviour's seconds).
    void Banish(const sfiCoHotPoint* point);
    bool IsBanished(const sfiCoHotPoint* point) const { return m_banished.count(point) != 0; }
    const iadBanishedHPList& GetBanished() const { return m_banished; }
    float GetTime() const { return m_time; }

    const mmPnt3<float>& GetSafeEntry(uint32_t i) const { return m_safe[i % SAFE_COUNT]; }
    uint8_t GetSafeIndex() const { return m_safeIndex; }
    bool IsIdleZoneNext() const { return m_idleZoneNext; }
    float GetZoneTimer() const { return m_zoneTimer; }
    const kxVector<mmPnt2<float>>& GetTestedCells() const override { return m_testedCells; }
    uint32_t GetTestedTarget() const override { return m_testedTarget; }
    const spSectorReach::DistanceTable& GetReachableSectors() const { return m_reachable; }

protected:
    void DecideWhenIdle(const cglSFrameInfo* step);
    void DecideDuringCommand(sbCommand* head);
    void ReactToFireDuringCommand(sbCommand* head);
    bool AttackFireInZone(const mmPnt3<float>& centre, float radius);
    std::set<sfiCoHotPoint*, iadHotPointUIDLess> CollectHotPointsInZone(const mmPnt3<float>& centre, float radius) const;
    std::set<sfiCoHotPoint*, iadHotPointUIDLess> FindHotPointsOnPath() const;
    bool IsAloneInCell() const;
    void GoResupply();
    void UpdateIdlePose();
    // "CmdMoveTo" to the nearest free position within the escape range, else "CmdEscape" to the
    // safe position; pushed (or inserted at the head), with the order flag. The command or null.
    // `company`: he leaves only because someone stands in his cell. The search takes a cell without
    // occupation flags as free whoever stands in it, so it may answer the very place he stands on, or
    // one another walk is headed for: he is sent to the nearest cell of his own instead (FindPlaceAside),
    // and gets no order when there is none, nor while another of his cell already walks away (all of
    // them deciding at once would all head for the same cell).
    sbCommand* Flee(bool insert, bool company = false);
    // Whether `place` parts him from the others: another cell than his own, nobody's walk goal, where
    // nobody stands (the free-cell test, active heat included).
    bool IsPlaceAside(const mmPnt3<float>& here, const mmPnt3<float>& place) const;
    // The nearest such cell within `range` cm that he can walk to, searched as the free-position search
    // searches (ring by ring, without the ring at the full range, cells with its forbidden flags left
    // out): its centre at its height.
    bool FindPlaceAside(const mmPnt3<float>& here, float range, mmPnt3<float>& out) const;
    // Whether another unit in his cell is on a move or an escape (walking away, or about to).
    bool IsSomeoneLeavingCell(const mmPnt3<float>& here) const;

private:
    // What the idle decisions go on from: the behaviour's time (f32), the zone timer (f32), the next
    // search's zone (u8), the drop ordered (u8), the last and current automatic targets (2 x u32), then
    // a count (u32) of banished hot points, each its entity UID (u32) and the time it was banished (f32).
    bool SerializeDecision(kxStreamIO& stream);
    bool Position(mmPnt3<float>& out, float* heading = nullptr) const;
    bool IsTired() const;
    bool IsHeatAware() const;
    float MaxLife() const;
    bool IsFireman() const;
    bool IsOnLink() const; // the navigator is on a ladder, a rope or in a teleport
    bool IsCanonUnit() const;
    void DropOrder(); // clears the stack and pushes "CmdDrop" when it is then empty

    sanCoAnimPlayer* m_player = nullptr;
    sbCoSimplePosition* m_position = nullptr;
    weComponent* m_navigator = nullptr;
    sfiCoHotPoint* m_evaluated = nullptr; // the hot point of the running cell scan
    weEntity* m_evaluatedEntity = nullptr;
    mmPnt3<float> m_evaluatedTarget{0.0f, 0.0f, 0.0f}; // aim point of the running cell scan
    iadBanishedHPList m_banished;
    std::vector<std::pair<uint32_t, float>> m_pendingBanished; // read from a save, found at the next update
    uint32_t m_lastAutoTarget = 0;
    uint32_t m_currentAutoTarget = 0;
    uint8_t m_safeIndex = 0;
    mmPnt3<float> m_safe[SAFE_COUNT] = {};
    bool m_dropOrdered = false;
    bool m_idleZoneNext = false;
    float m_zoneTimer = 0.0f;
    float m_zonePeriod = ZONE_PERIOD;
    spSectorReach::DistanceTable m_reachable;
    kxVector<mmPnt2<float>> m_testedCells;
    uint32_t m_testedTarget = 0;
    kxString m_scratch;
    sacUnitCapacitiesSet* m_capacities = nullptr;
    float m_time = 0.0f; // seconds of simulation this behaviour has run
    bool m_zoneAttackPushed = false;
};
