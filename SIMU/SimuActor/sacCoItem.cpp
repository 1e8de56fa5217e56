/*
 * Runs the item side of an entity: it passes news from the fire to observers, keeps a door's grid
 * cells and path strap in step with its state, and triggers explosions when life changes. Linking
 * or loading registers callbacks on the logical state and the damage state, and their changes then
 * drive the door and the explosion check. A usable door keeps its strap and changes the strap's
 * kind, while any other door blocks its cells until it is open or destroyed. The fire reaches
 * items through a table of calls filled at start-up. Release has to run while the entity is still
 * known, because detaching the callbacks goes through it.
 */
#include "SIMU/SimuActor/sacCoItem.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuAnim/sanAnimEntry.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuFire/sfiActorCalls.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

namespace
{
// A record already in the list is dropped, so adding it twice still means one call per event and
// one removal.
template <class Record> void AddOnce(kxVector<Record>& list, const Record& record)
{
    if (std::find(list.begin(), list.end(), record) == list.end())
        list.push_back(record);
}

template <class Record> void RemoveFirst(kxVector<Record>& list, const Record& record)
{
    auto it = std::find(list.begin(), list.end(), record);
    if (it != list.end())
        list.erase(it);
}

// The fire's calls on items, filled whenever this component is linked in.
[[maybe_unused]] const bool s_fireCallsInstalled = [] {
    sfiActorCalls& c = sfiGetActorCalls();
    // An unchecked cast: the component passed in must be an item or null.
    c.itemOf = [](weComponent* component) { return static_cast<sacCoItem*>(component); };
    c.itemEntity = [](const sacCoItem* item) { return item->GetEntity(); };
    c.itemOwnerUID = [](const sacCoItem* item) { return item->GetOwnerUID(); };
    c.itemType = [](const sacCoItem* item) { return item->GetItemType(); };
    c.setBlocking = [](sacCoItem* item, uint8_t blocking) { item->SetBlocking(blocking); };
    c.fireList = [](const sacCoItem* item) { return item->GetFireList(); };
    c.setFireList = [](sacCoItem* item, kxVector<sfiCoHotPoint*>* list) { item->SetFireList(list); };
    c.isOpen = [](const sacCoItem* item) { return item->IsOpen(); };
    c.hasNotifiedCrossing = [](const sacCoItem* item) { return item->HasNotifiedCrossing(); };
    c.notifyCrossing = [](sacCoItem* item, uint32_t hotPointUID) { item->NotifyCrossing(hotPointUID); };
    c.notifyBurst = [](sacCoItem* item) { item->NotifyBurst(); };
    c.notifySmoke = [](sacCoItem* item, uint32_t smokePointUID) { item->NotifySmoke(smokePointUID); };
    c.notifySmokeFlow = [](sacCoItem* item, float ratio) { item->NotifySmokeFlow(ratio); };
    c.onBackdraft = [](sacCoItem* item, uint32_t hotPointUID) { item->OnBackdraft(hotPointUID); };
    c.afterBackdraftIntensity = [](const sacCoItem* item) { return item->GetAfterBackdraftIntensity(); };
    c.afterBreakIntensity = [](const sacCoItem* item) { return item->GetAfterBreakIntensity(); };
    return true;
}();
} // namespace

// The neighbouring components may be gone already: Release is where the observers go.
sacCoItem::~sacCoItem()
{
    delete m_defaultEntry;
}

void sacCoItem::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        props->DeclareEnum("ITEM", "Type", &m_itemType, 0x01, "Item type");
        props->DeclareString("DISPLAY", "DefaultAnim", &m_defaultAnim, 0, "Default anim");
        props->DeclareF32("OPENING", "AfterBackdraftIntensity", &m_afterBackdraftIntensity, 0,
                          "HP Intensity after a backdraft");
        props->DeclareF32("OPENING", "AfterBreakIntensity", &m_afterBreakIntensity, 0,
                          "HP Intensity after a Window or Door was break");
    }
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    // A door's leaf turns by its logical state's animations, held where they end.
    if (IsDoor() && entity)
    {
        if (auto* player = dynamic_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER)))
            player->SetEvalFlag(false);
        if (auto* position = dynamic_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
        {
            position->SetOccupationType(OPENING_OCCUPATION_TYPE);
            position->SetOccupationActive(true);
        }
        // The flag tells the explosion how an old door record is laid out, so it has to be set
        // before that component is loaded. A component the entity does not have at this point is
        // passed over.
        if (auto* explosion = dynamic_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION)))
            explosion->SetDoorFlag(true);
    }
}

void sacCoItem::Release()
{
    // Must come before m_entity is cleared, as it asks the entity which observed components still
    // exist; GetPlayList below needs the entity too.
    UnregisterObservers();
    // The entry dies with this component: a play list that outlives it must not keep playing it.
    if (sanCoAnimPlayList* list = m_defaultEntry ? GetPlayList() : nullptr)
        for (uint32_t i = 0; const sanAnimEntry* entry = list->GetEntry(i); ++i)
            if (entry == m_defaultEntry)
            {
                list->Clear();
                break;
            }
    weComponent::Release();
    m_entity = nullptr;
}

void sacCoItem::Link(uint32_t ownerUID)
{
    weComponent::Link(ownerUID);
    RegisterObservers();
    MakeDefaultAnimEntry();
}

sanCoAnimPlayList* sacCoItem::GetPlayList() const
{
    return m_entity ? dynamic_cast<sanCoAnimPlayList*>(m_entity->GetComponent(weCOMP_SAN_ANIM_PLAY_LIST)) : nullptr;
}

void sacCoItem::MakeDefaultAnimEntry()
{
    sanCoAnimPlayList* list = GetPlayList();
    // A list that was found proves m_entity is set, which the lookups below rely on. Linking and
    // loading both call this, so an entry already made is kept.
    if (!list || m_defaultAnim.IsEmpty() || m_defaultEntry)
        return;
    m_defaultEntry = new sanAnimEntry();
    m_defaultEntry->file = m_defaultAnim;
    m_defaultEntry->playMode = sanPLAY_LOOP;
    m_defaultEntry->rootMotion = 0;
    m_defaultEntry->hold = 0;
    auto* position = dynamic_cast<sbCoSimplePosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = dynamic_cast<sbCoSimplePosition*>(m_entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    list->Queue(m_defaultEntry, position ? position->GetNode() : nullptr);
}

sacCoDamageState* sacCoItem::GetDamageState() const
{
    return m_entity ? dynamic_cast<sacCoDamageState*>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
}

sacCoLogicalState* sacCoItem::GetLogicalState() const
{
    return m_entity ? dynamic_cast<sacCoLogicalState*>(m_entity->GetComponent(weCOMP_SAC_LOGICAL_STATE)) : nullptr;
}

void sacCoItem::RegisterObservers()
{
    // Linking and loading both come here: an observer registered twice would run twice per change.
    if (IsDoor() && !m_observedStates)
        if ((m_observedStates = GetLogicalState()))
            m_observedStates->AddObserver(&s_OnDoorStateChanged, this);
    // Items of all types watch their life points, while the logical state is watched for doors
    // alone. A component that is not there leaves its pointer null, so a later call tries again.
    if (!m_observedDamage)
        if ((m_observedDamage = GetDamageState()))
            m_observedDamage->AddLifeObserver(&s_OnItemLifeChanged, this);
}

void sacCoItem::UnregisterObservers()
{
    // The entity deletes its components in any order: only observers of components still present.
    if (m_observedStates && m_entity && m_entity->GetComponent(weCOMP_SAC_LOGICAL_STATE) == m_observedStates)
        m_observedStates->RemoveObserver(&s_OnDoorStateChanged, this);
    if (m_observedDamage && m_entity && m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE) == m_observedDamage)
        m_observedDamage->RemoveLifeObserver(&s_OnItemLifeChanged, this);
    m_observedStates = nullptr;
    m_observedDamage = nullptr;
}

bool sacCoItem::IsDestroyed() const
{
    const sacCoDamageState* damage = GetDamageState();
    if (!damage)
        return false;
    if (damage->GetLifePoints() <= 0.0f)
        return true;
    // The last of at least two damage steps also counts as destroyed: with 3 steps that is step 2.
    // With 1 step, step 0 would be first and last at once, and with none the subtraction would
    // wrap around.
    const uint32_t steps = damage->GetNbDamageSteps();
    return steps >= 2 && damage->GetCurrentDamageStep() == steps - 1;
}

bool sacCoItem::IsOpen() const
{
    const sacCoLogicalState* states = GetLogicalState();
    // Any other state name counts as not open, and so does a missing logical state.
    return states && states->GetCurrentStateName().EqualsNoCase("open");
}

bool sacCoItem::IsOnFrontSide(const mmPnt3<float>& point) const
{
    auto* position =
        m_entity ? dynamic_cast<sbCoSimplePosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (!position && m_entity)
        position = dynamic_cast<sbCoSimplePosition*>(m_entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    if (!position)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    mmMatrix44 m;
    sbCoSimplePosition::s_BuildNodeMatrix(m, pose.position, pose.rotation);
    // Row 1 of the matrix is the item's own Y axis, and a negative product with its reverse puts
    // the point on the +Y side. For an unrotated item at the origin, (0, 50, 0) gives -50 and
    // true; a point in the plane gives 0 and false.
    const mmPnt3<float> minusY(-m.m[1][0], -m.m[1][1], -m.m[1][2]);
    return mmPnt3<float>::Dot(point - pose.position, minusY) < 0.0f;
}

void sacCoItem::s_Notify(const kxVector<sacActionObserver>& observers, uint32_t argument)
{
    const kxVector<sacActionObserver> copy = observers; // an observer may remove itself
    for (const sacActionObserver& o : copy)
        o.callback(argument, o.user);
}

void sacCoItem::OnBackdraft(uint32_t hotPointUID)
{
    if (!IsDoor())
        return;
    // A UID that does not lead to a hot point stops everything, the observers included.
    weEntity* source = sacCoUnit::s_FindEntity(hotPointUID);
    if (!source || source->GetType() != sbENTITY_HOTPOINT)
        return;
    // The burst blows through the door as a blast of its own.
    if (auto* explosion = m_entity ? dynamic_cast<sacCoExplosion*>(m_entity->GetComponent(weCOMP_SAC_EXPLOSION)) : nullptr)
    {
        sbEntitySet reached;
        explosion->Explode(reached);
        // Takes life and stamina but feeds no hot points. This does not go through CheckExplosion,
        // so CanExplode and the exploded state play no part and the explosion's observers are not
        // called. A door without an explosion component still notifies below.
        explosion->ApplyBlast(reached, true, false, true);
    }
    s_Notify(m_backdraftObservers, hotPointUID);
}

void sacCoItem::NotifyCrossing(uint32_t hotPointUID)
{
    if (m_crossedNotified)
        return;
    // Set before the calls, so an observer that leads back here finds the crossing already
    // reported.
    m_crossedNotified = 1;
    s_Notify(m_crossingObservers, hotPointUID);
}

void sacCoItem::NotifyBurst()
{
    if (m_burstNotified)
        return;
    m_burstNotified = 1;
    s_Notify(m_burstObservers, 0);
}

void sacCoItem::NotifySmoke(uint32_t smokeSourceUID)
{
    s_Notify(m_smokeObservers, smokeSourceUID);
}

void sacCoItem::NotifySmokeFlow(float ratio)
{
    const kxVector<sacUpdateActionObserver> copy = m_smokeFlowObservers;
    // The callback gets the address of this call's own parameter, so it must copy the ratio rather
    // than keep the pointer.
    for (const sacUpdateActionObserver& o : copy)
        o.callback(m_ownerUID, o.user, &ratio);
}

// The pair is given as user, then callback, the reverse of sacCoExplosion::AddObserver; removal
// has to pass the same pair.
void sacCoItem::AddBackdraftObserver(void* user, sacActionObserver::Callback callback)
{
    AddOnce(m_backdraftObservers, {user, callback});
}
void sacCoItem::RemoveBackdraftObserver(void* user, sacActionObserver::Callback callback)
{
    RemoveFirst(m_backdraftObservers, {user, callback});
}
void sacCoItem::AddSmokeObserver(void* user, sacActionObserver::Callback callback)
{
    AddOnce(m_smokeObservers, {user, callback});
}

void sacCoItem::RemoveSmokeObserver(void* user, sacActionObserver::Callback callback)
{
    RemoveFirst(m_smokeObservers, {user, callback});
}

void sacCoItem::AddSmokeFlowObserver(void* user, sacUpdateActionObserver::Callback callback)
{
    AddOnce(m_smokeFlowObservers, {user, callback});
}
void sacCoItem::RemoveSmokeFlowObserver(void* user, sacUpdateActionObserver::Callback callback)
{
    RemoveFirst(m_smokeFlowObservers, {user, callback});
}
void sacCoItem::AddCrossingObserver(void* user, sacActionObserver::Callback callback)
{
    AddOnce(m_crossingObservers, {user, callback});
}
void sacCoItem::RemoveCrossingObserver(void* user, sacActionObserver::Callback callback)
{
    RemoveFirst(m_crossingObservers, {user, callback});
}
void sacCoItem::AddBurstObserver(void* user, sacActionObserver::Callback callback)
{
    AddOnce(m_burstObservers, {user, callback});
}
void sacCoItem::RemoveBurstObserver(void* user, sacActionObserver::Callback callback)
{
    RemoveFirst(m_burstObservers, {user, callback});
}

void sacCoItem::SupplyStep(const cglSFrameInfo* step)
{
    const auto* capacity =
        m_entity ? dynamic_cast<const sacCoCapacity*>(m_entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    sacItemCapacitiesSet* set = capacity ? capacity->GetItemSet() : nullptr;
    // A resupply radius of exactly 0 means the item supplies nothing, and the scan is skipped. A
    // set that was found also proves m_entity is set for the lookups below.
    if (!set || set->reserve.resupplyRadius == 0.0f)
        return;
    auto* position = dynamic_cast<sbCoSimplePosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = dynamic_cast<sbCoSimplePosition*>(m_entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    if (!position)
        return;
    set->reserve.ResupplyScan(step, m_entity, position, m_resupplyNodes, m_resupplyFlows, m_resupplyUIDs);
}

bool sacCoItem::IsUsable() const
{
    const auto* capacity =
        m_entity ? dynamic_cast<const sacCoCapacity*>(m_entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    // This answer splits doors into two kinds. A usable one leaves its cells free and has its
    // strap's kind changed by SetStrapKind; any other goes through UpdateDoorPassage. An item
    // without capacities is not usable.
    const sacItemCapacitiesSet* set = capacity ? capacity->GetItemSet() : nullptr;
    return set && set->couldBeUse;
}

void sacCoItem::OnEnterLevel()
{
    if (!IsDoor())
        return;
    if (IsUsable())
    {
        // Whatever the stored bytes say, a usable door frees its cells and registers its strap.
        m_doorBlocking = 1;
        SetDoorBlocking(false);
        // SetDoorPassable returns when the flag already matches, so the flag is cleared first to
        // force the registration.
        m_doorPassable = 0;
        SetDoorPassable(true);
    }
    else
        UpdateDoorPassage();
}

void sacCoItem::OnLeaveLevel()
{
    if (!IsDoor())
        return;
    // Done for both kinds of door. The entity's position and the path manager must still be
    // reachable, or the cells and routes stay as they are.
    SetDoorBlocking(false);
    SetDoorPassable(false);
}

void sacCoItem::UpdateDoorPassage()
{
    if (!IsDoor() || IsUsable())
        return;
    // Cells and strap move together, and a destroyed door lets walkers through whatever state its
    // leaf is in.
    const bool passable = IsDestroyed() || IsOpen();
    SetDoorBlocking(!passable);
    SetDoorPassable(passable);
}

void sacCoItem::SetDoorBlocking(bool blocking)
{
    // Asking to block twice stops here, while a request to free the cells runs through whatever
    // the flag says.
    if (!IsDoor() || (m_doorBlocking != 0 && blocking))
        return;
    m_doorBlocking = blocking ? 1 : 0;
    auto* position =
        m_entity ? dynamic_cast<sbCoEntityPosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (!position)
        return;
    // A door turning is no change of the level's layout: the sectors keep their state.
    sbGridManager* grid = position->GetGrid();
    // Read before the occupation changes below and put back at the end, so a flag that was already
    // set is kept as well.
    const bool sectorsDirty = grid && grid->AreSectorsDirty();
    position->SetOccupationMode(sbOCCUPATION_MANUAL);
    const int32_t x = position->GetGridX();
    const int32_t y = position->GetGridY();
    // A door without a footprint gets its own cell as an opening, so the loop below has something
    // to act on.
    if (position->GetFootprint().empty())
        position->AddOccupationCell(x, y, sbCELL_OPENING);
    const sbFootprint designer = position->GetFootprint(); // changed by the loop
    for (const sbFootprintCell& cell : designer)
    {
        // Cells not marked as an opening are left alone. Offsets count from the door's own cell: a
        // door at (12, 7) with an opening at dx 1, dy 0 acts on (13, 7).
        if ((cell.flag & sbCELL_OPENING) == 0)
            continue;
        if (blocking)
            position->AddOccupationCell(x + cell.dx, y + cell.dy, sbCELL_BLOCKED);
        else
            position->RemoveOccupationCell(x + cell.dx, y + cell.dy, sbCELL_BLOCKED);
    }
    if (grid)
        grid->SetSectorsDirty(sectorsDirty);
}

void sacCoItem::SetDoorPassable(bool passable)
{
    if (!IsDoor() || (m_doorPassable != 0) == passable)
        return;
    m_doorPassable = passable ? 1 : 0;
    spPathCalculator* calculator = m_paths ? m_paths->GetCalculator() : nullptr;
    const uint32_t uid = m_entity ? m_entity->GetUID() : m_ownerUID;
    if (!passable)
    {
        // Routes through the door are found by its UID, the same key AddDoorStrap is given below.
        if (calculator)
            calculator->InvalidateStrapRoutes(uid);
        return;
    }
    auto* commun =
        m_entity ? dynamic_cast<sbCoCommunEntity*>(m_entity->GetComponent(weCOMP_SB_COMMUN_ENTITY)) : nullptr;
    kxVector<sbDummy*> uses;
    if (commun)
        commun->FindDummies(kxString("use"), uses);
    // The strap runs between two points, so with fewer than two dummies the door gets none;
    // dummies after the first two are ignored.
    if (uses.size() < 2)
    {
        kxERROR(kxERR_TRACE, "DoorStrap Error. Dummies 'use1' and 'use2' not found in door '%s'(%d)",
                m_entity ? m_entity->GetName().GetText() : "", static_cast<int32_t>(uid));
        return;
    }
    if (!calculator)
        return;
    mmPnt3<float> one, two;
    uses[0]->GetWorldPosition(one);
    uses[1]->GetWorldPosition(two);
    sbSPosition pose;
    auto* position =
        m_entity ? dynamic_cast<sbCoSimplePosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    // Without an entity position the middle between the two points stands in: (0, 0, 0) and (200,
    // 0, 0) give (100, 0, 0).
    if (position)
        position->GetPosition(pose);
    else
        pose.position = (one + two) * 0.5f;
    // A door that is not usable comes here when it is open or destroyed, so the last argument can
    // be false for usable doors alone.
    calculator->AddDoorStrap(uid, one, two, pose.position, IsDestroyed() || IsOpen() || !IsUsable());
}

void sacCoItem::SetStrapKind(uint8_t kind)
{
    spPathCalculator* calculator = m_paths ? m_paths->GetCalculator() : nullptr;
    if (!calculator || !m_entity)
        return;
    spSectorRouteCalculator& routes = calculator->GetSectorRoutes();
    spGraphStrap* strap = routes.FindStrap(m_entity->GetUID());
    spGraphStrap* pair = strap && strap->paired ? routes.GetStrap(strap->paired) : nullptr;
    // A strap may be paired with a second one; both, and the nodes at their ends, take the kind,
    // so the graph agrees whichever of them is read. Null entries are passed over, so a door
    // without a strap changes nothing.
    for (spGraphStrap* s : {strap, pair})
    {
        if (!s)
            continue;
        s->kind = kind;
        if (s->nodeA)
            s->nodeA->kind = kind;
        if (s->nodeB)
            s->nodeB->kind = kind;
    }
    // A door that closes may block the routes through it: their walkers stop (an opening blocks none).
    if (kind != spSTRAP_CLOSED_DOOR)
        return;
    for (const spGraphStrap* s : {strap, pair})
        if (s)
        {
            // Reported after both straps carry the new kind, so the hook sees a finished change.
            // The record lives on the stack and its pointer ends with the call.
            const spRouteGraphChange change{s->nodeA, s->nodeB, s};
            sbHookRouteGraphChanged(&change);
        }
}

void sacCoItem::s_OnDoorStateChanged(sacCoLogicalState* states, void* user)
{
    auto* self = static_cast<sacCoItem*>(user);
    ++self->m_doorStateChanges;
    // The two kinds of door read the state name differently. One that is not usable needs "open"
    // to let walkers through, unless destroyed; a usable one counts as open in any state but
    // "close". A state between the two blocks the first and not the second.
    if (!self->IsUsable())
        self->UpdateDoorPassage();
    else if (states)
        self->SetStrapKind(states->GetCurrentStateName().EqualsNoCase("close") ? spSTRAP_CLOSED_DOOR
                                                                                : spSTRAP_OPEN_DOOR);
}

void sacCoItem::s_OnItemLifeChanged(sacCoDamageState* damage, bool stepChanged, void* user)
{
    auto* self = static_cast<sacCoItem*>(user);
    ++self->m_lifeChanges;
    // Runs for items of all types and before the door work. When the life was lost to another
    // blast, this check is what sets off the next explosion, nested inside the first.
    if (auto* explosion =
            self->m_entity ? dynamic_cast<sacCoExplosion*>(self->m_entity->GetComponent(weCOMP_SAC_EXPLOSION)) : nullptr)
        explosion->CheckExplosion();
    // A life change within the same damage step that leaves life above 0 does not touch the door:
    // a drop from 80 to 60 without a new step ends here.
    if (!self->IsDoor() || !damage || (!stepChanged && damage->GetLifePoints() > 0.0f))
        return;
    if (!self->IsUsable())
        self->UpdateDoorPassage();
    else
        self->SetStrapKind(damage->GetLifePoints() != 0.0f ? spSTRAP_CLOSED_DOOR : spSTRAP_OPEN_DOOR);
}

bool sacCoItem::Serialize(kxStreamIO& stream, uint32_t version)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v))
        return false;
    bool ok = weComponent::Serialize(stream, version);
    // Fields are read by record version: the break intensity from 6 on, the backdraft intensity
    // from 3, the type from 2. Version 4 alone holds 1 + 24 + 1 = 26 further bytes, which are
    // skipped. A field the record lacks keeps the value it had, and the first failure stops the
    // rest.
    ok = ok && (v <= 5 || stream.Move(m_afterBreakIntensity));
    ok = ok && (v < 3 || stream.Move(m_afterBackdraftIntensity));
    ok = ok && (v <= 1 || stream.Move(m_itemType));
    ok = ok && (v != 4 || stream.Skip(1 + 6 * 4 + 1));
    if (!ok)
    {
        if (reading)
            kxERROR(kxERR_FAILED, "Item record of entity (%u) cut short", m_ownerUID);
        return false;
    }
    if (reading)
    {
        // Comes after the fields, since the loaded type decides whether the logical state is
        // observed; both calls skip what linking already did.
        RegisterObservers();
        MakeDefaultAnimEntry();
    }
    return wbSerializeTag(stream, wbTAG_END);
}
