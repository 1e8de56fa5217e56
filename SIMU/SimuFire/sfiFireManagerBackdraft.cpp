// The backdraft of the fire manager: dormant groups of hot points and their burst.
#include "SIMU/SimuFire/sfiActorCalls.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
constexpr uint32_t kDoor = 1;
constexpr uint32_t kWindow = 2;

// Gives null for a null point and for a smoke point, so the walks below can pass every neighbour
// through it and go on only with hot points.
sfiCoHotPoint* Hot(sfiCoPoint* point)
{
    return point && point->IsHot() ? static_cast<sfiCoHotPoint*>(point) : nullptr;
}

// CheckBackdraft relies on null for a null item: it skips the empty entry before asking for its
// type.
sacCoDamageState* DamageOf(const sacCoItem* item)
{
    return item ? sfiDamageOf(sfiGetActorCalls().itemEntity(item)) : nullptr;
}

// An item without an entity falls back to its owner UID. BackdraftThroughItem compares the result
// with the opening entity of a link.
uint32_t OwnerOf(const sacCoItem* item)
{
    const sfiActorCalls& calls = sfiGetActorCalls();
    weEntity* entity = calls.itemEntity(item);
    return entity ? entity->GetUID() : calls.itemOwnerUID(item);
}

// Walks the group from point through the points that pass the filter, calling visit on each once.
template <class Filter, class Visit>
void WalkGroup(sfiCoHotPoint* point, sfiFireManager::Visited& visited, Filter filter, Visit visit)
{
    // The filter comes before the insertion, so a refused point is not recorded and the walk does
    // not pass through it. The insertion ends the recursion when the points form a ring.
    if (!point || !filter(point) || !visited.insert(point).second)
        return;
    // The visit may clear the very flag the filter tests. This point has already passed, so the
    // walk still goes on to its neighbours.
    visit(point);
    for (sfiCoPoint* q : point->GetInfluencers())
        WalkGroup(Hot(q), visited, filter, visit);
    for (sfiCoPoint* q : point->GetLinkNeighbours())
        WalkGroup(Hot(q), visited, filter, visit);
}
} // namespace

// Intensity 30 of a maximum of 120 gives 25. A maximum of zero or less gives 100, which avoids the
// division and counts the point as fully burning in the sleep tests.
float sfiFireManager::s_Percentage(const sfiCoHotPoint* p)
{
    return p->GetIntensityMax() > 0.0f ? p->GetIntensity() / p->GetIntensityMax() * 100.0f : 100.0f;
}

float sfiFireManager::s_AfterBackdraftIntensity(const sacCoItem* item)
{
    const OpeningHooks& h = s_openingHooks;
    if (!item)
        return 50.0f;
    // A hook that is set replaces the actor call; both are reached only with a non-null item.
    return h.afterBackdraftIntensity ? h.afterBackdraftIntensity(item, h.context)
                                     : sfiGetActorCalls().afterBackdraftIntensity(item);
}

float sfiFireManager::s_AfterBreakIntensity(const sacCoItem* item)
{
    const OpeningHooks& h = s_openingHooks;
    if (!item)
        return 20.0f;
    return h.afterBreakIntensity ? h.afterBreakIntensity(item, h.context)
                                 : sfiGetActorCalls().afterBreakIntensity(item);
}

// Follows hot neighbours whatever their MakeBackdraft flag, so one reachable hot point below its
// own threshold keeps the whole group awake.
bool sfiFireManager::CanSleep(const sfiCoHotPoint* p, Visited& visited)
{
    if (s_Percentage(p) < p->GetSleepingThreshold())
        return false;
    // A point met again counts as true: it has passed its threshold, and the call that first
    // entered it judges its neighbours.
    if (!visited.insert(p).second)
        return true;
    for (sfiCoPoint* q : p->GetInfluencers())
        if (Hot(q) && !CanSleep(Hot(q), visited))
            return false;
    for (sfiCoPoint* q : p->GetLinkNeighbours())
        if (Hot(q) && !CanSleep(Hot(q), visited))
            return false;
    return true;
}

// The walk follows the MakeBackdraft flag, so waking a group has to come before
// ClearMakeBackdraft. Only waking sends the burst notice, and only for doors.
void sfiFireManager::SetSleeping(bool value, sfiCoHotPoint* p, Visited& visited)
{
    WalkGroup(p, visited, [](const sfiCoHotPoint* q) { return q->GetMakeBackdraft(); },
              [value](sfiCoHotPoint* q) {
                  q->SetSleepingFlag(value);
                  s_OnPointActivationChanged(q);
                  if (value)
                      return;
                  for (sacCoItem* item : q->GetDamagedItems())
                  {
                      if (!item || sfiGetActorCalls().itemType(item) != kDoor)
                          continue;
                      if (s_openingHooks.notifyBurst)
                          s_openingHooks.notifyBurst(item, s_openingHooks.context);
                      else
                          sfiGetActorCalls().notifyBurst(item);
                  }
              });
}

void sfiFireManager::ClearBackdraftRequest(sfiCoHotPoint* p, Visited& visited)
{
    WalkGroup(p, visited, [](const sfiCoHotPoint* q) { return q->HasBackdraftRequest(); },
              [](sfiCoHotPoint* q) { q->ClearBackdraftRequestFlags(); });
}

// Only sleeping points are lit, so this has to run before SetSleeping(false); with p awake the
// walk ends at once. The point stopUID is not lit, and what lies behind it is lit only if another
// path leads there.
void sfiFireManager::IgniteBackdraftGroup(float intensity, sfiCoHotPoint* p, uint32_t stopUID, Visited& visited)
{
    WalkGroup(p, visited,
              [stopUID](const sfiCoHotPoint* q) { return q->GetPointUID() != stopUID && q->IsSleeping(); },
              [intensity](sfiCoHotPoint* q) {
                  q->SetIntensity(intensity);
                  q->Activate(true);
              });
}

void sfiFireManager::BlowWindows(sfiCoHotPoint* p, Visited& visited)
{
    WalkGroup(p, visited, [](const sfiCoHotPoint* q) { return q->GetMakeBackdraft(); },
              [](sfiCoHotPoint* q) {
                  // A copy: a destroyed window may change the point's item list.
                  const kxVector<sacCoItem*> items = q->GetDamagedItems();
                  const sfiActorCalls& calls = sfiGetActorCalls();
                  for (sacCoItem* item : items)
                  {
                      sacCoDamageState* damage = item && calls.itemType(item) == kWindow ? DamageOf(item) : nullptr;
                      // The hit equals the life left: a window with 35 points takes 35. One
                      // already at zero is not hit again.
                      if (damage && calls.lifePoints(damage) > 0.0f)
                          calls.applyHit(damage, calls.lifePoints(damage), false);
                  }
              });
}

void sfiFireManager::ClearMakeBackdraft(sfiCoHotPoint* p, Visited& visited)
{
    WalkGroup(p, visited, [](const sfiCoHotPoint* q) { return q->GetMakeBackdraft(); },
              [](sfiCoHotPoint* q) { q->SetMakeBackdraft(false); });
}

void sfiFireManager::CheckBackdraft(sfiCoHotPoint* p)
{
    // The request goes first. If it bursts the group, p's flag is off and the next test returns;
    // if TriggerBackdraft gives up early, a damaged opening below can still start the burst.
    if (p->HasBackdraftRequest())
        TriggerBackdraft(p, p->GetEntityBackdraft(), p->GetBackdraftDstHotPoint());
    if (!p->GetMakeBackdraft())
        return;
    const sfiActorCalls& calls = sfiGetActorCalls();
    for (sacCoItem* item : p->GetDamagedItems())
    {
        const sacCoDamageState* damage = DamageOf(item);
        // Only an item that has lost life goes on: 80 of 100 passes, 100 of 100 is skipped.
        if (!damage || calls.maxLifePoints(damage) <= calls.lifePoints(damage))
            continue;
        if (calls.itemType(item) == kDoor || calls.itemType(item) == kWindow)
        {
            BackdraftThroughItem(p, item);
            return;
        }
    }
}

void sfiFireManager::CheckSleep(sfiCoHotPoint* p)
{
    if (!p->GetMakeBackdraft() || p->IsSleeping() || s_Percentage(p) < p->GetSleepingThreshold())
        return;
    Visited visited;
    if (!CanSleep(p, visited))
        return;
    // A new set is needed: the one CanSleep filled already holds p, and the walk would stop there.
    Visited set;
    SetSleeping(true, p, set);
}

// The order matters. Lighting needs the points still asleep, so it precedes the waking; waking and
// blowing the windows both follow MakeBackdraft, so that flag is cleared last. Each walk takes its
// own visited set, as a used one would stop it at p.
void sfiFireManager::TriggerBackdraft(sfiCoHotPoint* p, uint32_t opening, uint32_t destination)
{
    weEntity* entity = s_FindEntity(opening);
    if (!entity || entity->GetType() != sbENTITY_ITEM)
        return; // the request stays until the group bursts otherwise or is reset
    sacCoItem* item = sfiItemOf(entity);
    Visited requests;
    ClearBackdraftRequest(p, requests);
    Visited ignited;
    IgniteBackdraftGroup(s_AfterBackdraftIntensity(item), p, destination, ignited);
    Visited woken;
    SetSleeping(false, p, woken);
    Visited windows;
    BlowWindows(p, windows);
    Visited cleared;
    ClearMakeBackdraft(p, cleared);
    if (item && s_openingHooks.onBackdraft)
        s_openingHooks.onBackdraft(item, p->GetPointUID(), s_openingHooks.context);
    else if (item)
        sfiGetActorCalls().onBackdraft(item, p->GetPointUID());
}

// The burst through a damaged opening: the point on its far side becomes the stop, so the fire is
// not lit across it. Other windows and pending requests are left as they are.
void sfiFireManager::BackdraftThroughItem(sfiCoHotPoint* p, sacCoItem* item)
{
    uint32_t stop = 0;
    kxVector<sfiHotPointLink*> links;
    m_links.CollectLinks(p, links);
    for (const sfiHotPointLink* link : links)
        if (link->GetOpeningEntity() == OwnerOf(item))
        {
            // p may be either end of the link, so the other end is picked by comparison.
            const sfiCoPoint* other = link->GetFirst() == p ? link->GetSecond() : link->GetFirst();
            stop = other ? other->GetPointUID() : 0;
            break;
        }
    Visited ignited;
    IgniteBackdraftGroup(s_AfterBreakIntensity(item), p, stop, ignited);
    Visited woken;
    SetSleeping(false, p, woken);
    Visited cleared;
    ClearMakeBackdraft(p, cleared);
}
