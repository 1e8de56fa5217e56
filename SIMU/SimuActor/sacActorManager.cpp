#include "SIMU/SimuActor/sacActorManager.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "WORLD/WorldBase/wbTag.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "WORLD/WorldEntity/weComponentCast.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
bool IsActorType(uint16_t type)
{
    return type == sbENTITY_ITEM || type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
}

// The component as T, null when it is none (a per-class memo of the cast spares the steps' walks a
// full dynamic_cast per actor).
template <class T>
T* ComponentAs(weComponent* component)
{
    return weComponentCast<T>(component);
}

sacCoUnit* UnitOf(weEntity* entity)
{
    const uint16_t type = entity->GetType();
    if (type != sbENTITY_FIREMAN && type != sbENTITY_FIREVEHICLE)
        return nullptr;
    return ComponentAs<sacCoUnit>(entity->GetComponent(weCOMP_SAC_UNIT));
}

sacCoCivil* CivilOf(weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_CIVIL)
        return nullptr;
    return ComponentAs<sacCoCivil>(entity->GetComponent(weCOMP_SAC_CIVIL));
}

// The simulated pose of the entity's position component (entity position, else simple position).
bool GetPose(weEntity* entity, sbSPosition& out)
{
    auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    if (!position)
        return false;
    position->GetPosition(out);
    return true;
}

} // namespace

sacActorManager::~sacActorManager()
{
    if (sacCoDamageState::s_GetActiveEntityList() == &m_active)
        sacCoDamageState::s_SetActiveEntityList(nullptr);
}

bool sacActorManager::Init(weComponentManager* simuManager)
{
    Create();
    m_simu = simuManager;
    sacCoDamageState::s_SetActiveEntityList(&m_active); // damage states keep their gauges and marks here
    return true;
}

bool sacActorManager::LevelCreate(uint32_t levelType, wpPropertySet*, sbGridManager* grid, spPathManager* paths)
{
    const bool ok = wmBaseManager::LevelCreate(levelType);
    StopObservingGrid();
    if (grid)
    {
        grid->AddObserver(GetGridObserver());
        m_grid = grid;
    }
    m_paths = paths;
    return ok;
}

sbGridObserver sacActorManager::GetGridObserver()
{
    sbGridObserver observer;
    observer.add = &s_OnGridEntityPlaced;
    observer.remove = &s_OnGridEntityRemoved;
    observer.move = &s_OnGridEntityMoved;
    observer.user = this;
    return observer;
}

void sacActorManager::StopObservingGrid()
{
    if (m_grid)
        m_grid->RemoveObserver(GetGridObserver());
    m_grid = nullptr;
}

namespace
{
weEntity* EntityOf(const sbSGridEntity& record)
{
    sbSGridEntity resolved = record;
    sbGridManager::ResolveEntity(resolved);
    return resolved.entity;
}
} // namespace

bool sacActorManager::RegisterStaticLadder(weEntity* entity, uint32_t uid) const
{
    if (!entity || entity->GetType() != sbENTITY_ITEM)
        return true;
    auto* item = dynamic_cast<sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM));
    if (!item || item->GetItemType() != STATIC_LADDER_ITEM_TYPE)
        return true;
    auto* commun = dynamic_cast<sbCoCommunEntity*>(entity->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    sbDummy* down = commun ? commun->FindDummy(kxString("climbdown")) : nullptr;
    sbDummy* out = commun ? commun->FindDummy(kxString("climbout")) : nullptr;
    if (!down || !out)
        return false;
    if (spPathCalculator* calculator = m_paths ? m_paths->GetCalculator() : nullptr)
    {
        mmPnt3<float> bottom, top;
        down->GetWorldPosition(bottom);
        out->GetWorldPosition(top);
        calculator->AddStaticLadderStrap(uid, bottom, top); // replaces the ladder's earlier strap
    }
    return true;
}

void sacActorManager::FeedTriggers(uint32_t uid, bool removed, const weEntity* entity)
{
    if (m_triggers.empty())
        return;
    // A zone itself placed, moved or taken away. Zones are made only for trigger entities: the tree of
    // zones is searched only for those (or when the entity is not known), not for every entity.
    if (!entity || entity->GetType() == sbENTITY_TRIGGER)
        if (const auto it = m_triggers.find(uid); it != m_triggers.end())
            m_triggerIndex.MarkDirty(it->second);
    std::vector<sacCoTrigger*> visit;
    visit.swap(m_visit); // a scratch list kept from call to call
    m_triggerIndex.Collect(uid, visit, removed);
    for (sacCoTrigger* trigger : visit)
        if (removed)
            trigger->OnEntityRemoved(uid);
        else
            trigger->OnEntityMoved(uid);
    visit.clear();
    m_visit.swap(visit);
}

void sacActorManager::s_OnGridEntityPlaced(const sbSGridEntity& record, void* user)
{
    if (record.uid == 0 || !user)
        return;
    auto* self = static_cast<sacActorManager*>(user);
    weEntity* entity = EntityOf(record);
    if (!self->RegisterStaticLadder(entity, record.uid))
        return;
    // Two rules are told for a placement: straight into the inside set, or tested like a move (into
    // the entered set, announced by the enter call). The zone's own rule is kept, as it has always
    // run here: a unit set down or debarking inside a zone is announced like one walking in, which
    // mission scripts waiting for a unit to reach a zone count on.
    self->FeedTriggers(record.uid, false, entity);
}

void sacActorManager::s_OnGridEntityRemoved(const sbSGridEntity& record, void* user)
{
    if (record.uid == 0 || !user)
        return;
    static_cast<sacActorManager*>(user)->FeedTriggers(record.uid, true, record.entity);
}

void sacActorManager::s_OnGridEntityMoved(const sbSGridEntity& record, void* user)
{
    if (record.uid == 0 || !user)
        return;
    auto* self = static_cast<sacActorManager*>(user);
    weEntity* entity = EntityOf(record);
    if (!self->RegisterStaticLadder(entity, record.uid))
        return;
    self->FeedTriggers(record.uid, false, entity);
}

void sacActorManager::Release()
{
    StopObservingGrid();
    m_levelActors.Clear();
    m_doors.clear();
    m_windows.clear();
    m_active.Clear();
    if (sacCoDamageState::s_GetActiveEntityList() == &m_active)
        sacCoDamageState::s_SetActiveEntityList(nullptr);
    weComponentManager::Release();
}

void sacActorManager::LevelRelease(uint32_t levelType)
{
    m_active.Clear();
    m_supplyItems.clear();
    m_doors.clear();
    m_windows.clear();
    m_simulated.clear();
    // The level's entities take their zones with them (they may be gone already): none stays listed,
    // or the next level's zone under the same UID would meet a freed one.
    if (!m_triggers.empty())
    {
        m_triggers.clear();
        ++m_triggersChanged;
    }
    StopObservingGrid();
    m_paths = nullptr;
    m_levelActors.Clear();
    weComponentManager::LevelRelease(levelType);
}

void sacActorManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    const uint16_t type = entity->GetType();
    const uint32_t features = entity->GetFeatureFlags();
    // Stores a new component unless the entity has one of that id already.
    auto make = [&](weComponent* component, uint16_t id) -> bool {
        if (entity->GetComponent(id))
        {
            delete component;
            return false;
        }
        entity->AddComponent(component);
        component->SetMaker(this);
        return true;
    };
    if (IsActorType(type))
    {
        auto* damage = new sacCoDamageState();
        damage->Init(entity, props, weCOMP_SAC_DAMAGE_STATE);
        damage->SetTotals(&m_damageTotals);
        if (!make(damage, weCOMP_SAC_DAMAGE_STATE))
            damage = nullptr;
        if (features & FEATURE_LOGICAL_STATE)
        {
            auto* states = new sacCoLogicalState();
            states->Init(entity, props, weCOMP_SAC_LOGICAL_STATE);
            make(states, weCOMP_SAC_LOGICAL_STATE);
        }
        auto* capacity = new sacCoCapacity();
        capacity->Init(entity, props, weCOMP_SAC_CAPACITY);
        if (make(capacity, weCOMP_SAC_CAPACITY) && damage)
            damage->SetCapacitySet(capacity->GetSet());
    }
    if ((type == sbENTITY_ITEM || type == sbENTITY_FIREVEHICLE) && (features & FEATURE_EXPLOSION))
    {
        auto* explosion = new sacCoExplosion();
        explosion->Init(entity, props, weCOMP_SAC_EXPLOSION);
        make(explosion, weCOMP_SAC_EXPLOSION);
    }
    if (type == sbENTITY_ITEM)
    {
        auto* item = new sacCoItem();
        item->Init(entity, props, weCOMP_SAC_ITEM);
        make(item, weCOMP_SAC_ITEM);
        auto* made = dynamic_cast<sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM));
        if (made && made->GetItemType() == sacCoItem::TYPE_TELEPORT)
        {
            auto* teleport = new sacCoTeleport();
            teleport->Setup(entity, props, m_paths, weCOMP_SAC_TELEPORT);
            make(teleport, weCOMP_SAC_TELEPORT);
        }
    }
    if (type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE)
    {
        auto* unit = new sacCoUnit();
        unit->Setup(entity, props, weCOMP_SAC_UNIT, &m_active);
        if (make(unit, weCOMP_SAC_UNIT))
            m_simulated.push_back(unit);
    }
    if (type == sbENTITY_TRIGGER)
    {
        auto* trigger = new sacCoTrigger();
        trigger->Setup(entity, props, weCOMP_SAC_TRIGGER);
        if (make(trigger, weCOMP_SAC_TRIGGER))
        {
            sacCoTrigger*& listed = m_triggers[entity->GetUID()];
            if (listed)
                m_triggerIndex.Remove(listed); // a UID reused: the newer zone stands for it
            listed = trigger;
            m_triggerIndex.Add(trigger, entity->GetUID());
            ++m_triggersChanged;
        }
    }
    if (type == sbENTITY_CIVIL)
    {
        auto* civil = new sacCoCivil();
        civil->Setup(entity, props, weCOMP_SAC_CIVIL, &m_active);
        if (make(civil, weCOMP_SAC_CIVIL))
            m_simulated.push_back(civil);
    }
}

void sacActorManager::OnEntityEnterLevel(uint32_t, weEntity* entity)
{
    if (!entity || !IsActorType(entity->GetType()))
        return;
    m_levelActors.Add(entity);
    // The simulation reads the model's dummies (wheels, ladder, pivots, nozzles): every peer binds
    // them here, as the unit enters the level and before its first step, not when it is drawn, with
    // the jet gravities of its sprinkler effects.
    if (sacCoUnit* unit = UnitOf(entity))
        if (!unit->IsBound())
            if (sgINode* node = s_GetActorNode(entity))
            {
                float gravities[sacCoUnit::JET_AGENT_COUNT];
                sacCoUnit::s_ReadJetGravities(entity->GetPropertySet(), gravities);
                unit->BindSceneNodes(node, gravities);
            }
    if (entity->GetType() != sbENTITY_ITEM)
        return;
    auto* item = dynamic_cast<sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM));
    auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    const sacItemCapacitiesSet* set = capacity ? capacity->GetItemSet() : nullptr;
    if (item)
    {
        item->SetPathManager(m_paths);
        item->OnEnterLevel();
    }
    if (auto* teleport = dynamic_cast<sacCoTeleport*>(entity->GetComponent(weCOMP_SAC_TELEPORT)))
    {
        teleport->SetPathManager(m_paths);
        teleport->EnterLevel();
    }
    if (item && (item->IsDoor() || item->IsWindow()))
    {
        kxVector<sacCoItem*>& list = item->IsDoor() ? m_doors : m_windows;
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    }
    if (item && set && set->reserve.resupplyRadius > 0.0f &&
        std::find(m_supplyItems.begin(), m_supplyItems.end(), item) == m_supplyItems.end())
        m_supplyItems.push_back(item);
}

void sacActorManager::Forget(weEntity* entity)
{
    if (!entity)
        return;
    m_active.RemoveAll(entity); // kind-5 entries name the entity's damage state
    // The minimap reads the supply items: one that leaves the level leaves the list.
    if (auto* item = entity->GetType() == sbENTITY_ITEM ? entity->GetComponent(weCOMP_SAC_ITEM) : nullptr)
    {
        if (auto* opening = dynamic_cast<sacCoItem*>(item))
            opening->OnLeaveLevel();
        if (auto* teleport = dynamic_cast<sacCoTeleport*>(entity->GetComponent(weCOMP_SAC_TELEPORT)))
            if (teleport->IsInLevel())
                teleport->LeaveLevel();
        m_supplyItems.erase(std::remove(m_supplyItems.begin(), m_supplyItems.end(), item), m_supplyItems.end());
        m_doors.erase(std::remove(m_doors.begin(), m_doors.end(), item), m_doors.end());
        m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), item), m_windows.end());
    }
    // A civilian leaves the unit that looks after it.
    if (sacCoCivil* civil = CivilOf(entity))
    {
        if (weEntity* unitEntity = sacCoUnit::s_FindEntity(civil->GetAttachedUnit()))
            if (sacCoUnit* unit = UnitOf(unitEntity))
                unit->GetAttachedCivilians().erase(entity->GetUID());
        civil->SetAttachedUnit(0);
    }
    m_levelActors.Remove(entity);
}

void sacActorManager::OnEntityLeaveLevel(uint32_t, weEntity* entity)
{
    Forget(entity);
}

void sacActorManager::DestroyComponents(weEntity* entity)
{
    Forget(entity);
    if (!entity)
        return;
    // Explosion, trigger, unit, civilian, item, then capacity, logical state and damage state.
    static const uint16_t ORDER[] = {weCOMP_SAC_EXPLOSION, weCOMP_SAC_TRIGGER,  weCOMP_SAC_UNIT,
                                     weCOMP_SAC_CIVIL,     weCOMP_SAC_TELEPORT, weCOMP_SAC_ITEM,
                                     weCOMP_SAC_CAPACITY,  weCOMP_SAC_LOGICAL_STATE, weCOMP_SAC_DAMAGE_STATE};
    for (uint16_t id : ORDER)
    {
        weComponent* component = entity->GetComponent(id);
        if (!component || !component->IsMadeBy(this))
            continue; // only what this manager made
        if (id == weCOMP_SAC_UNIT || id == weCOMP_SAC_CIVIL)
        {
            sacCoSimuActor* actor = dynamic_cast<sacCoSimuActor*>(component);
            m_simulated.erase(std::remove(m_simulated.begin(), m_simulated.end(), actor), m_simulated.end());
        }
        if (id == weCOMP_SAC_TRIGGER)
        {
            auto* trigger = static_cast<sacCoTrigger*>(component);
            m_triggerIndex.Remove(trigger);
            auto it = m_triggers.find(entity->GetUID());
            if (it == m_triggers.end() || it->second != trigger)
                it = std::find_if(m_triggers.begin(), m_triggers.end(),
                                  [trigger](const auto& entry) { return entry.second == trigger; });
            if (it != m_triggers.end())
            {
                m_triggers.erase(it);
                ++m_triggersChanged;
            }
        }
        entity->RemoveComponent(component);
        component->Release();
        delete component;
    }
}

uint32_t sacActorManager::FindUnitLadderedTo(uint32_t entityUID) const
{
    for (weEntity* entity : m_levelActors.Get())
        if (const sacCoUnit* unit = UnitOf(entity))
            if (unit->HasLadder() && unit->GetLadderTargetEntity() == entityUID)
                return unit->GetOwnerUID() ? unit->GetOwnerUID() : entity->GetUID();
    return 0;
}

bool sacActorManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    return weComponentManager::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_BEGIN) &&
           wbSerializeVersion(stream, VERSION, &stored) && wbSerializeTag(stream, wbTAG_END);
}

bool sacActorManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = LEVEL_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_VERSION, &stored) ||
        !weComponentManager::LevelSerialize(levelType, stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (stored > 1)
        for (weEntity* entity : m_levelActors.Get())
        {
            sacCoCivil* civil = CivilOf(entity);
            if (!civil)
                continue;
            uint32_t unitUID = civil->GetAttachedUnit();
            if (!stream.Move(unitUID))
                return false;
            if (!reading)
                continue;
            if (weEntity* previous = sacCoUnit::s_FindEntity(civil->GetAttachedUnit()))
                if (sacCoUnit* unit = UnitOf(previous))
                    unit->GetAttachedCivilians().erase(entity->GetUID());
            weEntity* unitEntity = sacCoUnit::s_FindEntity(unitUID);
            sacCoUnit* unit = unitEntity ? UnitOf(unitEntity) : nullptr;
            if (unit)
                unit->GetAttachedCivilians().insert(entity->GetUID());
            civil->SetAttachedUnit(unit ? unitUID : 0);
        }
    if (stored > 2)
    {
        if (!stream.Move(m_damageTotals.firemenWounds) || !stream.Move(m_damageTotals.vehicleDamages))
            return false;
    }
    if (reading)
    {
        for (sacCoSimuActor* actor : m_simulated)
            actor->RestoreFaintPose();
        m_triggerIndex.MarkAllDirty(); // the zones' positions were read with the level
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void sacActorManager::GetActorsOfType(uint16_t entityType, kxVector<sacCoUnit*>& out) const
{
    const kxVector<weEntity*>& actors = m_levelActors.Get();
    out.reserve(out.size() + actors.size());
    for (weEntity* entity : actors)
        if (entity->GetType() == entityType)
            if (sacCoUnit* unit = UnitOf(entity))
                out.push_back(unit);
}

void sacActorManager::Update(const cglSFrameInfo* step)
{
    proScope scope("sacActorManager::Update");
    // A step may take an entity out of the level or bring one in: both walks go over the actors
    // listed when the step began, passing over those that have left. Supply items first, then
    // units, then civilians.
    const kxVector<sacCoItem*> suppliers = m_supplyItems;
    for (sacCoItem* item : suppliers)
        if (std::find(m_supplyItems.begin(), m_supplyItems.end(), item) != m_supplyItems.end())
            item->SupplyStep(step);
    // The units' walk notes where the civilians are listed (an entity's type does not change while it
    // is in the level), so that the civilians' walk reads no other entity again. The notes' storage is
    // kept from step to step.
    const sacLevelActorList::Round round(m_levelActors);
    kxVector<size_t> civilSlots;
    civilSlots.swap(m_civilSlots);
    civilSlots.clear();
    for (size_t i = 0; i < round.GetCount(); ++i)
        if (weEntity* entity = round.At(i))
        {
            if (sacCoUnit* unit = UnitOf(entity))
                unit->Update(step);
            else if (entity->GetType() == sbENTITY_CIVIL)
                civilSlots.push_back(i);
        }
    for (size_t i : civilSlots)
        if (weEntity* entity = round.At(i))
            if (sacCoCivil* civil = CivilOf(entity))
                civil->Update(step);
    m_civilSlots.swap(civilSlots);
    // The triggers listed when the walk begins, in UID order. A script run by one may destroy or make
    // triggers: the walk goes on from the UID it reached, and passes over triggers made since it began.
    proScope triggers("sacActorManager::Triggers");
    m_triggerIndex.Sweep(); // a zone moved or resized without the grid being told
    const uint64_t begun = m_triggerIndex.GetSerial();
    for (auto it = m_triggers.begin(); it != m_triggers.end();)
    {
        const uint32_t uid = it->first;
        const uint64_t changed = m_triggersChanged;
        if (it->second->GetIndexSerial() < begun)
            it->second->Update();
        if (changed == m_triggersChanged)
            ++it;
        else
            it = m_triggers.upper_bound(uid);
    }
    m_triggerIndex.Sweep();
}

uint32_t sacActorManager::WriteSyncDump(kxStreamIO& out, uint32_t)
{
    std::vector<uint8_t> block;
    block.reserve(1500);
    auto put = [&block](auto v) {
        uint8_t bytes[sizeof(v)];
        std::memcpy(bytes, &v, sizeof(v));
        block.insert(block.end(), bytes, bytes + sizeof(v));
    };
    auto emit = [&out, &block](const char* name) {
        // The CRC, then the name as a stream text (u32 length with the terminator, the bytes, the zero),
        // written straight from the literal.
        const uint32_t crc = kxCrc32(block.data(), static_cast<uint32_t>(block.size()));
        const uint32_t length = static_cast<uint32_t>(std::strlen(name)) + 1;
        block.clear();
        return out.Write(&crc, sizeof crc, 1) == 1 && out.Write(&length, sizeof length, 1) == 1 &&
               out.Write(name, 1, length) == length;
    };
    const kxVector<weEntity*>& actors = m_levelActors.Get();
    // The shared seed as it stands: a dump draws nothing, so a peer that checks its synchronisation
    // stays in step with one that does not.
    put(sbSimUtil::s_GetSeed());
    if (!emit("RANDOM"))
        return 0;
    for (weEntity* entity : actors)
        if (UnitOf(entity))
            if (auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            {
                sbSPosition pose;
                position->GetPosition(pose);
                put(std::trunc(pose.position.x));
                put(std::trunc(pose.position.y));
                put(std::trunc(pose.position.z));
            }
    if (!emit("ACTOR/UNIT_POS"))
        return 0;
    for (weEntity* entity : actors)
        if (auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)))
            if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
                put(set->staminaPoints);
    if (!emit("ACTOR/CAPACITIES"))
        return 0;
    for (weEntity* entity : actors)
        if (auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)))
            put(damage->GetLifePoints());
    if (!emit("ACTOR/DAMAGE"))
        return 0;
    for (weEntity* entity : actors)
        if (CivilOf(entity))
            if (auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            {
                sbSPosition pose;
                position->GetPosition(pose);
                put(pose.position.x);
                put(pose.position.y);
                put(pose.position.z);
            }
    (void)emit("ACTOR/CIVIL_POS");
    return 0;
}

bool sacActorManager::UpdateAnims(const cglSFrameInfo* frame)
{
    // Per frame the units only show their simulated turrets and ladders (and their jets).
    const sacLevelActorList::Round round(m_levelActors);
    for (size_t i = 0; i < round.GetCount(); ++i)
        if (weEntity* entity = round.At(i))
            if (sacCoUnit* unit = UnitOf(entity))
                unit->UpdateAnims(frame);
    return true;
}

uint32_t sacActorManager::FindBlockingOpening(const mmPnt3<float>& start, const mmPnt3<float>& end,
                                              mmPnt3<float>* hit, bool closedOnly, float radius, bool doorsOnly,
                                              sgINode** nodeOut) const
{
    const mmPnt3<float> delta = end - start;
    const float length2 = delta.SquaredLength();
    if (length2 <= 0.0f)
        return 0; // no segment: nothing stands across it
    const geRay ray{start, mmNormalize(delta)};
    const float radius2 = radius > 0.0f ? radius * radius : 0.0f;
    auto test = [&](sacCoItem* item) -> bool {
        if (!item || !item->GetBlocking())
            return false;
        weEntity* entity = item->GetEntity();
        sbSPosition pose;
        if (!entity || !GetPose(entity, pose))
            return false;
        const float d2 = (pose.position - start).SquaredLength();
        if ((radius2 > 0.0f && d2 > radius2) || d2 > length2)
            return false;
        if (closedOnly && (item->IsOpen() || item->IsDestroyed()))
            return false;
        sgINode* node = s_GetActorNode(entity);
        mmPnt3<float> point = start;
        if (!geSegmentHitsNodeBox(ray, node, length2, point))
            return false;
        if (hit)
            *hit = point;
        if (nodeOut)
            *nodeOut = node;
        return true;
    };
    for (sacCoItem* door : m_doors)
        if (test(door))
            return door->GetEntity()->GetUID();
    if (!doorsOnly)
        for (sacCoItem* window : m_windows)
            if (test(window))
                return window->GetEntity()->GetUID();
    return 0;
}

uint32_t sacActorManager::PickActorOnSegment(const mmPnt3<float>& origin, const mmPnt3<float>& end,
                                             mmPnt3<float>* hit, bool closedOnly, float radius, bool doorsOnly,
                                             sgINode** node)
{
    return FindBlockingOpening(origin, end, hit, closedOnly, radius, doorsOnly, node);
}

sgINode* sacActorManager::s_GetActorNode(weEntity* actor)
{
    if (!actor)
        return nullptr;
    auto* position = static_cast<sbCoSimplePosition*>(actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = static_cast<sbCoSimplePosition*>(actor->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    return position ? position->GetNode() : nullptr;
}

bool sacActorManager::TestActorRay(weEntity* actor, const mmPnt3<float>& origin, const mmPnt3<float>& ray,
                                   mmPnt3<float>* hit, bool wholeModel, float squaredLimitCm2, float reachCm) const
{
    sgINode* node = s_GetActorNode(actor);
    if (!node)
        return false;
    // An actor standing farther than the reach is not tested (no limit at the largest float).
    if (reachCm < std::numeric_limits<float>::max())
    {
        sbSPosition pose;
        if (!GetPose(actor, pose) || reachCm < 0.0f || (pose.position - origin).SquaredLength() > reachCm * reachCm)
            return false;
    }
    (void)wholeModel; // an actor's own node carries no triangles: its whole model is always searched
    mmPnt3<float> point;
    if (!geRayPickActor(geRay{origin, ray}, node, squaredLimitCm2, point))
        return false;
    if (hit)
        *hit = point;
    return true;
}

namespace
{
// The ladder's part of the ladder-cell test.
struct LadderFilter
{
    const sbGridManager* grid;
    mmPnt3<float> target;
    float heightOffset;
    float baseLength;
    float maxLength;

    static bool s_Accepts(weEntity*, int32_t x, int32_t y, const mmPnt3<float>& point, void* user)
    {
        const auto* self = static_cast<const LadderFilter*>(user);
        const sbCell* cell = self->grid->GetCell(x, y);
        if (cell && cell->vehicleSector == 0)
            return false;
        const float d = (point - self->target).Length();
        if (d < self->baseLength || d > self->maxLength)
            return false;
        const mmPnt3<float> raised(point.x, point.y, point.z + self->heightOffset);
        return !sbHookPickStatic(raised, self->target, nullptr, nullptr);
    }
};
} // namespace

bool sacActorManager::FindLadderCells(uint32_t unitUID, kxVector<int32_t>& cells, const mmPnt3<float>& reference,
                                      float heightOffset, float range, const mmPnt3<float>& target) const
{
    weEntity* entity = sacCoUnit::s_FindEntity(unitUID);
    const auto* unit = entity ? dynamic_cast<const sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
    if (!unit)
        return false;
    cells.clear();
    const int32_t tx = static_cast<int32_t>(target.x / 100.0f);
    const int32_t ty = static_cast<int32_t>(target.y / 100.0f);
    const int32_t r = static_cast<int32_t>(range / 100.0f);
    const sbGridManager* grid = m_grid;
    const sbCell* targetCell = grid ? grid->GetCell(tx, ty) : nullptr;
    if (!targetCell)
        return false;
    const int32_t width = grid->GetWidth();
    const int32_t height = grid->GetHeight();

    // The box runs down the slope: a drop of more than 5 m two cells away on a side.
    const float h = targetCell->height;
    auto drops = [&](int32_t x, int32_t y) {
        const sbCell* c = grid->GetCell(x, y);
        return c && h - c->height > 500.0f;
    };
    int32_t dx = 0, dy = 0;
    if (drops(tx + 2, ty))
        dx = 1;
    if (drops(tx - 2, ty))
        dx = -1;
    if (drops(tx, ty + 2))
        dy = 1;
    if (drops(tx, ty - 2))
        dy = -1;
    if (dx == 0 && dy == 0)
        dx = 1;
    const int32_t x0 = dx > 0 ? tx : std::max(tx - r, 0);
    const int32_t x1 = dx < 0 ? tx : std::min(tx + r, width - 1);
    const int32_t y0 = dy > 0 ? ty : std::max(ty - r, 0);
    const int32_t y1 = dy < 0 ? ty : std::min(ty + r, height - 1);

    // The simulation manager's action-cell test (reached from the reference point, within range), then
    // the ladder: on a vehicle sector, within its lengths, the static scene clear up to the target.
    LadderFilter ladder{grid, target, heightOffset, unit->GetLadderBaseLength(), unit->GetProps().ladderMaxLength};
    auto test = [&](int32_t x, int32_t y) {
        if (!grid->GetCell(x, y))
            return;
        if (!sbHookActionCell(entity, x, y, reference, heightOffset, range, target, &LadderFilter::s_Accepts, &ladder,
                              nullptr))
            return;
        cells.push_back(x);
        cells.push_back(y);
    };
    if (std::abs(dx) > std::abs(dy))
    {
        const int32_t xs = dx >= 0 ? x1 : x0;
        const int32_t step = dx >= 0 ? -1 : 1;
        const int32_t end = dx >= 0 ? x0 - 1 : x1 + 1;
        for (int32_t y = (y0 + y1) >> 1; y < y1; ++y)
            for (int32_t x = xs; x != end; x += step)
            {
                test(x, y);
                if (x != xs)
                    test(2 * xs - x, y);
            }
    }
    else
    {
        const int32_t ys = dy >= 0 ? y1 : y0;
        const int32_t step = dy >= 0 ? -1 : 1;
        const int32_t end = dy >= 0 ? y0 - 1 : y1 + 1;
        for (int32_t x = (x0 + x1) >> 1; x < x1; ++x)
            for (int32_t y = ys; y != end; y += step)
            {
                test(x, y);
                if (y != ys)
                    test(x, 2 * ys - y);
            }
    }
    return !cells.empty();
}
