/*
 * Owns the entities and moves each one between the live list, the trash and the hidden set.
 * CreateEntity chains NewEntity, which loads the class and counts the entity, with SetupEntity,
 * which names, links and places it in a layer; ReadEntityList rebuilds stored entities on the same
 * base. Removal is split into MoveToTrash, after which RestoreFromTrash can bring the entity back,
 * and DeleteFromTrash, which ends it. Lists, counters, group memberships and the name map describe
 * the same entities, so a change to one of these paths has to keep them in step.
 */
#include "APPLI/AppliEntity/aenEntityManager.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbHiddenEntities.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "WORLD/WorldEntity/weComponent.h"
#include "WORLD/WorldEntity/weComponentType.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_set>

namespace
{
constexpr int32_t UID_GROUP_CHARACTERS = 1;
// FindEntityByUID, hiding and the loading of memberships search this group alone; an entity
// registered in another group is not found by them.
constexpr int32_t UID_GROUP_LEVEL = 2;
constexpr int32_t UID_GROUP_MISSION = 3;
constexpr int32_t UID_GROUP_OTHER = 0;

// The far place where entities of the active list's kind 10 are put away (cm).
constexpr float OUT_OF_WORLD_X = -1000.0f;
constexpr float OUT_OF_WORLD_Y = -1000.0f;
constexpr float OUT_OF_WORLD_Z = 500000.0f;

// Names of the statistics properties: one per type 1..19.
char s_statNames[aenEntityManager::COUNTED_TYPES][32];

// A null entity gives null, which ProcessEvents relies on for active entries that have no object.
sbCoEntityPosition* GridPositionOf(const weEntity* entity)
{
    return entity ? static_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
}

aenEntity* AsEntity(wbObject* object)
{
    return dynamic_cast<aenEntity*>(object);
}

aenEntity* EntityOfGroup2(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    return uids ? AsEntity(uids->FindObject(UID_GROUP_LEVEL, uid)) : nullptr;
}

// Occasion 0 is the writing of a level, as WriteEntityList treats it. Another value such as 2 lets
// only weSAVE_ALWAYS through, and an unknown save mode is not saved.
bool PassesOccasion(uint32_t saveMode, uint32_t occasion)
{
    switch (saveMode)
    {
    case weSAVE_ALWAYS:
        return true;
    case weSAVE_OCCASION_0:
        return occasion == 0;
    case weSAVE_OCCASION_1:
        return occasion == 1;
    default:
        return false;
    }
}

void ShowMessage(const char* text)
{
    if (kxScreenLog* log = kxScreenLog::s_GetInstance())
        log->AddLine(text, aenEntityManager::MESSAGE_TIME);
}

void CallProgressHook()
{
    if (vmPageLoading::s_ProgressHook)
        vmPageLoading::s_ProgressHook();
}

// The group's UID, not its address, travels as the observer's user pointer. A notification that
// arrives after the group has gone then finds no group in s_OnMemberLeaves instead of following a
// dead pointer.
void* UIDToUser(uint32_t uid)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(uid));
}

uint32_t UserToUID(void* user)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
}

// Takes every entity out of the list, keeping their order in out. Removing from the front keeps each
// removal's search at the first entry.
void TakeAll(weEntityList& list, kxVector<weEntity*>& out)
{
    out.clear();
    out.reserve(list.GetCount());
    while (list.GetCount() > 0)
    {
        weEntity* entity = list.Get(0);
        out.push_back(entity);
        list.Remove(entity->GetUID());
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Creation of the manager

aenEntityManager* aenEntityManager::s_Create(aenManagerAccess* hub, wpPropertySet* statistics)
{
    // A second call returns the existing manager and ignores its arguments.
    if (!s_instance)
        s_instance = new aenEntityManager(hub, statistics);
    return s_instance;
}

void aenEntityManager::s_Destroy()
{
    // s_instance must still be set during the delete, because the destructor compares it with this
    // to decide whether the hide hook is its own to clear.
    delete s_instance;
    s_instance = nullptr;
}

aenEntityManager::aenEntityManager(aenManagerAccess* hub, wpPropertySet* statistics)
    : m_hub(hub)
    , m_total(0)
    , m_trashCount(0)
    , m_hiddenCount(0)
    , m_statistics(statistics)
    , m_nameCounter(0)
    , m_names(NAME_MAP_ROOM)
    , m_eventConsumer(0)
    , m_hidden(nullptr)
    , m_active(nullptr)
{
    SetName("EntityManager");
    m_observers.reserve(OBSERVER_ROOM);
    std::fill(std::begin(m_typeCounts), std::end(m_typeCounts), 0);
}

aenEntityManager::~aenEntityManager()
{
    DeleteEverything();
    // The hook is taken back only while it is still this class's function; one installed by other
    // code since then stays.
    if (weEntity::s_GetNamingHook() == &s_OnNaming)
        weEntity::s_SetNamingHook(nullptr, nullptr);
    if (s_hideHook && s_instance == this)
        s_hideHook = nullptr;
    // The console keeps the commands: they must no longer reach this manager.
    if (kxInstruction* table = kxInstruction::s_GetInstance())
    {
        // The command's user data tells which manager registered it. A null context makes
        // s_ConsoleDestroy return at once, and a registration by another manager is left alone.
        const kxInstructionDesc* destroy = table->Find("Destroy");
        if (destroy && destroy->userData == this)
            RegisterConsoleCommands(nullptr);
    }
    if (s_instance == this)
        s_instance = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Manager protocol

void aenEntityManager::RegisterConsoleCommands(void* context)
{
    // The table keeps pointers into the records (their help texts): they live as long as the program.
    static kxInstructionDeclWithData destroy = {"Destroy", &s_ConsoleDestroy, 1, 1, nullptr, "Destroy UID"};
    static kxInstructionDeclWithData trace = {"ShowPickingTrace", &s_ConsolePickingTrace, 1, 1, nullptr,
                                              "ShowPickingTrace State"};
    // The records are static, so a new registration reuses the same two with another context.
    destroy.userData = context;
    trace.userData = context;
    ccConsole::RegisterCommand(destroy);
    ccConsole::RegisterCommand(trace);
}

void aenEntityManager::Create()
{
    wmBaseManager::Create();
    RegisterConsoleCommands(this);
    if (m_statistics)
    {
        m_statistics->DeclareS32("ENTITY_STATS", "TOTAL", &m_total, wpFLAG_LABEL, "Total number of entities");
        // The loop starts at 1: entities of type 0 are counted by CountIn but get no line in the
        // statistics.
        for (uint32_t type = 1; type < COUNTED_TYPES; ++type)
        {
            // Each name has its own static buffer, so it outlives this call and is not overwritten
            // by the next type. snprintf cuts a name that needs more than 31 characters.
            std::snprintf(s_statNames[type], sizeof s_statNames[type], "ENTITY_%s", weGetEntityTypeName(type));
            m_statistics->DeclareS32("ENTITY_STATS", s_statNames[type], &m_typeCounts[type], wpFLAG_LABEL);
        }
        m_statistics->DeclareS32("ENTITY_STATS", "HIDDEN", &m_hiddenCount, wpFLAG_LABEL);
        m_statistics->DeclareS32("ENTITY_STATS", "TRASHCAN", &m_trashCount, wpFLAG_LABEL);
    }
    weEntity::s_SetNamingHook(&s_OnNaming, this);
    s_hideHook = &s_SetEntityHidden;
}

void aenEntityManager::Release()
{
    wmBaseManager::Release();
    if (weEntity::s_GetNamingHook() == &s_OnNaming)
        weEntity::s_SetNamingHook(nullptr, nullptr);
    s_hideHook = nullptr;
}

bool aenEntityManager::Start()
{
    wmBaseManager::Start();
    // The value is this manager's bit in the seenMask of each event. While it is 0, ProcessEvents
    // reads no events and so carries out no removal requests.
    if (sbSimuEvents* events = sbSimuEvents::s_Get())
        m_eventConsumer = events->AllocConsumer();
    return true;
}

bool aenEntityManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    // The block carries a version and no entities; those travel through LevelSerializeEntities.
    uint8_t stored = 1;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 1, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

void aenEntityManager::LevelRelease(uint32_t levelType)
{
    wmBaseManager::LevelRelease(levelType);
    // The level type does not narrow this: the entities of all layers go, the trashed and hidden
    // ones included.
    DeleteEverything();
}

void aenEntityManager::LevelReset(uint32_t levelType)
{
    wmBaseManager::LevelReset(levelType);
    DeleteEverything();
}

bool aenEntityManager::LevelCreate(uint32_t levelType, wpPropertySet* /*levelSettings*/)
{
    wmBaseManager::LevelCreate(levelType);
    return true;
}

// Bulk deletion without trash, observers or per-entity counting: the components are destroyed, the
// objects deleted and the books then set to zero as a whole. Within the trash and the live list
// the last entry goes first. Use DestroyAll where the observers have to hear of each entity.
void aenEntityManager::DeleteEverything()
{
    kxVector<weEntity*> entities;
    for (weEntityList* list : {&m_trash, &m_live})
    {
        // The list is emptied before the first delete, so it holds no deleted entity while the
        // destructors run.
        TakeAll(*list, entities);
        for (auto it = entities.rbegin(); it != entities.rend(); ++it)
        {
            (*it)->DestroyComponents();
            delete *it;
        }
    }
    if (m_hidden)
    {
        // Increasing UIDs; the set is emptied below without telling its observers.
        kxVector<uint32_t> hidden(m_hidden->begin(), m_hidden->end());
        for (uint32_t uid : hidden)
            if (aenEntity* entity = EntityOfGroup2(uid))
            {
                entity->DestroyComponents();
                delete entity;
            }
        m_hidden->Clear();
    }
    m_total = 0;
    std::fill(std::begin(m_typeCounts), std::end(m_typeCounts), 0);
    m_trashCount = 0;
    m_hiddenCount = 0;
    // Both vectors still hold pointers to groups deleted above, and the name map to deleted
    // entities; nothing may walk them before they are cleared.
    m_groups.clear();
    m_trashedGroups.clear();
    m_names.Clear();
}

// ---------------------------------------------------------------------------------------------------
// Statistics and observers

void aenEntityManager::CountIn(uint16_t type)
{
    // m_total covers live, hidden and trashed entities, while the type counters cover those that
    // are neither hidden nor trashed. With 5 live, 2 hidden and 1 trashed, the total is 8 and the
    // counters add up to 5, provided that each type is below COUNTED_TYPES.
    ++m_total;
    if (type < COUNTED_TYPES)
        ++m_typeCounts[type];
}

void aenEntityManager::CountOut(uint16_t type)
{
    --m_total;
    if (type < COUNTED_TYPES)
        --m_typeCounts[type];
}

void aenEntityManager::AddEntityObserver(const aenEntityObserver& observer)
{
    m_observers.push_back(observer);
}

bool aenEntityManager::RemoveEntityObserver(const aenEntityObserver& observer)
{
    // An observer is recognised by both callbacks and the user pointer together. One registration
    // goes per call, so an observer added twice has to be removed twice.
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
        if (it->onCreated == observer.onCreated && it->onTrashed == observer.onTrashed && it->user == observer.user)
        {
            m_observers.erase(it);
            return true;
        }
    return false;
}

void aenEntityManager::AddGroupObserver(const aenGroupObserver& observer)
{
    m_groupObservers.push_back(observer);
}

bool aenEntityManager::RemoveGroupObserver(const aenGroupObserver& observer)
{
    for (auto it = m_groupObservers.begin(); it != m_groupObservers.end(); ++it)
        if (it->onRemoved == observer.onRemoved && it->onAdded == observer.onAdded && it->user == observer.user)
        {
            m_groupObservers.erase(it);
            return true;
        }
    return false;
}

void aenEntityManager::TellCreated(weEntity* entity)
{
    const kxVector<aenEntityObserver> round(m_observers); // an observer may register another
    for (const aenEntityObserver& observer : round)
        if (observer.onCreated)
            observer.onCreated(entity, observer.user);
}

void aenEntityManager::TellTrashed(weEntity* entity)
{
    // The round runs over a copy, so an observer removed by another one during the round is still
    // called in it.
    const kxVector<aenEntityObserver> round(m_observers);
    for (const aenEntityObserver& observer : round)
        if (observer.onTrashed)
            observer.onTrashed(entity, observer.user);
}

void aenEntityManager::TellGroup(aenEntityGroup* group, weEntity* member, bool added)
{
    // The callbacks run on a copy as well, and after the membership has changed: the group no
    // longer holds a member reported as removed.
    const kxVector<aenGroupObserver> round(m_groupObservers);
    for (const aenGroupObserver& observer : round)
    {
        aenGroupCallback callback = added ? observer.onAdded : observer.onRemoved;
        if (callback)
            callback(group, member, observer.user);
    }
}

// ---------------------------------------------------------------------------------------------------
// Creation of entities

aenEntity* aenEntityManager::NewEntity(const aenNewEntityParams& params)
{
    aenEntity* entity;
    // The requested type decides here which class is constructed. A caller that passes another
    // type, such as CreateEntity with sbENTITY_INVALID, gets a plain aenEntity.
    if (params.type == sbENTITY_GROUP)
    {
        auto* group = new aenEntityGroup;
        m_groups.push_back(group);
        entity = group;
    }
    else
    {
        entity = new aenEntity;
    }
    if (params.addToLiveList)
        m_live.Add(entity);
    // A stored UID is put in place before the class is loaded, so that the entity can be found by
    // it while its components are created. UID 0 means none yet; naming the entity gives it one.
    if (params.uid != 0)
    {
        wbUIDController* uids = wbUIDController::s_Get();
        // Without a controller, or for a UID that belongs to no group, this is -1: the entity
        // carries the UID but is not entered in the controller.
        const int32_t group = uids ? uids->GetGroupOfUID(params.uid) : -1;
        entity->SetGroup(group);
        entity->SetUID(params.uid);
        if (uids && group >= 0)
            uids->EnterObject(group, params.uid, entity);
    }
    entity->LoadClass(params.classPath, m_hub, params.type, params.featureFlags, nullptr, nullptr);
    // Counted after LoadClass and by the type the entity then has, because params.type may be
    // sbENTITY_INVALID. CountOut later uses the entity's own type too, so the two must agree.
    CountIn(entity->GetType());
    return entity;
}

aenEntity* aenEntityManager::NewEntityFromNode(const char* classPath, sgINode* mainNode, bool addToLiveList)
{
    // The result has neither UID nor name yet; SetupEntityAtNode gives it both and brings it into
    // its layer.
    auto* entity = new aenEntity;
    if (addToLiveList)
        m_live.Add(entity);
    entity->LoadClass(classPath, m_hub, sbENTITY_INVALID, DEFAULT_FEATURES, nullptr, mainNode);
    CountIn(entity->GetType());
    return entity;
}

// The type comes before the layer: a character goes to group 1 even in the level layer. A layer
// that is neither level nor mission gives group 0. Both set-up methods call this before AssignUID.
void aenEntityManager::SetUIDGroup(aenEntity* entity, uint32_t levelType) const
{
    int32_t group = UID_GROUP_OTHER;
    if (entity->GetType() == sbENTITY_CHARACTER)
        group = UID_GROUP_CHARACTERS;
    else if (levelType == sbLEVEL_LEVEL)
        group = UID_GROUP_LEVEL;
    else if (levelType == sbLEVEL_MISSION)
        group = UID_GROUP_MISSION;
    entity->SetGroup(group);
}

bool aenEntityManager::NameEntity(aenEntity* entity, const char* name)
{
    // A given name is used as it is, without a search for a free one; a clash is then reported by
    // s_OnNaming.
    if (name && name[0])
        return entity->AssignUID(name);
    // The class name followed by the first counter value whose name is free.
    kxString generated;
    // The counter is shared by all classes and goes up with each attempt. With the counter at 6
    // and class "Fireman", "Fireman7" is tried first; if "fireman7" is a key of the map, the
    // entity becomes "Fireman8". Keys are lower case, but the entity keeps the case of its class
    // name.
    do
    {
        ++m_nameCounter;
        generated.Format("%s%d", entity->GetPropertySet()->GetName().GetText(), m_nameCounter);
        m_scratchName = generated;
        m_scratchName.MakeLower();
    } while (m_names.Find(m_scratchName) != m_names.end());
    return entity->AssignUID(generated.GetText());
}

bool aenEntityManager::SetupEntity(const char* name, aenEntity* entity, uint32_t levelType, bool ghost, float px,
                                   float py, float pz, float rx, float ry, float rz)
{
    if (!entity)
        return false;
    SetUIDGroup(entity, levelType);
    // On failure the entity stays where it is, in the live list and counted. The caller has to
    // dispose of it, as CreateEntity does.
    if (!NameEntity(entity, name))
        return false;
    sbCoEntityPosition* position = GridPositionOf(entity);
    if (position)
    {
        // The pose holds the place twice, as x and y with a heading and as full vectors; rz serves
        // both as heading and as rotation about z, so the two forms have to be filled alike.
        sbSPosition pose;
        pose.x = px;
        pose.y = py;
        pose.heading = rz;
        pose.position = mmPnt3<float>(px, py, pz);
        pose.rotation = mmPnt3<float>(rx, ry, rz);
        // The position component is linked and placed ahead of the others, so that the entity
        // already has its place in the grid when they are linked.
        position->Link(entity->GetUID());
        position->PlaceInGrid(pose, ghost);
    }
    // Skips the position component, done above, and components that are already linked, so that
    // none is linked twice here.
    for (const auto& entry : entity->GetComponents())
        if (entry.second && entry.second != position && entry.second->GetState() != weCOMPONENT_LINKED)
            entry.second->Link(entity->GetUID());
    // The layer and the observers come last: they get to see an entity that is named, placed and
    // linked.
    entity->SetLevelType(levelType);
    TellCreated(entity);
    return true;
}

bool aenEntityManager::SetupEntityAtNode(const char* name, aenEntity* entity, uint32_t levelType)
{
    if (!entity)
        return false;
    SetUIDGroup(entity, levelType);
    // Generated names are checked against the name map here too, so that two static items never
    // share one.
    if (!NameEntity(entity, name))
        return false;
    // No pose is given here and nothing is placed in the grid; each component, the position one
    // included, is simply linked to the new UID.
    for (const auto& entry : entity->GetComponents())
        if (entry.second)
            entry.second->Link(entity->GetUID());
    entity->SetLevelType(levelType);
    TellCreated(entity);
    return true;
}

aenEntity* aenEntityManager::CreateEntity(const char* name, const char* classPath, uint32_t levelType, bool ghost,
                                          float px, float py, float pz, float rx, float ry, float rz)
{
    aenEntity* entity = NewEntity({classPath, sbENTITY_INVALID, 0, DEFAULT_FEATURES, true});
    if (!SetupEntity(name, entity, levelType, ghost, px, py, pz, rx, ry, rz))
    {
        // DeleteFromTrash also takes an entity that was not trashed: it removes it from the live
        // list and from the counters before deleting it.
        DeleteFromTrash(entity); // never in the world: no observer hears of it
        return nullptr;
    }
    return entity;
}

// ---------------------------------------------------------------------------------------------------
// Names

void aenEntityManager::s_OnNaming(weEntity* entity, const char* newName, void* user)
{
    auto* self = static_cast<aenEntityManager*>(user);
    auto* named = dynamic_cast<aenEntity*>(entity);
    if (!self || !named)
        return;
    self->m_scratchName = newName ? newName : "";
    self->m_scratchName.MakeLower();
    // This text stands for having no name, so it is kept out of the map and can be shared by many
    // entities without a duplicate report.
    if (self->m_scratchName.EqualsNoCase("no name"))
        return;
    const kxString key(self->m_scratchName); // ForgetName uses the scratch name
    // A duplicate is reported but accepted: the entity named last takes over the entry, and the
    // earlier one can no longer be found by name.
    auto found = self->m_names.Find(key);
    if (found != self->m_names.end() && found->value->GetUID() != named->GetUID())
        kxERROR(kxERR_TRACE, "Duplicate entity name found : %s, Entities %d and %d", key.GetText(),
                static_cast<int32_t>(found->value->GetUID()), static_cast<int32_t>(named->GetUID()));
    self->ForgetName(named);
    // Searched again, because ForgetName may just have erased the very entry that the first search
    // found, for instance when an entity is given the name it already has.
    found = self->m_names.Find(key);
    if (found != self->m_names.end())
        found->value = named;
    else
        self->m_names.Insert(key, named);
}

void aenEntityManager::ForgetName(aenEntity* entity)
{
    // Only the entry that refers to this entity: another entity may hold the name since.
    m_scratchName = entity->GetName();
    m_scratchName.MakeLower();
    auto found = m_names.Find(m_scratchName);
    if (found != m_names.end() && found->value == entity)
        m_names.Erase(found);
}

aenEntity* aenEntityManager::FindEntityByName(const kxString& name)
{
    // The search ignores case by lowering the text first. It overwrites m_scratchName, so a caller
    // that needs a value kept across this call or ForgetName must hold its own copy.
    m_scratchName = name;
    m_scratchName.MakeLower();
    auto found = m_names.Find(m_scratchName);
    return found != m_names.end() ? found->value : nullptr;
}

aenEntity* aenEntityManager::FindEntityByUID(uint32_t uid) const
{
    // Also reaches hidden entities, which have left the live list but can still be looked up by
    // UID; FindLiveEntity does not return those.
    return EntityOfGroup2(uid);
}

aenEntity* aenEntityManager::FindLiveEntity(uint32_t uid) const
{
    return static_cast<aenEntity*>(m_live.FindByUID(uid));
}

int32_t aenEntityManager::CollectEntitiesOfLevel(uint32_t levelType, kxVector<aenEntity*>* out,
                                                 uint32_t occasion) const
{
    int32_t count = 0;
    for (uint32_t i = 0; i < m_live.GetCount(); ++i)
    {
        auto* entity = static_cast<aenEntity*>(m_live.Get(i));
        const uint16_t type = entity->GetType();
        // Clones and static items are never collected. EmptyLayer uses this same filter, so what a
        // list would not save is not destroyed before one is read either.
        if (entity->GetLevelType() != levelType || type == sbENTITY_CLONE || type == sbENTITY_STATIC_ITEM ||
            !PassesOccasion(entity->GetSaveMode(), occasion))
            continue;
        ++count;
        // Entities are appended and the vector is not cleared first; with a null out the method
        // just counts.
        if (out)
            out->push_back(entity);
    }
    return count;
}

int32_t aenEntityManager::CollectHiddenEntities(uint32_t /*levelType*/, kxVector<aenEntity*>* out,
                                                uint32_t occasion) const
{
    if (!m_hidden)
        return 0;
    int32_t count = 0;
    // The layer cannot be used as a filter: Hide calls NotifyObservers, which sets a hidden
    // entity's level type to 255. UIDs without an entity behind them are skipped.
    for (uint32_t uid : *m_hidden)
    {
        aenEntity* entity = EntityOfGroup2(uid);
        if (!entity || entity->GetType() == sbENTITY_STATIC_ITEM || !PassesOccasion(entity->GetSaveMode(), occasion))
            continue;
        ++count;
        if (out)
            out->push_back(entity);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Removal

void aenEntityManager::DeselectInInterface(uint32_t uid)
{
    if (vbaServices* services = vbaServices::s_GetInstance())
        if (vbaInterfaceEventStack* stack = services->GetEventStack())
            stack->PushEntityDeselected(uid);
}

bool aenEntityManager::IsHidden(uint32_t uid) const
{
    // Without a hidden set no entity counts as hidden, so the callers take the path for live ones.
    return m_hidden && m_hidden->IsHidden(uid);
}

// Takes an entity out of the live list or the hidden set and keeps it in the trash, not deleted.
// Entities it carries follow it through recursion. The name entry stays, so the name remains taken
// until DeleteFromTrash.
bool aenEntityManager::MoveToTrash(aenEntity* entity)
{
    if (!entity)
        return false;
    const uint32_t uid = entity->GetUID();
    // Makes a second call harmless and ends the recursion when carried entities lead back to this
    // one. The pointer is compared because the search goes by UID.
    if (m_trash.FindByUID(uid) == entity)
        return true;

    if (entity->GetType() == sbENTITY_GROUP)
    {
        auto* group = static_cast<aenEntityGroup*>(entity);
        auto it = std::find(m_groups.begin(), m_groups.end(), group);
        if (it != m_groups.end())
            m_groups.erase(it);
        // A trashed group keeps its member map, so that RestoreFromTrash can take up the
        // memberships again. Just the observers are withdrawn, as FindGroupByUID no longer finds
        // the group in m_groups.
        m_trashedGroups.push_back(group);
        for (const auto& member : group->GetMembers())
            member.second->RemoveObserver(weEntityObserver{&s_OnMemberLeaves, UIDToUser(uid)});
    }

    DeselectInInterface(uid);

    // Remembered before Show changes the answer, since the second half of the method still has to
    // tell the two cases apart.
    const bool hidden = IsHidden(uid);
    if (hidden)
    {
        // Hide has already lowered the type counter, so CountOut must not be used here; it would
        // take the entity from its type twice.
        m_hidden->Show(uid);
        --m_hiddenCount;
        --m_total;
    }
    else
    {
        CountOut(entity->GetType());
    }
    ++m_trashCount;
    // The total was lowered by one above and comes back here: from 10 it goes to 9 and to 10
    // again, because a trashed entity still exists.
    ++m_total;

    // The observers hear of it while a live entity is still in its layer, its groups and the live
    // list.
    TellTrashed(entity);

    // A hidden entity left its layer when it was hidden, so NotifyObservers is not repeated. At
    // that time s_OnMemberLeaves kept its memberships on purpose, so they are ended here by hand.
    if (hidden)
    {
        const kxVector<aenEntityGroup*> groups(m_groups);
        for (aenEntityGroup* group : groups)
            if (group->Contains(entity))
                RemoveFromGroup(group, entity);
    }
    else
    {
        entity->NotifyObservers(); // its member observers take it out of its groups
        m_live.Remove(uid);
    }

    // In the trash before the entities it carries follow it: a chain of links that leads back to it
    // finds it there.
    m_trash.Add(entity);
    if (sbCoEntityPosition* position = GridPositionOf(entity))
    {
        // DetachEntity changes the set being walked, hence the copy. All children are detached
        // before the first one is trashed, so none is still linked to this entity when its own
        // move runs.
        const sbCoEntityPosition::LinkSet linked(position->GetLinkedEntities());
        for (uint32_t child : linked)
            position->DetachEntity(child);
        for (uint32_t child : linked)
            if (aenEntity* carried = EntityOfGroup2(child))
                MoveToTrash(carried);
    }
    return true;
}

void aenEntityManager::LeaveAllGroups(aenEntity* entity)
{
    // Unlike MoveToTrash, this covers trashed groups as well: they still hold their members, and
    // after a deletion the pointer would dangle. The lists are copied because RemoveFromGroup
    // calls observers.
    for (const kxVector<aenEntityGroup*>* groups : {&m_groups, &m_trashedGroups})
    {
        const kxVector<aenEntityGroup*> round(*groups);
        for (aenEntityGroup* group : round)
            if (group != entity && group->Contains(entity))
                RemoveFromGroup(group, entity);
    }
}

// Deletes the entity wherever it is kept; the result just tells whether it came from the trash.
// The pointer is dead afterwards in both cases.
bool aenEntityManager::DeleteFromTrash(aenEntity* entity)
{
    if (!entity)
        return false;
    const uint32_t uid = entity->GetUID();
    // Compared by address, since another entity in the trash could bear the same UID.
    const bool wasInTrash = m_trash.FindByUID(uid) == entity;
    if (wasInTrash)
    {
        m_trash.Remove(uid);
        --m_trashCount;
        --m_total;
    }
    else
    {
        CountOut(entity->GetType());
        // Not trashed first: no list may keep it.
        if (m_live.FindByUID(uid) == entity)
            m_live.Remove(uid);
        if (IsHidden(uid) && EntityOfGroup2(uid) == entity)
        {
            m_hidden->Show(uid);
            --m_hiddenCount;
            if (entity->GetType() < COUNTED_TYPES)
                ++m_typeCounts[entity->GetType()]; // CountOut took it from its type, not from the hidden
        }
    }
    if (entity->GetType() == sbENTITY_GROUP)
    {
        auto* group = static_cast<aenEntityGroup*>(entity);
        for (kxVector<aenEntityGroup*>* groups : {&m_groups, &m_trashedGroups})
        {
            auto it = std::find(groups->begin(), groups->end(), group);
            if (it != groups->end())
                groups->erase(it);
        }
        // The members outlive the group, so their observers for it have to go now.
        for (const auto& member : group->GetMembers())
            member.second->RemoveObserver(weEntityObserver{&s_OnMemberLeaves, UIDToUser(uid)});
    }
    LeaveAllGroups(entity); // no group may keep a deleted member
    // The entry is found through the entity's name, so it must be removed while the entity still
    // exists.
    ForgetName(entity);
    entity->Release();
    delete entity;
    return wasInTrash;
}

void aenEntityManager::DeleteEntity(aenEntity* entity)
{
    if (!entity)
        return;
    // Entities carried by this one are moved to the trash with it and stay there; the next line
    // deletes this entity alone.
    MoveToTrash(entity);
    DeleteFromTrash(entity);
}

bool aenEntityManager::DestroyEntityByUID(uint32_t uid)
{
    if (aenEntity* entity = FindLiveEntity(uid))
    {
        const uint16_t type = entity->GetType();
        // A static item is left in the world, and the request counts as done.
        if (type == sbENTITY_STATIC_ITEM)
            return true;
        const bool trashed = MoveToTrash(entity);
        // Characters and contacts are deleted at once and cannot be restored. For other types the
        // work ends in the trash. The type was read beforehand because the entity may be gone by
        // the time it is needed.
        if (type == sbENTITY_CHARACTER || type == sbENTITY_CONTACT)
            return DeleteFromTrash(entity) && trashed;
        return trashed;
    }
    if (IsHidden(uid))
        if (aenEntity* entity = EntityOfGroup2(uid))
            return MoveToTrash(entity);
    return false;
}

// Brings the entity back into the live list and the given layer. Its name never left the map.
// Memberships that ended when it was trashed, and entities that it carried, do not come back with
// it.
bool aenEntityManager::RestoreFromTrash(uint32_t uid, uint32_t levelType)
{
    auto* entity = static_cast<aenEntity*>(m_trash.FindByUID(uid));
    if (!entity)
        return false;
    // m_total stays as it is, since it counts trashed entities too; the type counter takes back
    // what MoveToTrash removed.
    --m_trashCount;
    if (entity->GetType() < COUNTED_TYPES)
        ++m_typeCounts[entity->GetType()];
    m_trash.Remove(uid);
    m_live.Add(entity);
    if (entity->GetType() == sbENTITY_GROUP)
    {
        auto* group = static_cast<aenEntityGroup*>(entity);
        auto it = std::find(m_trashedGroups.begin(), m_trashedGroups.end(), group);
        if (it != m_trashedGroups.end())
            m_trashedGroups.erase(it);
        m_groups.push_back(group);
        // Undoes the withdrawal made in MoveToTrash, so that the group hears again when a member
        // leaves.
        for (const auto& member : group->GetMembers())
            member.second->AddObserver(weEntityObserver{&s_OnMemberLeaves, UIDToUser(uid)});
    }
    entity->SetLevelType(levelType);
    TellCreated(entity);
    return true;
}

void aenEntityManager::DestroyAll()
{
    // Moving one entity to the trash may carry others there: go on until every list is empty.
    for (;;)
    {
        // The trash is emptied before the next live entity is taken, so entities carried along by
        // one removal are deleted before the walk goes on. Each round starts from the lists as
        // they now are, which lets callbacks change them.
        if (m_trash.GetCount() > 0)
        {
            auto* entity = static_cast<aenEntity*>(m_trash.Get(m_trash.GetCount() - 1));
            MoveToTrash(entity);
            DeleteFromTrash(entity);
            continue;
        }
        if (m_live.GetCount() > 0)
        {
            auto* entity = static_cast<aenEntity*>(m_live.Get(m_live.GetCount() - 1));
            MoveToTrash(entity);
            DeleteFromTrash(entity);
            continue;
        }
        if (m_hidden && m_hidden->GetCount() > 0)
        {
            const uint32_t uid = *m_hidden->begin();
            aenEntity* entity = EntityOfGroup2(uid);
            // Without taking such a UID out, the hidden set would never become empty and the loop
            // would not end.
            if (!entity)
            {
                m_hidden->Show(uid); // no entity behind it any more
                continue;
            }
            MoveToTrash(entity);
            DeleteFromTrash(entity);
            continue;
        }
        break;
    }
    m_names.Clear();
}

// ---------------------------------------------------------------------------------------------------
// Groups

bool aenEntityManager::AddToGroup(aenEntityGroup* group, aenEntity* entity)
{
    // AddMember refuses null and an entity already in the group, so the observer below is
    // registered once per membership.
    if (!group || !group->AddMember(entity))
        return false;
    entity->AddObserver(weEntityObserver{&s_OnMemberLeaves, UIDToUser(group->GetUID())});
    TellGroup(group, entity, true);
    return true;
}

aenEntity* aenEntityManager::RemoveFromGroup(aenEntityGroup* group, aenEntity* entity)
{
    if (!group || !entity)
        return nullptr;
    aenEntity* member = group->RemoveMember(entity);
    // The observer is built from the same function and group UID as in AddToGroup, which is what
    // identifies it. It is withdrawn even when the entity was not a member.
    entity->RemoveObserver(weEntityObserver{&s_OnMemberLeaves, UIDToUser(group->GetUID())});
    if (member)
        TellGroup(group, member, false);
    return member;
}

void aenEntityManager::ClearGroup(aenEntityGroup* group)
{
    if (!group)
        return;
    // Takes the first member anew each round, since a removal changes the map. The loop ends
    // because each round removes one entry, which holds as long as a member keeps the UID it was
    // added under.
    while (group->GetMemberCount() > 0)
        RemoveFromGroup(group, group->GetMembers().begin()->second);
}

aenEntityGroup* aenEntityManager::FindGroupByUID(uint32_t uid) const
{
    // Trashed groups are not searched.
    for (aenEntityGroup* group : m_groups)
        if (group->GetUID() == uid)
            return group;
    return nullptr;
}

void aenEntityManager::s_OnMemberLeaves(weEntity* entity, void* user)
{
    aenEntityManager* self = s_instance;
    auto* member = dynamic_cast<aenEntity*>(entity);
    // Hiding an entity also notifies its observers, but a hidden member stays in its groups so
    // that the group can show it again. Hide has marked it as hidden by then, which is what this
    // test sees.
    if (!self || !member || self->IsHidden(member->GetUID()))
        return;
    if (aenEntityGroup* group = self->FindGroupByUID(UserToUID(user)))
        self->RemoveFromGroup(group, member);
}

// ---------------------------------------------------------------------------------------------------
// Hiding

void aenEntityManager::s_SetEntityHidden(uint32_t uid, bool hide)
{
    if (s_instance)
        s_instance->SetHidden(uid, hide);
}

void aenEntityManager::SetHidden(uint32_t uid, bool hide)
{
    kxVector<uint32_t> visited;
    SetHidden(uid, hide, visited);
}

void aenEntityManager::Hide(aenEntity* entity)
{
    const uint32_t uid = entity->GetUID();
    if (IsHidden(uid))
        return;
    // Must come before NotifyObservers: s_OnMemberLeaves asks IsHidden and would otherwise take
    // the entity out of its groups. The caller has already checked that m_hidden exists.
    m_hidden->Hide(uid);
    // The entity leaves its type's counter for the hidden count while it is hidden.
    ++m_hiddenCount;
    if (entity->GetType() < COUNTED_TYPES)
        --m_typeCounts[entity->GetType()];
    DeselectInInterface(uid);
    entity->NotifyObservers();
    m_live.Remove(uid);
}

void aenEntityManager::Show(aenEntity* entity)
{
    const uint32_t uid = entity->GetUID();
    if (!IsHidden(uid))
        return;
    m_live.Add(entity);
    // The entity returns to the layer that is active now. The one it left is not known any more,
    // because hiding set its level type to 255.
    entity->SetLevelType(GetActiveLevelType());
    m_hidden->Show(uid);
    --m_hiddenCount;
    if (entity->GetType() < COUNTED_TYPES)
        ++m_typeCounts[entity->GetType()];
}

void aenEntityManager::SetHidden(uint32_t uid, bool hide, kxVector<uint32_t>& visited)
{
    // Groups may hold groups and entities may carry their carrier: each entity is visited once per
    // request, so that a cycle ends.
    if (std::find(visited.begin(), visited.end(), uid) != visited.end())
        return;
    visited.push_back(uid);
    aenEntity* entity = EntityOfGroup2(uid);
    if (!entity)
    {
        kxERROR(kxERR_FAILED, "Entity %d doesn't exist", static_cast<int32_t>(uid));
        return;
    }
    // A group is not hidden itself; the request is passed on to its members. They are walked in a
    // copy, since the calls below run callbacks that may alter the group.
    if (entity->GetType() == sbENTITY_GROUP)
    {
        const aenEntityGroup::MemberMap members(static_cast<aenEntityGroup*>(entity)->GetMembers());
        for (const auto& member : members)
            SetHidden(member.first, hide, visited);
        return;
    }
    sbCoEntityPosition* position = GridPositionOf(entity);
    if (!position)
        return; // only entities placed in the grid can be hidden
    if (!m_hidden)
    {
        kxERROR(kxERR_FAILED, "Entity %d cannot be hidden: no hidden set", static_cast<int32_t>(uid));
        return;
    }
    if (hide)
        Hide(entity);
    else
        Show(entity);
    // Carried entities follow their carrier in both directions. The copy guards the walk against
    // links that change while a child is hidden or shown.
    const sbCoEntityPosition::LinkSet linked(position->GetLinkedEntities());
    for (uint32_t child : linked)
        SetHidden(child, hide, visited);
}

// ---------------------------------------------------------------------------------------------------
// Per step

void aenEntityManager::ProcessEvents()
{
    // 1. Removal requests among the events this manager has not read. The queue is walked by index
    // (marking each event read as GetNext would) so that the walk stays linear in its length.
    kxVector<uint32_t> removals;
    sbSimuEvents* events = sbSimuEvents::s_Get();
    if (events && m_eventConsumer != 0)
    {
        wbEventStack& stack = events->GetStack();
        for (uint32_t i = 0, n = stack.GetCount(); i < n; ++i)
        {
            wbEvent* event = stack.Get(i);
            // Each consumer has its own bit in seenMask, so an event already read by this manager
            // is skipped here while other consumers can still read it.
            if (event->seenMask & m_eventConsumer)
                continue;
            event->seenMask |= m_eventConsumer;
            // The UIDs are merely collected here. Removal waits until the active list has been
            // handled, because it can delete characters and contacts at once and their entries may
            // still point at them.
            if (event->type == sbSIMU_EVENT_REMOVE_ENTITY)
                removals.push_back(static_cast<uint32_t>(event->argument2));
        }
    }

    // 2. The temporary states this manager ends.
    if (m_active)
    {
        // Moving or showing an entity may change the active list, so a copy is walked and the
        // handled entries are removed in one go afterwards.
        m_activeCopy.assign(m_active->GetEntries().begin(), m_active->GetEntries().end());
        kxVector<sacActiveEntity> handled;
        for (const sacActiveEntity& entry : m_activeCopy)
        {
            if (entry.kind == ACTIVE_MOVE_OUT)
            {
                if (sbCoEntityPosition* position = GridPositionOf(entry.object))
                {
                    sbSPosition pose;
                    // The current pose is read first, so that heading and rotation are kept and
                    // just the place is replaced.
                    position->GetPosition(pose);
                    pose.x = OUT_OF_WORLD_X;
                    pose.y = OUT_OF_WORLD_Y;
                    pose.position = mmPnt3<float>(OUT_OF_WORLD_X, OUT_OF_WORLD_Y, OUT_OF_WORLD_Z);
                    position->Move(pose, true, 0);
                }
                handled.push_back(entry);
            }
            else if (entry.kind == ACTIVE_SHOW)
            {
                // The entity may have been shown by other means since the entry was made; the
                // entry is still ticked off as handled.
                if (entry.object && IsHidden(entry.object->GetUID()))
                    SetHidden(entry.object->GetUID(), false);
                handled.push_back(entry);
            }
        }
        m_active->RemovePairs(handled);
        m_activeCopy.clear();
    }

    // 3.
    for (uint32_t uid : removals)
        DestroyEntityByUID(uid);
}

uint32_t aenEntityManager::ComputeFeatures(aenEntity* entity)
{
    if (!entity)
        return 0;
    // Starts from the default features and clears those whose component is absent or would do
    // nothing: an explosion that cannot go off, particles without a named effect, a logical state
    // component without states. The result is also stored in the entity, not just returned.
    uint32_t flags = DEFAULT_FEATURES;
    auto* explosion = static_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION));
    if (!explosion || !explosion->GetCanExplode())
        flags &= ~uint32_t{weFEATURE_EXPLOSION};
    auto* particles = static_cast<diCoParticles*>(entity->GetComponent(weCOMP_DI_PARTICLES));
    if (!particles || !particles->HasNamedEffect())
        flags &= ~uint32_t{weFEATURE_PARTICLES};
    auto* states = static_cast<sacCoLogicalState*>(entity->GetComponent(weCOMP_SAC_LOGICAL_STATE));
    if (!states || !states->HasLogicalStates())
        flags &= ~uint32_t{weFEATURE_LOGICAL_STATES};
    entity->SetFeatureFlags(flags);
    return flags;
}

uint32_t aenEntityManager::SavedFeatures(const aenEntity* entity)
{
    if (!entity)
        return 0;
    // Goes by presence and only adds bits, leaving the entity unchanged. An explosion component
    // that cannot explode loses its bit in ComputeFeatures but has it set here, so that a saved
    // game gets the component back.
    uint32_t flags = entity->GetFeatureFlags();
    if (entity->GetComponent(weCOMP_SAC_EXPLOSION))
        flags |= weFEATURE_EXPLOSION;
    if (entity->GetComponent(weCOMP_DI_PARTICLES))
        flags |= weFEATURE_PARTICLES;
    if (entity->GetComponent(weCOMP_SAC_LOGICAL_STATE))
        flags |= weFEATURE_LOGICAL_STATES;
    return flags;
}

// ---------------------------------------------------------------------------------------------------
// Console commands

void aenEntityManager::s_ConsoleDestroy(const kxVString& words, void* user)
{
    auto* self = static_cast<aenEntityManager*>(user);
    // The parameter is the second word; the first one is taken up by the command.
    if (!self || words.size() < 2)
        return;
    const kxString& parameter = words[1];
    kxString text;
    if (parameter.EqualsNoCase("all"))
    {
        // The message counts live entities, while DestroyAll also ends the trashed and hidden
        // ones.
        text.Format("Destroy All Entities (nb : %d)", static_cast<int32_t>(self->m_live.GetCount()));
        ShowMessage(text.GetText());
        self->DestroyAll();
        return;
    }
    // A word that does not begin with a number reads as 0, which is then looked up like another
    // UID.
    const uint32_t uid = static_cast<uint32_t>(std::strtoul(parameter.GetText(), nullptr, 10));
    aenEntity* entity = self->FindLiveEntity(uid);
    if (!entity)
    {
        text.Format("Unknown Entity (%d)", static_cast<int32_t>(uid));
        ShowMessage(text.GetText());
        return;
    }
    text.Format("Destroy Entity %s (%d)", entity->GetName().GetText(), static_cast<int32_t>(uid));
    ShowMessage(text.GetText());
    // The console deletes for good, where DestroyEntityByUID would leave most types in the trash.
    self->DeleteEntity(entity);
}

void aenEntityManager::s_ConsolePickingTrace(const kxVString& words, void* /*user*/)
{
    if (words.size() < 2)
        return;
    // Upper and lower case are alike; a word other than these two leaves the trace as it is.
    if (words[1].EqualsNoCase("true"))
        s_pickingTrace = true;
    else if (words[1].EqualsNoCase("false"))
        s_pickingTrace = false;
}

// ---------------------------------------------------------------------------------------------------
// Entity lists of level files and save games
//
// The level block (version 1): BEGIN, version, the base level serialisation, the entity list, END.
// The entity list (V, its stored version, is 6 when written with version >= 4, else 1 without tags):
//   [version >= 4: BEGIN, V]
//   count (u32), then per entity: class path (string stream form), [version >= 3: type (u16)],
//     [V >= 3: UID (u32)], [V >= 6: feature flags (u32)]
//   [V >= 5: hidden count (u32), then per hidden entity: class path, type (u16), UID (u32),
//     [V >= 6: feature flags (u32)]]
//   per entity, in the same order: its block, and for a group the member count (u32) and the member
//     UIDs (u32 each, increasing)
//   [V >= 5: per hidden entity: its block]
//   [version >= 4: END]
// The feature flags written: for a level, ComputeFeatures of a features-auto entity (0 for another);
// for a save game, SavedFeatures, so that every component written comes back on loading.

namespace
{
// The class path of a stored entity record, in the "data\...\name.class" form.
void LivePathOfRecord(kxString& path, uint8_t stored)
{
    path.MakeLower();
    if (stored < 4)
    {
        const int32_t at = path.Find(".cfg");
        if (at >= 0)
        {
            path.Erase(at, 4);
            kxString tail;
            tail.AssignRange(path, at, path.GetLength());
            path.Truncate(at);
            path += ".class";
            path.Append(tail);
        }
        return;
    }
    if (path.Find("\\data") == 0)
        path.Erase(0, 5);
    kxString full;
    if (path[0] == '\\' || path[0] == '/')
        full.Format("data%s.class", path.GetText());
    else
        full.Format("data\\%s.class", path.GetText());
    path = full;
}

// Whether the class a record names can be had: cached under its title (as the class database finds
// it) or a file on disk or in the paks.
bool ClassAvailable(const kxString& path)
{
    if (const wpPropertySetDatabase* sets = wpPropertySetDatabase::s_Get(); sets && sets->Has(path.GetText()))
        return true;
    if (wpINIDatabase* inis = wpINIDatabase::s_Get(); inis && inis->Get(path.GetText(), false))
        return true;
    return kxFileExists(path, true);
}

// Whether entity is the group or holds it through member groups: adding it to the group would make
// every walk over the members endless. Each group is visited once.
bool IsOrHoldsGroup(const aenEntity* entity, const aenEntityGroup* group, std::set<const aenEntity*>& visited)
{
    // Found at depth as well: if A holds B and B holds C, then asking whether A may join C walks
    // A, B, C and answers true. The visited set ends the walk when the groups already form a ring.
    if (entity == group)
        return true;
    const auto* inner = dynamic_cast<const aenEntityGroup*>(entity);
    if (!inner || !visited.insert(inner).second)
        return false;
    for (const auto& member : inner->GetMembers())
        if (member.second && IsOrHoldsGroup(member.second, group, visited))
            return true;
    return false;
}
} // namespace

void aenEntityManager::DropReadEntity(aenEntity* entity, bool counted)
{
    // Another entity may have the same UID (the reason it is dropped): everything is undone by
    // pointer, never by UID, so that the other one keeps its list entry, groups and name.
    m_live.RemoveEntity(entity);
    if (auto* group = dynamic_cast<aenEntityGroup*>(entity))
    {
        auto it = std::find(m_groups.begin(), m_groups.end(), group);
        if (it != m_groups.end())
            m_groups.erase(it);
    }
    if (counted)
        CountOut(entity->GetType());
    m_scratchName = entity->GetName();
    m_scratchName.MakeLower();
    // A copy of its own, because ForgetName writes to m_scratchName while the name is needed
    // further down.
    const kxString name(m_scratchName);
    ForgetName(entity);
    // Its name may have taken the entry of a live entity of the same name: that one gets it back.
    if (!name.IsEmpty() && !name.EqualsNoCase("no name") && m_names.Find(name) == m_names.end())
        for (uint32_t i = 0; i < m_live.GetCount(); ++i)
        {
            auto* other = static_cast<aenEntity*>(m_live.Get(i));
            if (other->GetName().EqualsNoCase(name.GetText()))
            {
                m_names.Insert(name, other);
                break;
            }
        }
    entity->Release();
    delete entity;
}

bool aenEntityManager::LevelSerializeEntities(uint32_t levelType, kxStreamIO& stream, uint32_t version,
                                              uint32_t occasion)
{
    uint8_t stored = LEVEL_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_VERSION, &stored))
        return false;
    if (!wmBaseManager::LevelSerialize(levelType, stream, version))
        return false;
    // The stream's direction picks the method. Both must follow the same layout step by step, so a
    // change in one needs its counterpart in the other.
    const bool listed = stream.GetDirection() == kxSTREAM_READ
                            ? ReadEntityList(levelType, stream, version, occasion)
                            : WriteEntityList(levelType, stream, version, occasion);
    return listed && wbSerializeTag(stream, wbTAG_END);
}

bool aenEntityManager::WriteEntityList(uint32_t levelType, kxStreamIO& stream, uint32_t version,
                                       uint32_t occasion)
{
    // 1 selects the oldest layout and stays when no version is written: for a version below 4, no
    // UIDs, feature flags or hidden entities go into the list.
    uint8_t stored = 1;
    if (version >= 4 && (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LIST_VERSION, &stored)))
        return false;

    kxVector<aenEntity*> entities;
    // Collected once: the records and later the blocks are written from this same vector, because
    // the reader pairs them by position.
    CollectEntitiesOfLevel(levelType, &entities, occasion);
    kxVector<aenEntity*> hidden;
    if (stored >= 5)
    {
        kxVector<aenEntity*> found;
        CollectHiddenEntities(levelType, &found, occasion);
        for (aenEntity* entity : found)
        {
            // The reader has no place for a hidden group, so it is left out before the count is
            // written.
            if (dynamic_cast<aenEntityGroup*>(entity))
                kxERROR(kxERR_FAILED, "Error while saving: A group cannot be hided. Not saving it");
            else
                hidden.push_back(entity);
        }
    }

    // A level's blocks carry no component of a feature its record clears: the reader makes none to
    // take it. Every entity writes whole blocks again once the list is done, whatever its end.
    struct Narrowed
    {
        // The destructor restores the entities on each way out, including the early returns after
        // a failed write.
        kxVector<aenEntity*> entities;
        ~Narrowed()
        {
            for (aenEntity* entity : entities)
                entity->SetWrittenFeatures(weFEATURES_DEFAULT);
        }
    } narrowed;

    auto writeRecord = [&](aenEntity* entity, bool alwaysTyped) {
        kxString path(entity->GetClassFile());
        if (path.IsEmpty())
            kxERROR(kxERR_FAILED, "Invalid class file (empty)\nUID(%d)  Type(%d)", static_cast<int32_t>(entity->GetUID()),
                    static_cast<int32_t>(entity->GetType()));
        if (!path.Write(stream))
            return false;
        uint16_t type = entity->GetType();
        // Hidden records carry type and UID without condition; they exist from list version 5 on,
        // where the reader expects both.
        if ((alwaysTyped || version >= 3) && !stream.Move(type))
            return false;
        uint32_t uid = entity->GetUID();
        if ((alwaysTyped || stored >= 3) && !stream.Move(uid))
            return false;
        if (stored >= 6)
        {
            uint32_t flags = 0;
            if (occasion == 0)
            {
                // A level: the features its entities need, so that a loaded level makes no component
                // that would do nothing.
                flags = entity->GetFeaturesAuto() ? ComputeFeatures(entity) : 0;
                // An entity without the features-auto mark is written with 0. The flags are set on
                // the entity itself too, and SetWrittenFeatures limits its block to the components
                // that the reader will create from this record.
                entity->SetFeatureFlags(flags);
                entity->SetWrittenFeatures(flags);
                narrowed.entities.push_back(entity);
            }
            else
                flags = SavedFeatures(entity);
            if (!stream.Move(flags))
                return false;
        }
        return true;
    };

    uint32_t count = static_cast<uint32_t>(entities.size());
    if (!stream.Move(count))
        return false;
    for (aenEntity* entity : entities)
        if (!writeRecord(entity, false))
            return false;
    if (stored >= 5)
    {
        uint32_t hiddenCount = static_cast<uint32_t>(hidden.size());
        if (!stream.Move(hiddenCount))
            return false;
        for (aenEntity* entity : hidden)
            if (!writeRecord(entity, true))
                return false;
    }

    for (aenEntity* entity : entities)
    {
        // The UID group is set to match the layer before the block is written, as ReadEntityList
        // does before it reads one.
        SetUIDGroup(entity, levelType);
        if (!entity->Serialize(stream, version))
            return false;
        if (auto* group = dynamic_cast<aenEntityGroup*>(entity))
        {
            uint32_t members = group->GetMemberCount();
            if (!stream.Move(members))
                return false;
            for (const auto& member : group->GetMembers()) // increasing UIDs
            {
                uint32_t uid = member.first;
                if (!stream.Move(uid))
                    return false;
            }
        }
    }
    for (aenEntity* entity : hidden)
    {
        SetUIDGroup(entity, levelType);
        if (!entity->Serialize(stream, version))
            return false;
    }
    return version < 4 || wbSerializeTag(stream, wbTAG_END);
}

void aenEntityManager::EmptyLayer(uint32_t levelType, uint32_t occasion)
{
    kxVector<aenEntity*> present;
    if (CollectEntitiesOfLevel(levelType, &present, occasion) == 0)
        return;
    // Their blocks are not in the stream: reading them first would shift every block after them.
    kxERROR(kxERR_FAILED, "Entity list read into level layer %u, which still holds %d entities: they are destroyed first",
            levelType, static_cast<int32_t>(present.size()));
    // DeleteEntity can also trash entities of this same vector that the deleted one carried, so
    // each is looked up in the live list before it is touched.
    for (aenEntity* entity : present)
        if (m_live.FindByUID(entity->GetUID()) == entity) // one may have carried another away
            DeleteEntity(entity);
}

bool aenEntityManager::ReadEntityList(uint32_t levelType, kxStreamIO& stream, uint32_t version, uint32_t occasion)
{
    uint8_t stored = 1;
    if (version >= 4 && (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LIST_VERSION, &stored)))
        return false;
    // Done before the UIDs are gathered below, so that those of the old entities of this layer do
    // not count as taken.
    EmptyLayer(levelType, occasion);
    // The UIDs of the live entities (other layers'), to which those read are added: two live entities
    // never share one.
    std::unordered_set<uint32_t> liveUIDs;
    for (uint32_t i = 0; i < m_live.GetCount(); ++i)
        liveUIDs.insert(m_live.Get(i)->GetUID());

    // Records whose class file is empty or missing make no entity of the world: a bare stand-in (no
    // class, no components, in no list) reads their block so that the blocks after it stay in step,
    // and goes once it is read, or when the reading stops.
    struct StandIns
    {
        aenEntityManager* manager;
        std::unordered_set<aenEntity*> entities;
        ~StandIns()
        {
            for (aenEntity* entity : entities)
                manager->DropReadEntity(entity, false);
        }
    } standIns{this, {}};
    auto drop = [&](aenEntity* entity) {
        // Leaves the set before it is deleted; otherwise the destructor of standIns would delete
        // it a second time. The result also tells DropReadEntity whether the entity was ever
        // counted.
        const bool standIn = standIns.entities.erase(entity) != 0;
        DropReadEntity(entity, !standIn);
    };
    // A record is kept when its class file exists; otherwise one report and a stand-in.
    auto newEntity = [&](const kxString& storedPath, const kxString& livePath, uint16_t type, uint32_t uid, uint32_t flags,
                         bool live, const char* kind, uint32_t index) -> aenEntity* {
        // The stored path is the one tested for emptiness below, since the live path built from an
        // empty one may read "data\.class".
        const char* file = m_readingFile.IsEmpty() ? "?" : m_readingFile.GetText();
        if (storedPath.IsEmpty())
            kxERROR(kxERR_FAILED, "Invalid class file (empty) in '%s', %s record %u: entity not loaded", file, kind, index);
        else if (!ClassAvailable(livePath))
            kxERROR(kxERR_FAILED, "Class file '%s' not found for '%s', %s record %u: entity not loaded",
                    livePath.GetText(), file, kind, index);
        else
            return NewEntity({livePath.GetText(), type, uid, flags, live});
        aenEntity* standIn = type == sbENTITY_GROUP ? new aenEntityGroup : new aenEntity;
        standIns.entities.insert(standIn);
        return standIn;
    };

    // The records. Counts are not trusted: reading stops where the stream ends, and a list may hold
    // MAX_LIST_ENTITIES entities in all.
    kxVector<aenEntity*> entities;
    uint32_t count = 0;
    if (!stream.Move(count))
        return false;
    auto overBudget = [&](uint64_t announced) {
        if (announced <= MAX_LIST_ENTITIES)
            return false;
        kxERROR(kxERR_FAILED, "The entity list of '%s' announces %llu entities, more than a level may hold (%u): refused",
                m_readingFile.IsEmpty() ? "?" : m_readingFile.GetText(), static_cast<unsigned long long>(announced),
                MAX_LIST_ENTITIES);
        return true;
    };
    if (overBudget(count))
        return false;
    kxString storedPath;
    kxString path;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t type = 0;
        uint32_t uid = 0;
        uint32_t flags = DEFAULT_FEATURES;
        // The conditions run from left to right, which is also the order of the fields in the
        // stream. A field that an older layout lacks keeps its default: type 0, UID 0 and the
        // default features.
        if (!storedPath.Read(stream) || (version >= 3 && !stream.Move(type)) || (stored >= 3 && !stream.Move(uid)) ||
            (stored >= 6 && !stream.Move(flags)))
            return false;
        path = storedPath;
        LivePathOfRecord(path, stored);
        entities.push_back(newEntity(storedPath, path, type, uid, flags, true, "entity", i));
        CallProgressHook();
    }
    kxVector<aenEntity*> hidden;
    if (stored >= 5)
    {
        uint32_t hiddenCount = 0;
        // The sum is made in 64 bits: two 32-bit counts such as 4294967295 and 2 would otherwise
        // wrap round to 1 and pass the limit.
        if (!stream.Move(hiddenCount) || overBudget(uint64_t(count) + hiddenCount))
            return false;
        kxString stem;
        for (uint32_t i = 0; i < hiddenCount; ++i)
        {
            uint16_t type = 0;
            uint32_t uid = 0;
            uint32_t flags = DEFAULT_FEATURES;
            // Hidden records exist from list version 5 on, so type and UID are read without a
            // version test.
            if (!stem.Read(stream) || !stream.Move(type) || !stream.Move(uid) ||
                (stored >= 6 && !stream.Move(flags)))
            {
                for (aenEntity* entity : hidden)
                    drop(entity); // in no list yet
                return false;
            }
            path.Format("data\\%s.class", stem.GetText());
            hidden.push_back(newEntity(stem, path, type, uid, flags, false, "hidden entity", i));
        }
    }

    // The blocks. Entities of hidden records are in no list until they join the hidden set: those
    // not placed when the stream ends are deleted, so that none is lost.
    size_t placed = 0;
    auto dropUnplaced = [&]() {
        // Starts at placed, so entities already settled are left alone. It returns false so that a
        // failed read can end in one statement.
        for (size_t i = placed; i < hidden.size(); ++i)
            drop(hidden[i]);
        return false;
    };
    // Memberships wait until every block is read: only then is each UID final and each entity that
    // will stay known, so that no group is given a member that is dropped or that holds the group.
    kxVector<PendingMember> pending;
    for (aenEntity* entity : entities)
    {
        SetUIDGroup(entity, levelType);
        if (!entity->Serialize(stream, version))
            return dropUnplaced();
        auto* group = dynamic_cast<aenEntityGroup*>(entity);
        // Marks where this group's own entries begin in pending. If the group is dropped, just
        // those are cut off and the members of earlier groups remain.
        const size_t ownMembers = pending.size();
        if (group)
        {
            uint32_t members = 0;
            if (!stream.Move(members))
                return dropUnplaced();
            for (uint32_t i = 0; i < members; ++i)
            {
                uint32_t uid = 0;
                if (!stream.Move(uid))
                    return dropUnplaced();
                pending.push_back(PendingMember{group, uid});
            }
        }
        if (standIns.entities.count(entity))
        {
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(ownMembers), pending.end());
            drop(entity);
            CallProgressHook();
            continue;
        }
        // The test comes after Serialize because the block may change the UID given by the record.
        // insert both asks and reserves: the second entity with the same UID gets false and is
        // dropped, the first one stays.
        if (!liveUIDs.insert(entity->GetUID()).second)
        {
            kxERROR(kxERR_FAILED,
                    "Error in saved file: entity %s has the unique id %d of another entity in the world. Not loading it",
                    entity->GetName().GetText(), static_cast<int32_t>(entity->GetUID()));
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(ownMembers), pending.end());
            drop(entity);
            CallProgressHook();
            continue;
        }
        entity->SetLevelType(levelType);
        TellCreated(entity);
        CallProgressHook();
    }
    // placed moves on once an entity is settled or dropped. When a block fails, it still points at
    // that entity, and dropUnplaced deletes it with the rest.
    for (; placed < hidden.size(); ++placed)
    {
        aenEntity* entity = hidden[placed];
        if (!entity->Serialize(stream, version))
            return dropUnplaced();
        if (standIns.entities.count(entity))
        {
            drop(entity);
            continue;
        }
        if (dynamic_cast<aenEntityGroup*>(entity))
        {
            kxERROR(kxERR_FAILED, "Error in saved file: A group cannot be hided");
            drop(entity); // it has no place to be kept
            continue;
        }
        // The hidden set keeps unique ids: an entity that its id would not find again (no id of
        // group 2, an id taken by another entity or already hidden) could never be shown or deleted.
        if (m_hidden && (EntityOfGroup2(entity->GetUID()) != entity || m_hidden->IsHidden(entity->GetUID())))
        {
            kxERROR(kxERR_FAILED, "Error in saved file: hidden entity %d has no unique id of its own. Not loading it",
                    static_cast<int32_t>(entity->GetUID()));
            drop(entity);
            continue;
        }
        TellCreated(entity);
        if (m_hidden)
        {
            m_hidden->Hide(entity->GetUID());
            // NewEntity counted the entity under its type; like Hide, this moves it over to the
            // hidden count. m_total does not change.
            ++m_hiddenCount;
            if (entity->GetType() < COUNTED_TYPES)
                --m_typeCounts[entity->GetType()];
        }
        else
        {
            // Nowhere to keep it out of the world: it stays in it rather than in no list at all.
            kxERROR(kxERR_FAILED, "Entity %d is read as hidden but there is no hidden set: it stays in the world",
                    static_cast<int32_t>(entity->GetUID()));
            m_live.Add(entity);
            entity->SetLevelType(levelType);
        }
    }
    for (const PendingMember& member : pending)
    {
        // Looked up by UID after all blocks, so a member may stand after its group in the list or
        // be one of the hidden entities.
        aenEntity* entity = EntityOfGroup2(member.uid);
        if (!entity)
            continue; // members still missing are skipped
        std::set<const aenEntity*> visited;
        // Memberships are added one by one and each is tested against those before it. If A
        // already holds B, the request that B hold A finds B inside A and is refused, so the ring
        // is never closed.
        if (IsOrHoldsGroup(entity, member.group, visited))
        {
            kxERROR(kxERR_FAILED, "Error in saved file: group %s (%d) cannot hold entity %s (%d), which is the group or holds it. Not adding it",
                    member.group->GetName().GetText(), static_cast<int32_t>(member.group->GetUID()),
                    entity->GetName().GetText(), static_cast<int32_t>(entity->GetUID()));
            continue;
        }
        AddToGroup(member.group, entity);
    }

    if (auto* display = m_hub ? dynamic_cast<dwDisplayManager*>(m_hub->GetDisplayManager()) : nullptr)
    {
        dwCursorManager* cursors = display->GetCursorManager();
        dfDisplayFireManager* fires = display->GetFireManager();
        if (cursors && fires)
        {
            // The fires are brought in line with the cursor mode in force at the end of loading;
            // in another mode their picking setting stays as it is.
            if (cursors->GetCursorMode() == dwCURSOR_MODE_NO_FIRE_PICKING)
                fires->SetFirePicking(false);
            else if (cursors->GetCursorMode() == dwCURSOR_MODE_FIRE_PICKING)
                fires->SetFirePicking(true);
        }
    }
    return version < 4 || wbSerializeTag(stream, wbTAG_END);
}
