/*
 * Decides what a fireman or a vehicle does by itself: flee, step aside, put a load down, attack
 * fires or refill. Update first ages the banished fires and handles loads and fainting, then goes
 * to DecideDuringCommand when a command is at the head of the stack, or to DecideWhenIdle when
 * none is. Both find fires through candidate sets ordered by UID and ask FindAttackPosition for a
 * place to shoot from, which tries the present place and then scans the cells around the target.
 * The automatic target, the zone timer and the ring of safe positions carry over from step to
 * step.
 */
#include "IA/IADecision/iadBehaviorWaiting.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacCommandAttackFire.h"
#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTask.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxRandom.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace
{
using HotPointSet = std::set<sfiCoHotPoint*, iadHotPointUIDLess>;

sfiCoHotPoint* HotPointOf(const weEntity* entity)
{
    return entity ? static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
}

float DistanceSq(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

float PlanarSq(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The actor part of a unit or of a civilian, null for other entities; Update uses it to tell a
// carried person from a carried object.
const sacCoSimuActor* SimuActorOf(const weEntity* entity)
{
    if (!entity)
        return nullptr;
    if (auto* unit = static_cast<const sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_UNIT)))
        return unit;
    return static_cast<const sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_CIVIL));
}

// An entity without damage state counts as having 0 life, so a caller that reads 0 as out of life
// must first know that the entity is a living actor.
float LifeOf(const weEntity* entity)
{
    const auto* damage =
        entity ? static_cast<const sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
    return damage ? damage->GetLifePoints() : 0.0f;
}

bool IsHeadNamed(const sbCommand* head, const char* name)
{
    return head && head->GetName().EqualsNoCase(name);
}

// The hot point as an attack target (the candidate of a zone or of a path).
bool Burning(const sfiCoHotPoint* point)
{
    return point && point->IsEnabled() && point->IsActivated() && !point->IsSleeping();
}

// The firing-cell candidates of one scan, best first.
struct Candidate
{
    int32_t x = 0, y = 0;
    mmPnt3<float> centre;
    // Stays at FLT_MAX when the scan has no sector table; all candidates then tie here and the
    // straight distance decides.
    float reachable = FLT_MAX;
    float distanceSq = 0.0f;
    bool heat = false;
    bool fire = false;
};
// Ranks cells by four keys in turn: outside the fire zone, outside the heat zone, shorter way
// through the sectors, nearer to the unit. A cell 900 cm away without fire thus beats one at 100
// cm inside it. Cells equal in all four keys count as the same to the set, which keeps the one
// scanned first.
struct CandidateLess
{
    bool operator()(const Candidate& a, const Candidate& b) const
    {
        if (a.fire != b.fire)
            return !a.fire;
        if (a.heat != b.heat)
            return !a.heat;
        if (a.reachable != b.reachable)
            return a.reachable < b.reachable;
        return a.distanceSq < b.distanceSq;
    }
};
} // namespace

// Ordering by UID makes the walk through a set independent of memory addresses, so ties between
// fires fall the same way on each run. The address decides only between different points with
// equal UIDs, and a null pointer counts as UID 0.
bool iadHotPointUIDLess::operator()(const sfiCoHotPoint* a, const sfiCoHotPoint* b) const
{
    const uint32_t ua = a ? a->GetPointUID() : 0, ub = b ? b->GetPointUID() : 0;
    if (ua != ub)
        return ua < ub;
    return std::less<const sfiCoHotPoint*>()(a, b);
}

void iadBehaviorWaiting::Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link)
{
    // Must come first: the base finds m_capacity, from which the unit's capacity set is taken
    // below.
    iadBehavior::Init(props, entity, link);
    m_name = "BehaviorWaiting";
    if (!entity)
        return;
    m_position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    m_navigator = entity->GetComponent(weCOMP_IAP_NAVIGATOR);
    m_player = static_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    m_capacities = m_capacity ? m_capacity->GetUnitSet() : nullptr;
    m_banished.clear();
}

void iadBehaviorWaiting::Release()
{
    m_banished.clear();
    m_player = nullptr;
    iadBehavior::Release();
}

// Writes or reads the same fields in the same order, since Move works in both directions. Any
// change of order or width here changes the save format and needs a new version number.
bool iadBehaviorWaiting::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, WAITING_VERSION, &stored) ||
        !iadBehavior::Serialize(stream, version) || !stream.Move(m_safeIndex))
        return false;
    uint32_t count = SAFE_COUNT;
    if (!stream.Move(count))
        return false;
    // Twelve bytes are the three floats of one position; the check refuses a count that the rest
    // of the stream cannot hold before the loop starts.
    if (stream.GetDirection() == 1 && !stream.CanRead(12, count, "safe positions"))
        return false;
    // The stored count may differ from SAFE_COUNT: surplus positions are read and dropped so that
    // the stream stays aligned, and with fewer the remaining slots keep their values.
    for (uint32_t i = 0; i < count; ++i)
    {
        mmPnt3<float> p = i < SAFE_COUNT ? m_safe[i] : mmPnt3<float>();
        if (!stream.Move(p.x) || !stream.Move(p.y) || !stream.Move(p.z))
            return false;
        if (i < SAFE_COUNT)
            m_safe[i] = p;
    }
    m_safeIndex = uint8_t(m_safeIndex % SAFE_COUNT); // a damaged file's index stays inside the ring
    // A block of version 0 ends after the safe positions; the decision fields then keep the values
    // they had.
    if (stored >= 1 && !SerializeDecision(stream))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool iadBehaviorWaiting::SerializeDecision(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    // The two flags travel as single bytes through local copies, and on reading any non-zero byte
    // becomes true.
    uint8_t idleZoneNext = m_idleZoneNext ? 1 : 0;
    uint8_t dropOrdered = m_dropOrdered ? 1 : 0;
    if (!stream.Move(m_time) || !stream.Move(m_zoneTimer) || !stream.Move(idleZoneNext) ||
        !stream.Move(dropOrdered) || !stream.Move(m_lastAutoTarget) || !stream.Move(m_currentAutoTarget))
        return false;
    m_idleZoneNext = idleZoneNext != 0;
    m_dropOrdered = dropOrdered != 0;

    // The banished hot points by entity UID; read back, they are found again at the next update,
    // once every entity of the save is in the level.
    // Entries read and not found yet are written as they were read.
    uint32_t count = 0;
    if (!reading)
    {
        // Counts with the same test the writing loop uses to skip points. The two must stay alike,
        // or the stored count would not match the entries that follow it.
        for (const auto& [point, since] : m_banished)
            count += point && point->GetEntity() ? 1 : 0;
        count += static_cast<uint32_t>(m_pendingBanished.size());
    }
    if (!stream.Move(count))
        return false;
    // Eight bytes an entry: a 32-bit UID and a float time.
    if (reading && !stream.CanRead(8, count, "banished hot points"))
        return false;
    if (reading)
    {
        m_banished.clear();
        m_pendingBanished.clear();
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t uid = 0;
            float since = 0.0f;
            if (!stream.Move(uid) || !stream.Move(since))
                return false;
            // Only the UID is kept for now; Update turns it into a point. The time is on the clock
            // of m_time, which is saved as well, so the seven seconds go on where they stopped.
            m_pendingBanished.emplace_back(uid, since);
        }
        return true;
    }
    for (const auto& [point, since] : m_banished)
    {
        if (!point || !point->GetEntity())
            continue;
        uint32_t uid = point->GetEntity()->GetUID();
        float at = since;
        if (!stream.Move(uid) || !stream.Move(at))
            return false;
    }
    for (auto [uid, since] : m_pendingBanished)
        if (!stream.Move(uid) || !stream.Move(since))
            return false;
    return true;
}

// False without a position component, with out and heading untouched. A caller that ignores the
// result works with whatever it put in out.
bool iadBehaviorWaiting::Position(mmPnt3<float>& out, float* heading) const
{
    if (!m_position)
        return false;
    sbSPosition pose;
    m_position->GetPosition(pose);
    out = pose.position;
    if (heading)
        *heading = pose.heading;
    return true;
}

float iadBehaviorWaiting::MaxLife() const
{
    const auto* damage =
        m_entity ? static_cast<const sacCoDamageState*>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
    return damage ? damage->GetMaxLifePoints() : 0.0f;
}

bool iadBehaviorWaiting::IsTired() const
{
    return m_capacities && MaxLife() * m_capacities->heatAwareStaminaPercentMin > m_capacities->staminaPoints;
}

// Same comparison with the upper fraction. With 100 life and 0.5, a unit at 40 stamina points
// avoids heat when picking a firing place in AttackFireInZone, though it is not yet tired at a
// minimum of 0.2.
bool iadBehaviorWaiting::IsHeatAware() const
{
    return m_capacities && MaxLife() * m_capacities->heatAwareStaminaPercentMax > m_capacities->staminaPoints;
}

bool iadBehaviorWaiting::IsFireman() const
{
    return m_entity && m_entity->GetType() == sbENTITY_FIREMAN;
}

bool iadBehaviorWaiting::IsCanonUnit() const
{
    return m_unit && m_unit->GetKind() == sacUNIT_KIND_WATER_CANON;
}

// Banishing a point again restarts its time, because the entry is overwritten.
void iadBehaviorWaiting::Banish(const sfiCoHotPoint* point)
{
    if (point)
        m_banished[point] = m_time;
}

void iadBehaviorWaiting::DropOrder()
{
    m_stack->Clear();
    // Clearing may leave an uninterruptible command; the drop is then not queued and the flag
    // stays false, so Update tries again at the next step. The same holds when the capacity gate
    // refuses the command.
    if (m_stack->IsEmpty() && PushCommand("CmdDrop", sbArgList::Make(m_entity->GetUID(), int32_t(0), int32_t(-1))))
        m_dropOrdered = true;
}

// The order of the stages matters: banished points are settled before any search, loads and
// fainting before any other decision, and each of the latter two can end the step. Without unit,
// stack or entity nothing is decided.
void iadBehaviorWaiting::Update(const cglSFrameInfo* step)
{
    if (!m_unit || !m_stack || !m_entity)
        return;
    const float dt = step ? step->dt : 0.0f;
    m_time += dt;
    // Valid for this step only: AttackFireInZone sets it and the end of DecideWhenIdle reads it.
    m_zoneAttackPushed = false;
    // UIDs for which no hot point is found are forgotten by the clear below, so this lookup
    // happens once after loading.
    for (const auto& [uid, since] : m_pendingBanished)
        if (const sfiCoHotPoint* point = HotPointOf(iacTask::s_FindEntity(uid)))
            m_banished[point] = since;
    m_pendingBanished.clear();

    // Banished hot points: all forgiven by a player's order, else each after 7 s.
    sbCommand* head = m_stack->GetCurrent();
    if (head && head->IsPlayerFeedback())
        m_banished.clear();
    else
        for (auto it = m_banished.begin(); it != m_banished.end();)
            it = m_time - it->second > BANISH_SECONDS ? m_banished.erase(it) : std::next(it);

    // A carrier out of life or stamina puts his load down (once).
    const int32_t state = m_unit->GetVitalState();
    // A fireman on a ladder, a rope or in a teleport keeps his load until he is off it.
    if (IsFireman() && !m_dropOrdered && m_unit->GetCarriedEntity() != 0 && !IsOnLink())
    {
        // Lack of life is tested first. If that drop was queued, the flag keeps the stamina test
        // from clearing the stack and ordering a second one.
        if (state != sacVITAL_DEAD && LifeOf(m_entity) <= 0.0f)
            DropOrder();
        if (!m_dropOrdered && state != sacVITAL_FAINTED && m_capacities && m_capacities->staminaPoints <= 0.0f)
            DropOrder();
    }
    if (state == sacVITAL_FAINTED || state == sacVITAL_DEAD)
    {
        // Reset here, so that once he is up again a later exhaustion can order another drop.
        m_dropOrdered = false;
        head = m_stack->GetCurrent();
        // A drop at the head is left to finish; clearing it would leave the load in his hands.
        if (head && !IsHeadNamed(head, "CmdDrop"))
            m_stack->Clear();
        return;
    }
    if (const uint32_t carried = m_unit->GetCarriedEntity())
    {
        const weEntity* load = iacTask::s_FindEntity(carried);
        // The actor test comes before the life test because a carried object without damage state
        // also reads as 0 life and would be dropped at once.
        if (load && SimuActorOf(load) && LifeOf(load) <= 0.0f)
        {
            if (!IsHeadNamed(m_stack->GetCurrent(), "CmdDrop"))
            {
                m_stack->Clear();
                PushCommand("CmdDrop", sbArgList::Make(m_entity->GetUID(), int32_t(0), int32_t(-1)));
            }
            return;
        }
    }
    // Read again, because the drop orders above may have cleared the stack or put a new command at
    // its head.
    head = m_stack->GetCurrent();
    if (head)
        DecideDuringCommand(head);
    else
        DecideWhenIdle(step);
}

// Queues a walk away from danger or company, at the head of the stack when insert is true and at
// its end otherwise. A free cell within the escape range is the first choice, a remembered safe
// position the second. Returns null when nothing was queued, which ReactToFireDuringCommand reads
// as not having fled.
sbCommand* iadBehaviorWaiting::Flee(bool insert, bool company)
{
    mmPnt3<float> here;
    float heading = 0.0f;
    if (!Position(here, &heading))
        return nullptr;
    const float range = m_capacities ? m_capacities->escapeSecurityRange : 0.0f;
    mmPnt3<float> free;
    sbCommand* command = nullptr;
    const uint32_t uid = m_entity->GetUID();
    // One of those he shares his cell with already walks away: he waits for him to be gone, so that
    // the two do not both head for the same free cell.
    if (company && IsSomeoneLeavingCell(here))
        return nullptr;
    if (sbHookFindFreePosition(&free, here, range, m_entity))
    {
        // Stepping aside from someone in his cell: the search takes a cell without occupation flags as
        // free whoever stands in it, so it may answer his own cell, where the move would end without a
        // step and be given again at every decision. He steps to a cell of his own instead, or, with
        // none near, stays.
        if (company && !IsPlaceAside(here, free) && !FindPlaceAside(here, range, free))
            return nullptr;
        const sbArgList args =
            sbArgList::Make(uid, double(free.x), double(free.y), double(heading), int32_t(0), int32_t(-1));
        command = insert ? InsertCommand(0, "CmdMoveTo", args) : PushCommand("CmdMoveTo", args);
    }
    else
    {
        // No free cell in range: he goes back to a place where he recently stood unthreatened.
        const mmPnt3<float> safe = GetSafePosition();
        const sbArgList args =
            sbArgList::Make(uid, double(safe.x), double(safe.y), double(heading), int32_t(0), int32_t(-1));
        command = insert ? InsertCommand(0, "CmdEscape", args) : PushCommand("CmdEscape", args);
    }
    // DecideDuringCommand skips its fire reaction for a command whose run flag is not 0, so the
    // flight is not interrupted by an automatic attack on the fire he runs from.
    if (command)
        command->SetRunFlag(1);
    return command;
}

// Handles the unit's own safety first, then its search for fires or a refill, then its pose.
// Commands are appended, so an attack found in the same step waits behind a flight queued before
// it.
void iadBehaviorWaiting::DecideWhenIdle(const cglSFrameInfo* step)
{
    m_unit->SetKeepPost(m_capacities && m_capacities->agressiveWaiting ? 0 : 1);
    if (m_unit->GetMode() == 0 && m_capacities)
    {
        mmPnt3<float> here;
        const bool placed = Position(here);
        if (IsFireman())
        {
            const bool tired = IsTired();
            // A tired fireman already gives way to heat; a rested one only to points that cost
            // life.
            const auto& threats = tired ? m_unit->GetHeatPoints() : m_unit->GetLifeDamagePoints();
            if (!threats.empty() || !IsAloneInCell())
            {
                // A canon unit may not walk while its canon is set up: it is let go for the move.
                const bool canon = m_unit->GetCanonPart() != nullptr;
                // The permission is lifted just for the call, since the capacity gate would refuse
                // the walk, and is put back whether or not the flight was queued.
                const bool couldMove = m_capacities->actions.canMove;
                if (canon)
                {
                    m_stack->Clear();
                    m_capacities->actions.canMove = true;
                }
                // With threats the company argument is false: fleeing a fire does not wait for
                // others in the cell to leave, nor insist on a cell of his own.
                Flee(false, threats.empty());
                if (canon)
                    m_capacities->actions.canMove = couldMove;
            }
            else if (placed)
            {
                // This branch is reached with no threat and nobody else in the cell, so the place
                // is worth remembering. Comparing with the newest entry keeps a man standing still
                // from filling the ring with one position; a new place goes into the next slot and
                // overwrites the oldest.
                const mmPnt3<float>& newest = m_safe[m_safeIndex];
                if (here.x != newest.x || here.y != newest.y || here.z != newest.z)
                {
                    m_safeIndex = uint8_t((m_safeIndex + 1) % SAFE_COUNT);
                    m_safe[m_safeIndex] = here;
                }
            }
        }
        else if (m_unit->GetXRotationNode() && m_unit->GetZRotationNode())
        {
            // A unit with both rotation nodes retreats to a place from which it can still fire at
            // what damages it. The first threat with such a place decides, and the break limits
            // this to one order a step.
            for (const sfiCoPoint* threat : m_unit->GetLifeDamagePoints())
            {
                weEntity* entity = threat ? threat->GetEntity() : nullptr;
                mmPnt3<float> found;
                if (!entity || !FindAttackPosition(entity, found, SEARCH_LIFE, 1, nullptr, nullptr, nullptr))
                    continue;
                if (sbCommand* command = PushCommand("CmdEscape", sbArgList::Make(m_entity->GetUID(), double(found.x),
                                                                                   double(found.y), 0.0, int32_t(0),
                                                                                   int32_t(-1))))
                    command->SetRunFlag(1);
                break;
            }
        }

        if (m_capacities->actions.canAttackFire && m_capacities->reserve.reservePoints > 0.0f &&
            m_unit->GetCarriedEntity() == 0)
        {
            // The timer grows only while the unit is idle, has reserve left and carries nothing.
            m_zoneTimer += step ? step->dt : 0.0f;
            if (m_zoneTimer >= m_zonePeriod)
            {
                const bool agressive = m_capacities->agressiveWaiting;
                // Two zones take turns: the waiting post first, and if nothing is attacked there,
                // the present place one period later. With a period of 1 s, a fire near the unit
                // but far from its post is noticed about a second after the post was searched.
                if (!m_idleZoneNext)
                {
                    const float range =
                        agressive ? m_capacities->attackZoneRange : m_capacities->defensiveAttackZoneRange;
                    if (!AttackFireInZone(m_unit->GetWaitingPost(), range))
                    {
                        m_idleZoneNext = true;
                        m_zoneTimer = 0.0f;
                    }
                }
                else
                {
                    const float range = agressive ? m_capacities->idleZoneRange : m_capacities->defensiveIdleZoneRange;
                    if (placed)
                        AttackFireInZone(here, range);
                    // The turn goes back to the post whether or not an attack was queued.
                    m_idleZoneNext = false;
                    m_zoneTimer = 0.0f;
                }
            }
        }
        else if (IsFireman() && !IsCanonUnit() && m_capacities->automaticResupply &&
                 m_unit->GetCarriedEntity() == 0 && m_capacities->reserve.reservePoints == 0.0f)
            GoResupply();
    }
    UpdateIdlePose();
    // An attack queued in this step has just recorded its target, which must survive for the next
    // search.
    if (!m_zoneAttackPushed)
        ClearAutoTarget();
}

// Counts firemen, fire vehicles and civilians as company. Units other than firemen, and cases
// where the cell cannot be looked up, answer true, so nobody steps aside without evidence of
// company.
bool iadBehaviorWaiting::IsAloneInCell() const
{
    if (!IsFireman() || !m_link || !m_link->simu)
        return true;
    const sbGridManager* grid = m_link->simu->GetCellManager();
    mmPnt3<float> here;
    if (!grid || !Position(here) || here.x < 0.0f || here.y < 0.0f)
        return true;
    const sbCellProperties* record = grid->GetCellProperties(sbWorldToCell(here.x), sbWorldToCell(here.y));
    // He is normally listed in his own cell, so fewer than two entries leave no one else to look
    // for.
    if (!record || record->GetEntities().size() < 2)
        return true;
    const uint32_t carried = m_unit ? m_unit->GetCarriedEntity() : 0;
    for (weEntity* other : record->GetEntities())
    {
        // The person he carries shares his cell and must not make him step aside.
        if (!other || other == m_entity || other->GetUID() == carried)
            continue;
        const uint16_t type = other->GetType();
        if (type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL)
            return false;
    }
    return true;
}

// True when place lies in another cell that no walker has claimed and that the grid reports free
// for this unit. A cell off the grid is refused.
bool iadBehaviorWaiting::IsPlaceAside(const mmPnt3<float>& here, const mmPnt3<float>& place) const
{
    sbGridManager* grid = m_link && m_link->simu ? m_link->simu->GetCellManager() : nullptr;
    const int32_t x = sbWorldToCell(place.x), y = sbWorldToCell(place.y);
    const sbCell* cell = grid ? grid->GetCell(x, y) : nullptr;
    if (!cell || (x == sbWorldToCell(here.x) && y == sbWorldToCell(here.y)))
        return false;
    // Another walk's goal, or where someone stands.
    return (cell->flags & sbCELL_WALKER) == 0 && grid->IsCellFree(m_entity->GetUID(), x, y, place, sbFREE_TEST_HEAT);
}

bool iadBehaviorWaiting::IsSomeoneLeavingCell(const mmPnt3<float>& here) const
{
    const sbGridManager* grid = m_link && m_link->simu ? m_link->simu->GetCellManager() : nullptr;
    const sbCellProperties* record = grid ? grid->GetCellProperties(sbWorldToCell(here.x), sbWorldToCell(here.y)) : nullptr;
    if (!record)
        return false;
    for (weEntity* other : record->GetEntities())
    {
        if (!other || other == m_entity)
            continue;
        const auto* stack = static_cast<const iacCoCommandStack*>(other->GetComponent(weCOMP_IAC_COMMAND_STACK));
        const sbCommand* head = stack ? stack->GetCurrent() : nullptr;
        // Either kind of walk will take the other one out of the cell, so staying put is enough to
        // be alone.
        if (IsHeadNamed(head, "CmdMoveTo") || IsHeadNamed(head, "CmdEscape"))
            return true;
    }
    return false;
}

// Searches square rings from the inside out and takes the first cell that fits, so the result is
// near but not necessarily the nearest by straight distance.
bool iadBehaviorWaiting::FindPlaceAside(const mmPnt3<float>& here, float range, mmPnt3<float>& out) const
{
    sbGridManager* grid = m_link && m_link->simu ? m_link->simu->GetCellManager() : nullptr;
    if (!grid)
        return false;
    // The rings of the free-position search (the ring at the full range is not searched), in its
    // order, and its forbidden flags.
    constexpr uint16_t taken = sbCELL_BLOCKED | sbCELL_FIRE_ZONE_2 | sbCELL_OCCUPATION_2 | sbCELL_OCCUPATION_1 |
                               sbCELL_OPENING_RAISED | sbCELL_WALKER;
    // One cell is 100 cm: a range of 500 gives radius 5 and searches rings 1 to 4. Below 200 no
    // ring is searched and the result is false.
    const int32_t radius = static_cast<int32_t>(range / 100.0f);
    const int32_t cx = sbWorldToCell(here.x), cy = sbWorldToCell(here.y);
    const uint32_t uid = m_entity->GetUID();
    for (int32_t g = 1; g < radius; ++g)
        for (int32_t x = cx - g; x <= cx + g; ++x)
        {
            const bool side = (x == cx - g || x == cx + g);
            // The two side columns are walked cell by cell, the columns between them only at their
            // two ends. Ring 1 gives 3 + 2 + 3 = 8 cells, ring 2 gives 5 + 6 + 5 = 16, with no
            // cell visited twice.
            for (int32_t y = cy - g; y <= cy + g; y += side ? 1 : 2 * g)
            {
                const sbCell* cell = grid->GetCell(x, y);
                if (!cell || cell->humanSector == 0 || (cell->flags & taken) != 0)
                    continue;
                const mmPnt3<float> centre(sbCellCentre(x), sbCellCentre(y), cell->height);
                // The free test excludes cells where someone stands; the connection test excludes
                // those he has no way to, such as behind a closed wall.
                if (!grid->IsCellFree(uid, x, y, centre, sbFREE_TEST_HEAT) ||
                    !grid->GetSectorManager().ArePositionsConnected(centre, here, uid))
                    continue;
                out = centre;
                return true;
            }
        }
    return false;
}

std::set<sfiCoHotPoint*, iadHotPointUIDLess> iadBehaviorWaiting::CollectHotPointsInZone(const mmPnt3<float>& centre,
                                                                                        float radius) const
{
    HotPointSet found;
    const sbGridManager* grid = m_link && m_link->simu ? m_link->simu->GetCellManager() : nullptr;
    if (!grid || !m_capacities)
        return found;
    // Rounds up by up to one cell so the square covers the circle: a radius of 250 gives 350 / 100
    // = 3 cells on each side. The bounds below are then cut to the grid.
    const int32_t half = int32_t((radius + 100.0f) / 100.0f);
    const int32_t cx = sbWorldToCell(centre.x), cy = sbWorldToCell(centre.y);
    const int32_t x0 = std::max(0, cx - half), x1 = std::min(int32_t(grid->GetWidth()) - 1, cx + half);
    const int32_t y0 = std::max(0, cy - half), y1 = std::min(int32_t(grid->GetHeight()) - 1, cy + half);
    // Negative attack power marks a unit that strengthens points instead of putting them out,
    // which turns the choice of targets around below.
    const bool healer = m_capacities->fireAttack.fireAttackPower < 0.0f;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            const sbCellProperties* record = grid->GetCellProperties(x, y);
            if (!record)
                continue;
            for (weEntity* entity : record->GetEntities())
            {
                if (!entity || entity->GetType() != sbENTITY_HOTPOINT)
                    continue;
                sfiCoHotPoint* point = HotPointOf(entity);
                mmPnt3<float> where;
                // The count test skips a point already accepted from another cell.
                if (!point || found.count(point) || point->IsSleeping() || !point->IsEnabled() ||
                    !iacFireRules::s_Position(entity, where))
                    continue;
                // The point's heat range is added, so a fire outside the circle counts when its
                // heat reaches in: radius 1000 and heat range 200 accept it up to 1200 cm from the
                // centre.
                const float reach = point->GetHeatRange() + radius;
                if (DistanceSq(where, centre) > reach * reach)
                    continue;
                // A healer wants points that are out or below full intensity, other units want
                // those that burn.
                const bool wanted = healer ? (!point->IsActivated() || point->GetIntensity() < point->GetIntensityMax())
                                           : point->IsActivated();
                if (wanted)
                    found.insert(point);
            }
        }
    return found;
}

// Picks the fire with the lowest score that the unit can actually shoot at and queues one attack
// on it. True only when the command was queued; DecideWhenIdle relies on a false result to move on
// to the other zone.
bool iadBehaviorWaiting::AttackFireInZone(const mmPnt3<float>& centre, float radius)
{
    if (!m_capacities)
        return false;
    // A canon unit counts as a vehicle here: it gets no cell scan and attacks only what it can hit
    // from where it stands.
    const bool human = IsFireman() && !IsCanonUnit();
    const HotPointSet candidates = CollectHotPointsInZone(centre, radius);
    mmPnt3<float> here;
    if (!Position(here))
        return false;
    swSimuManager* simu = m_link ? m_link->simu : nullptr;
    const sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    if (!candidates.empty() && human)
    {
        // The sector search starts at the unit, so it must reach at least as far as the zone's
        // centre: with the post 1500 cm away and a radius of 1000, it spreads 1500 cm.
        const float r = std::max(radius, std::sqrt(PlanarSq(centre, here)));
        m_reachable.clear();
        spPathManager* paths = simu ? simu->GetPathManager() : nullptr;
        if (paths && paths->GetCalculator() && grid && grid->GetCell(sbWorldToCell(here.x), sbWorldToCell(here.y)))
            spSectorReach::CollectSectorsInRadius(
                paths->GetCalculator()->GetSectorRoutes(), here, r, 0,
                spSectorReach::s_CellSector(*grid, sbWorldToCell(here.x), sbWorldToCell(here.y), 0), &m_reachable,
                nullptr, 0xFF);
    }
    mmPnt3<float> reference = here;
    const weEntity* current = m_currentAutoTarget ? iacTask::s_FindEntity(m_currentAutoTarget) : nullptr;
    // Distances are also measured from the current automatic target, so the unit works its way
    // along neighbouring fires instead of jumping about.
    if (current)
        iacFireRules::s_Position(current, reference);
    const sfiCoHotPoint* currentPoint = HotPointOf(current);
    const mmPnt3<float> eye(here.x, here.y, here.z + EYE_HEIGHT);
    reference.z += EYE_HEIGHT;
    const float rangeMin = m_capacities->fireAttack.fireAttackRangeMin;
    const bool vehicle = m_entity->GetType() == sbENTITY_FIREVEHICLE;
    const bool fearless = m_capacities->fireResistance > 0.0f || m_unit->IsHeroic();
    // A fire-resistant or heroic unit accepts any free cell; the others avoid life damage, and
    // heat too once their stamina is below the upper limit.
    const int32_t flags = fearless ? 0 : (IsHeatAware() ? SEARCH_HEAT | SEARCH_LIFE : SEARCH_LIFE);

    sfiCoHotPoint* best = nullptr;
    float bestScore = FLT_MAX;
    mmPnt3<float> bestPosition;
    for (sfiCoHotPoint* point : candidates)
    {
        weEntity* entity = point->GetEntity();
        mmPnt3<float> where;
        if (!entity || !iacFireRules::s_Position(entity, where))
            continue;
        const float d1 = DistanceSq(reference, where);
        const float d2 = DistanceSq(eye, where);
        // For men the way from themselves counts as well. With squares of 40000 from the current
        // target and 90000 from the eye, a man scores 130000 and a vehicle 40000; lower is better.
        float score = vehicle ? d1 : d1 + d2;
        // A point linked to the current target has its score halved, so 130000 becomes 65000 and
        // beats an unlinked fire at 70000.
        if (currentPoint && (currentPoint->GetInfluencers().count(point) || currentPoint->GetInfluenced().count(point) ||
                             currentPoint->GetLinkNeighbours().count(point)))
            score *= 0.5f;
        // These cheap tests come before the costly position search. On equal scores the earlier
        // point stays, which is the one with the lower UID.
        if (d2 < rangeMin * rangeMin || !(score < bestScore))
            continue;
        mmPnt3<float> firing;
        if (!FindAttackPosition(entity, firing, flags, human ? 1 : 0, human ? &m_reachable : nullptr, nullptr,
                                nullptr))
            continue;
        // Staying in place needs no route. Any other firing place must have a distance in the
        // sector table, or he would be sent where he cannot walk.
        if (human && !(firing.x == here.x && firing.y == here.y && firing.z == here.z))
        {
            float distance = 0.0f;
            if (!grid || !spSectorReach::GetSectorDistance(*grid, firing, m_reachable, distance, false))
                continue;
        }
        best = point;
        bestScore = score;
        bestPosition = firing;
    }
    if (!best)
        return false;
    const uint32_t id = best->GetPointUID();
    if (!PushCommand("CmdAttackFire", sbArgList::Make(m_entity->GetUID(), id, double(bestPosition.x),
                                                      double(bestPosition.y), int32_t(0), int32_t(-1))))
        return false;
    // Recorded only after the command was accepted, so a refused attack leaves the earlier target
    // in force.
    m_lastAutoTarget = id;
    m_currentAutoTarget = id;
    m_zoneAttackPushed = true;
    return true;
}

// Runs while a command is at the head. It prepares the next idle phase, keeps the waiting post up
// to date and lets the unit react to fire.
void iadBehaviorWaiting::DecideDuringCommand(sbCommand* head)
{
    m_idleZoneNext = false;
    // A full timer makes the first idle step after the command search at once, starting with the
    // post.
    m_zoneTimer = m_zonePeriod;
    const bool attack = IsHeadNamed(head, "CmdAttackFire");
    const bool resupply = IsHeadNamed(head, "CmdResupply") && m_capacities && m_capacities->automaticResupply;
    mmPnt3<float> here;
    // The post follows the unit during ordinary commands. An attack or an automatic refill leaves
    // it alone, so the unit goes on guarding the place it left for them.
    if (!attack && !resupply && Position(here))
        m_unit->SetWaitingPost(here);
    if (attack)
        if (const auto* command = dynamic_cast<const iacCommand*>(head))
            m_currentAutoTarget = command->GetTargetUID();
    // Commands with a run flag, such as the flights queued here, are carried through without a
    // reaction.
    if (head->GetRunFlag() == 0)
        ReactToFireDuringCommand(head);
}

// Looks a few cells ahead on the current path for fires that would hurt the walker. Returns the
// fires of the first cell that has any, or an empty set; vehicles get an empty set.
std::set<sfiCoHotPoint*, iadHotPointUIDLess> iadBehaviorWaiting::FindHotPointsOnPath() const
{
    HotPointSet found;
    if (!m_entity || !m_unit || m_entity->GetType() == sbENTITY_FIREVEHICLE)
        return found;
    const auto* path = static_cast<const spCoPath*>(m_entity->GetComponent(weCOMP_SP_PATH));
    const spDataPath* data = path ? path->GetDataPath() : nullptr;
    const sbGridManager* grid = m_link && m_link->simu ? m_link->simu->GetCellManager() : nullptr;
    if (!data || !grid)
        return found;
    const int32_t cursor = data->cellCursor;
    const int32_t first = cursor > 0 ? cursor - 1 : 0;
    const int32_t count = int32_t(data->leg.size());
    // With the cursor at 10 this covers cells 9 to 14, cut to the length of the leg. It stops
    // after a non-negative replan index and as soon as one cell has yielded a fire.
    for (int32_t i = first; i < cursor + 5 && i < count && (data->replanIndex < 0 || i <= data->replanIndex) &&
                            found.empty();
         ++i)
    {
        const spCellNode& node = data->leg[size_t(i)];
        const sbCell* cell = grid->GetCell(node.x, node.y);
        const sbCellProperties* record = grid->GetCellProperties(node.x, node.y);
        // The zone flag spares the entity walk for cells no fire has marked.
        if (!cell || !record || !(cell->flags & sbCELL_FIRE_ZONE_1))
            continue;
        const mmPnt3<float> centre(sbCellCentre(node.x), sbCellCentre(node.y), cell->height);
        for (weEntity* entity : record->GetEntities())
        {
            if (!entity || entity->GetType() != sbENTITY_HOTPOINT)
                continue;
            sfiCoHotPoint* point = HotPointOf(entity);
            // Banished points are left out, or he would turn back at once to a fire he has just
            // given up.
            if (!Burning(point) || IsBanished(point) || !(point->GetIntensity() > 0.0f))
                continue;
            // The unit's own reach test: within the life-damage range and with nothing in between,
            // so that a fire behind a wall beside the path is no threat to the walk.
            if (m_unit->Reaches(*point, point->GetLifeDamageRange(), centre, true))
                found.insert(point);
        }
    }
    return found;
}

// Chooses between going on, attacking a fire in the way, fleeing and giving up. Men look at their
// path first and at what threatens them second; vehicles and canon units look at the threats
// alone. New commands are inserted at the head, so the running order resumes after them.
void iadBehaviorWaiting::ReactToFireDuringCommand(sbCommand* head)
{
    if (!m_capacities || !m_entity)
        return;
    const uint16_t type = m_entity->GetType();
    if (type != sbENTITY_FIREMAN && type != sbENTITY_FIREVEHICLE)
        return;
    const bool tired = IsTired();
    const auto& threats = tired ? m_unit->GetHeatPoints() : m_unit->GetLifeDamagePoints();
    const bool attackHead = IsHeadNamed(head, "CmdAttackFire");
    // No reaction without reserve, with a load in hand, or for a unit that fire does not bother.
    if (!(m_capacities->reserve.reservePoints > 0.0f) || head->GetRunFlag() != 0 || m_unit->GetCarriedEntity() != 0 ||
        m_capacities->fireResistance != 0.0f || m_unit->IsHeroic())
        return;

    const bool human = type == sbENTITY_FIREMAN && !IsCanonUnit();
    HotPointSet candidates;
    bool fromThreats = false;
    bool threatenedWhileTired = false;
    if (human)
        candidates = FindHotPointsOnPath();
    if (candidates.empty())
    {
        // A vehicle or canon unit under a player's order ignores its threats and carries the order
        // out.
        const bool keepEmpty = head->IsPlayerFeedback() && !human;
        if (!keepEmpty)
        {
            for (const sfiCoPoint* p : threats)
                if (sfiCoHotPoint* point = HotPointOf(p ? p->GetEntity() : nullptr))
                    candidates.insert(point);
            fromThreats = true;
            threatenedWhileTired = tired && !candidates.empty();
        }
    }
    if (candidates.empty())
        return;
    if (!human && fromThreats)
        for (const sfiCoHotPoint* point : candidates)
            if (point->GetPointUID() == m_lastAutoTarget)
                return; // it keeps attacking that one

    mmPnt3<float> here;
    Position(here);
    sfiCoHotPoint* best = nullptr;
    float bestSq = FLT_MAX;
    mmPnt3<float> bestPosition;
    // Holds the points for which a search was made and failed. Those skipped for being farther
    // than the best so far are not in it.
    std::set<const sfiCoHotPoint*> unreachable;
    const int32_t flags = tired ? SEARCH_HEAT | SEARCH_LIFE : SEARCH_LIFE;
    for (sfiCoHotPoint* point : candidates)
    {
        weEntity* entity = point->GetEntity();
        mmPnt3<float> where;
        if (!entity || !iacFireRules::s_Position(entity, where))
            continue;
        const float sq = DistanceSq(here, where);
        // Tested before the search, so a position is looked for only when the point would become
        // the new best.
        if (!(sq < bestSq))
            continue;
        mmPnt3<float> firing;
        // The cell scan is requested for vehicles too, unlike in AttackFireInZone, because here
        // the unit may have to move.
        if (FindAttackPosition(entity, firing, flags, 1, nullptr, nullptr, nullptr))
        {
            best = point;
            bestSq = sq;
            bestPosition = firing;
        }
        else
            unreachable.insert(point);
    }

    bool fled = false;
    const sacCoDamageState* damage =
        static_cast<const sacCoDamageState*>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    // Flight is for a fireman who is already hurt, or tired and inside a heat range. It comes
    // after the search above, which works from his present place.
    if (type == sbENTITY_FIREMAN && ((damage && damage->IsDamaged()) || threatenedWhileTired))
        fled = Flee(true) != nullptr;

    // Giving up stops the command that was at the head when the decision began: the flight just
    // inserted in front of it is the retreat and must run.
    auto giveUp = [&]() {
        // The target is read before the stop, while the attack command is still intact; banishing
        // it keeps the searches off that fire for a while.
        const auto* attackCommand = attackHead ? dynamic_cast<const iacCommand*>(head) : nullptr;
        weEntity* target = attackCommand ? iacTask::s_FindEntity(attackCommand->GetTargetUID()) : nullptr;
        head->Stop();
        if (target)
            Banish(HotPointOf(target));
    };
    if (best)
    {
        const uint32_t bestId = best->GetPointUID();
        const uint32_t unit = m_entity->GetUID();
        // Without a flight the attack is inserted unless it aims at the last automatic target,
        // which would otherwise get a new attack at every step.
        if (fled)
        {
            bool someReachable = false;
            for (const sfiCoHotPoint* point : candidates)
                if (!unreachable.count(point))
                    someReachable = true;
            if (someReachable)
            {
                auto* command = attackHead ? dynamic_cast<iacCommandAttackFire*>(head) : nullptr;
                if (bestId == m_lastAutoTarget && command)
                {
                    // The running attack already has this target, so only its firing place is
                    // moved, and only when it differs.
                    if (command->GetAttackX() != bestPosition.x || command->GetAttackY() != bestPosition.y)
                        command->SetAttackPosition(bestPosition.x, bestPosition.y);
                }
                else if (m_currentAutoTarget != 0 && m_currentAutoTarget != bestId &&
                         InsertCommand(0, "CmdAttackFire", sbArgList::Make(unit, bestId, double(bestPosition.x),
                                                                           double(bestPosition.y), int32_t(0),
                                                                           int32_t(-1))))
                    SetAutoTarget(bestId, bestId);
            }
            else
                giveUp();
        }
        else if (bestId != m_lastAutoTarget &&
                 InsertCommand(0, "CmdAttackFire", sbArgList::Make(unit, bestId, double(bestPosition.x),
                                                                   double(bestPosition.y), int32_t(0), int32_t(-1))))
            SetAutoTarget(bestId, bestId);
        return;
    }
    // No fire can be attacked from anywhere: a man stops an attack that has become pointless, or
    // the order he had to flee from. Vehicles and canon units keep their command.
    if (type == sbENTITY_FIREMAN && !IsCanonUnit() && (attackHead || fled))
        giveUp();
}

// Sends the unit to the nearest source that can refill it and back to where it stands now. Does
// nothing when no source fits.
void iadBehaviorWaiting::GoResupply()
{
    const sacActorManager* actors = m_link ? m_link->actors : nullptr;
    const sbGridManager* grid = m_link && m_link->simu ? m_link->simu->GetCellManager() : nullptr;
    mmPnt3<float> here;
    float heading = 0.0f;
    if (!actors || !m_capacities || !Position(here, &heading))
        return;
    const weEntity* nearest = nullptr;
    float nearestSq = 0.0f;
    for (const sacCoSimuActor* actor : actors->GetSimulatedActors())
    {
        const weEntity* entity = actor ? actor->GetEntity() : nullptr;
        const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(entity);
        mmPnt3<float> there;
        // A source must be alive, hold the same agent, have something left and have resupply power
        // with a radius of 0. Testing the entity first matters, as the later tests read from it.
        if (!entity || entity == m_entity || !set || !(LifeOf(entity) > 0.0f) ||
            set->reserve.fireAgent != m_capacities->reserve.fireAgent || !(set->reserve.resupplyPower > 0.0f) ||
            set->reserve.resupplyRadius != 0.0f || !(set->reserve.reservePoints > 0.0f) ||
            !iacFireRules::s_Position(entity, there))
            continue;
        // A source with no connecting way is skipped even when it is the nearest in a straight
        // line.
        if (grid && !const_cast<sbGridManager*>(grid)->GetSectorManager().ArePositionsConnected(here, there,
                                                                                               m_entity->GetUID()))
            continue;
        const float sq = DistanceSq(here, there);
        // On equal distances the actor listed first is kept.
        if (!nearest || sq < nearestSq)
        {
            nearest = entity;
            nearestSq = sq;
        }
    }
    if (!nearest)
        return;
    const uint32_t uid = m_entity->GetUID();
    // The way back only follows a refill that was queued: alone it would be a walk to where he
    // stands, given again at every idle step while the refill is refused.
    if (PushCommand("CmdResupply", sbArgList::Make(uid, nearest->GetUID(), int32_t(0), int32_t(-1))))
        PushCommand("CmdMoveTo",
                    sbArgList::Make(uid, double(here.x), double(here.y), double(heading), int32_t(0), int32_t(-1)));
}

// A unit without this kind of navigator is on no link. Teleports count here, so Update orders no
// drop in the middle of one.
bool iadBehaviorWaiting::IsOnLink() const
{
    const auto* navigator = dynamic_cast<const iapCoNavigator*>(m_navigator);
    return navigator && (navigator->IsOnGrapplin() || navigator->IsOnStaticLadder() ||
                         navigator->IsOnAerialLadder() || navigator->IsInTeleport());
}

// Picks what an idle fireman shows once no command is left and nothing is playing or requested.
// The cases go from the canon to ladders and ropes to the plain waiting animations, and the first
// that applies ends the method.
void iadBehaviorWaiting::UpdateIdlePose()
{
    if (!m_stack->IsEmpty())
        return;
    // Done before the fireman test, so an idle vehicle also has its sprinkler switched off.
    if (m_unit->GetProps().sprinklerActive)
        iacFireRules::SwitchSprinkler(m_unit, false);
    if (!IsFireman() || !m_player || !m_player->GetEntries().empty() || m_player->HasPendingRequest())
        return;
    if (m_unit->IsWaterCanonDeployed())
    {
        m_player->PlayTag("WAIT_DEPLOYED");
        return;
    }
    // On a ladder or a rope he holds the last pose of its climb.
    if (const auto* navigator = dynamic_cast<const iapCoNavigator*>(m_navigator))
    {
        const char* pose = navigator->IsOnAerialLadder()   ? "SingleChar\\sc_ladder_climb"
                           : navigator->IsOnStaticLadder() ? "SingleChar\\sc_vertical_ladder_climb"
                           : navigator->IsOnGrapplin()     ? "SingleChar\\sc_grappling_hook_climb"
                                                           : nullptr;
        if (pose)
        {
            sanSAnimDscr descriptor;
            descriptor.tag = "UNKNOW";
            descriptor.file = pose;
            descriptor.flags = 1; // held
            m_player->ClearQueue();
            // Jumping to the end shows the final pose at once instead of playing the climb again;
            // it is done only when the animation was accepted.
            if (m_player->PlayAnim(descriptor, 0.0f) != 0)
                m_player->JumpToEnd();
            return;
        }
    }
    // Gives 1 to 3 for draws from 0 to 32767: 10923 gives 1 + 32769 / 32768 = 2. The 64-bit
    // product cannot overflow for a 32-bit draw.
    const int32_t n = 1 + int32_t((3 * int64_t(s_GetRunTimeRandom().Next())) / 32768);
    char name[16];
    std::snprintf(name, sizeof name, "WAIT%d", n);
    m_player->CancelAnim();
    m_player->PlayTag(name);
}

// Walks the ring from the newest position back to older ones and returns the first that is free of
// heat. If none is, or without a grid, the newest is returned untested, so the result is a best
// effort.
mmPnt3<float> iadBehaviorWaiting::GetSafePosition()
{
    const sbGridManager* grid = m_link && m_link->simu ? m_link->simu->GetCellManager() : nullptr;
    const uint32_t uid = m_entity ? m_entity->GetUID() : 0;
    uint8_t index = m_safeIndex;
    for (uint32_t i = 0; i < SAFE_COUNT; ++i)
    {
        const mmPnt3<float>& p = m_safe[index];
        if (grid && grid->IsCellFree(uid, sbWorldToCell(p.x), sbWorldToCell(p.y), p, SEARCH_HEAT))
        {
            // The ring is turned back to the position found, so the next one recorded goes into
            // the slot after it.
            m_safeIndex = index;
            return p;
        }
        // Adding SAFE_COUNT before subtracting keeps the unsigned index from going below zero:
        // slot 0 is followed by the last slot.
        index = uint8_t((index + SAFE_COUNT - 1) % SAFE_COUNT);
    }
    return m_safe[m_safeIndex];
}

namespace
{
void SayHeldSearches(uint32_t count)
{
    kxERROR(-2, "%u more searches without target nor watering point not said", count);
}
} // namespace

kxReportLimiter& iadBehaviorWaiting::s_GetReportLimiter()
{
    // One limiter shared by all units, so the reports of many behaviours are held back together.
    static kxReportLimiter limiter;
    return limiter;
}

void iadBehaviorWaiting::s_SayHeldReports(bool all)
{
    for (const kxReportLimiter::Held& held : s_GetReportLimiter().TakeHeld(all))
        SayHeldSearches(held.count);
}

// Finds where the unit can fire at hotPoint, or at forcedPoint when there is none. The present
// place is tried first, then, if humanSearch is set, the cells around the target. On false,
// attackPoint may already hold the target's own position, so it must not be used.
bool iadBehaviorWaiting::FindAttackPosition(weEntity* hotPoint, mmPnt3<float>& attackPoint, int32_t flags,
                                            int32_t humanSearch, const spSectorReach::DistanceTable* sectors,
                                            const mmPnt3<float>* forcedPoint, int32_t* code)
{
    mmPnt3<float> target;
    sfiCoHotPoint* point = HotPointOf(hotPoint);
    if (hotPoint)
    {
        if (!iacFireRules::s_Position(hotPoint, attackPoint))
            return false;
        // attackPoint starts as the entity's position, while the aim may be a different target
        // position given by the hot point.
        target = attackPoint;
        if (point)
            point->GetTargetPosition(target);
    }
    else if (forcedPoint)
    {
        attackPoint = *forcedPoint;
        target = *forcedPoint;
    }
    else
    {
        uint32_t held = 0;
        const bool say = s_GetReportLimiter().Allow(0, held);
        // The held count is said first, so the log shows the gap before the next full message.
        if (held > 0)
            SayHeldSearches(held);
        if (say)
            kxERROR(-2, "_poEntity and _ForceWateringPosition are NULL pointers at the same time");
        return false;
    }
    if (!m_entity || !m_capacities)
        return false;
    // Vehicles may return to a banished fire; the ban holds for the other units.
    if (m_entity->GetType() != sbENTITY_FIREVEHICLE && point && IsBanished(point))
        return false;
    m_scratch = "attackfire";
    uint32_t searchFlags = uint32_t(flags);
    bool added = false;
    // A tired unit first looks for a place without heat. The flag is noted as added so that it can
    // be dropped again if nothing is found.
    if (IsTired() && !(searchFlags & SEARCH_HEAT))
    {
        searchFlags |= SEARCH_HEAT;
        added = true;
    }
    swSimuManager* simu = m_link ? m_link->simu : nullptr;
    const sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    const float rangeMin = m_capacities->fireAttack.fireAttackRangeMin;
    const float rangeMax = m_capacities->fireAttack.fireAttackRangeMax;
    mmPnt3<float> here;
    if (!Position(here))
        return false;
    for (;;)
    {
        int32_t found = iacFireRules::EvaluateFirePosition(simu, m_entity, m_scratch, target, here, rangeMin, rangeMax,
                                                           hotPoint, nullptr);
        if (code)
            *code = found;
        // Being able to hit the target is not enough: the unit's own cell must also pass the heat
        // and life tests, or it is sent elsewhere.
        if (found == CODE_OK && grid &&
            grid->IsCellFree(m_entity->GetUID(), sbWorldToCell(here.x), sbWorldToCell(here.y), here, searchFlags))
        {
            attackPoint = here;
            return true;
        }
        if (humanSearch)
        {
            mmPnt3<float> cell;
            const int32_t scanned = SearchAttackCell(cell, here, rangeMin, rangeMax, hotPoint, forcedPoint,
                                                     searchFlags, sectors);
            found = std::max(found, scanned);
            if (code)
                *code = found;
            if (scanned == CODE_OK)
            {
                attackPoint = cell;
                return true;
            }
        }
        // Second and last round: the heat condition this method added itself is lifted, since a
        // hot place is better than none. A condition the caller asked for is kept, and clearing
        // added ends the loop next time.
        if (added && (searchFlags & SEARCH_HEAT))
        {
            searchFlags &= ~SEARCH_HEAT;
            added = false;
            continue;
        }
        return false;
    }
}

// Scans the square of cells around the target and returns CODE_OK with the best cell in out.
// Otherwise the result is the highest failure code met, and out holds the target itself or is
// unchanged. The tests run from connection and height to distance, with the full firing check
// last.
int32_t iadBehaviorWaiting::SearchAttackCell(mmPnt3<float>& out, const mmPnt3<float>& unitPosition, float rangeMin,
                                             float rangeMax, weEntity* hotPoint, const mmPnt3<float>* forced,
                                             uint32_t flags, const spSectorReach::DistanceTable* sectors)
{
    sfiCoHotPoint* point = HotPointOf(hotPoint);
    mmPnt3<float> target;
    if (point)
    {
        iacFireRules::s_Position(hotPoint, target);
        point->GetTargetPosition(target);
    }
    else if (forced)
        target = *forced;
    else
        return CODE_NONE;
    out = target;
    swSimuManager* simu = m_link ? m_link->simu : nullptr;
    sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    if (!grid || !m_capacities || !m_entity)
        return CODE_NONE;
    // IsFiringCell reads the target from these members; they must be set before the scan, and the
    // two pointers are reset after it.
    m_evaluated = point;
    m_evaluatedEntity = hotPoint;
    m_evaluatedTarget = target;

    // One cell is 100 cm: a maximum range of 850 gives 8 cells each way.
    const int32_t half = int32_t(rangeMax / 100.0f);
    const int32_t tx = sbWorldToCell(target.x), ty = sbWorldToCell(target.y);
    const int32_t x0 = std::max(0, tx - half), x1 = std::min(int32_t(grid->GetWidth()) - 1, tx + half);
    const int32_t y0 = std::max(0, ty - half), y1 = std::min(int32_t(grid->GetHeight()) - 1, ty + half);
    m_testedCells.clear();
    m_testedTarget = hotPoint ? hotPoint->GetUID() : 0;
    const bool rings = m_entity->GetType() == sbENTITY_FIREVEHICLE || IsCanonUnit();
    const bool fireman = m_entity->GetType() == sbENTITY_FIREMAN;
    const float zLimit = rangeMax * m_capacities->fireAttack.fireAttackRangeZCoef;
    sbSectorManager& sectorManager = grid->GetSectorManager();
    std::set<Candidate, CandidateLess> found;
    int32_t running = CODE_NONE;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            if (rings)
            {
                // Vehicles and canon units test all cells up to distance 4 and beyond that only
                // rings 7, 11, 15 and so on, which saves most of the work. An offset of (5, 5)
                // gives 7 and is tested, (6, 0) gives 6 and is not.
                const int32_t d = int32_t(std::sqrt(float((x - tx) * (x - tx) + (y - ty) * (y - ty))));
                if (d > 4 && d % 4 != 3)
                    continue;
            }
            const sbCell* cell = grid->GetCell(x, y);
            if (!cell)
                continue;
            const mmPnt3<float> centre(sbCellCentre(x), sbCellCentre(y), cell->height);
            if (!sectorManager.ArePositionsConnected(centre, unitPosition, m_entity->GetUID()))
            {
                // running keeps the highest code over all cells, so the caller learns one reason
                // for the whole scan and not that of the last cell.
                running = std::max(running, int32_t(CODE_NOT_CONNECTED));
                continue;
            }
            // The height limit is a share of the range: with a maximum of 1000 and a coefficient
            // of 0.5, the target must be less than 500 cm above or below the aiming height of the
            // cell.
            if (!(std::fabs(target.z - (cell->height + AIM_HEIGHT)) < zLimit))
            {
                running = std::max(running, int32_t(CODE_HEIGHT));
                continue;
            }
            const float sq = PlanarSq(centre, target);
            if (sq > rangeMax * rangeMax)
            {
                running = std::max(running, int32_t(CODE_TOO_FAR));
                continue;
            }
            if (sq < rangeMin * rangeMin)
            {
                running = std::max(running, int32_t(CODE_TOO_NEAR));
                continue;
            }
            Candidate candidate;
            if (sectors && fireman)
            {
                // A fireman may use only sectors in the table; a cell outside them is passed over
                // without leaving a code.
                const auto it = sectors->find(cell->humanSector);
                if (it == sectors->end())
                    continue;
                candidate.reachable = it->second;
            }
            if (!IsFiringCell(x, y, centre, flags, running))
                continue;
            candidate.x = x;
            candidate.y = y;
            candidate.centre = centre;
            // Measured from the unit, not the target, so among equal cells the shortest walk wins.
            candidate.distanceSq = PlanarSq(centre, unitPosition);
            // Fire and heat do not exclude a cell here, they only rank it lower; the flags passed
            // to IsFiringCell decide what is forbidden.
            candidate.heat = (cell->flags & sbCELL_FIRE_ZONE_2) != 0;
            candidate.fire = (cell->flags & sbCELL_FIRE_ZONE_1) != 0;
            found.insert(candidate);
            if (!candidate.fire)
                m_testedCells.push_back(mmPnt2<float>(float(x), float(y)));
        }
    m_evaluated = nullptr;
    m_evaluatedEntity = nullptr;
    if (found.empty())
        return running;
    // The set is sorted best first, so its first element is the answer.
    out = found.begin()->centre;
    return CODE_OK;
}

// Checks one cell for SearchAttackCell, which must have set the evaluated target. Blocked or
// claimed cells and those not free under flags fail without a code; a failed firing check raises
// running to its code if that is higher.
bool iadBehaviorWaiting::IsFiringCell(int32_t cellX, int32_t cellY, const mmPnt3<float>& centre, uint32_t flags,
                                      int32_t& running)
{
    swSimuManager* simu = m_link ? m_link->simu : nullptr;
    const sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    const sbCell* cell = grid ? grid->GetCell(cellX, cellY) : nullptr;
    if (!cell || (cell->flags & (sbCELL_BLOCKED | sbCELL_WALKER)) || !m_entity || !m_capacities)
        return false;
    // The occupation test comes first because it spares the firing evaluation for cells that could
    // not be used anyway.
    if (!grid->IsCellFree(m_entity->GetUID(), cellX, cellY, centre, flags))
        return false;
    kxString profile("attackfire");
    const int32_t code = iacFireRules::EvaluateFirePosition(simu, m_entity, profile, m_evaluatedTarget, centre,
                                                            m_capacities->fireAttack.fireAttackRangeMin,
                                                            m_capacities->fireAttack.fireAttackRangeMax,
                                                            m_evaluatedEntity, nullptr);
    if (code != CODE_OK)
        running = std::max(running, code);
    return std::max(code, running) == CODE_OK;
}
