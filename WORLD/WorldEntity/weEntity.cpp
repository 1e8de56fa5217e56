/*
 * Gives an entity its identity, properties, observers and components, and reads or writes them all
 * as one block. Declaring properties, getting a UID, loading and releasing each set m_buildState.
 * A load fills components the entity already holds and creates none, so they have to be in place
 * before it. Writing measures each component's block in a scratch stream shared by all entities;
 * the size stored with the block lets a reader pass over components it lacks and realign after one
 * that read too little or too much.
 */
#include "WORLD/WorldEntity/weEntity.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponent.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

weEntity::NamingHook weEntity::s_namingHook = nullptr;
void* weEntity::s_namingHookUser = nullptr;
// The stream and its busy flag are shared by all entities without a lock, so entities must be
// written from one thread at a time.
kxStreamBin* weEntity::s_scratch = nullptr;
bool weEntity::s_scratchBusy = false;

weEntity::weEntity()
    : m_type(sbENTITY_INVALID)
    , m_featureFlags(0)
    , m_featuresAuto(false)
    , m_buildState(weBUILD_RELEASED)
    , m_saveMode(weSAVE_ALWAYS)
    , m_name("NO NAME")
    , m_nextObserverSerial(0)
    , m_writtenFeatures(weFEATURES_DEFAULT)
{
}

// Maps a component id to the feature bit that must be set in m_writtenFeatures for the component
// to be written. Zero means that no feature governs it: weCOMP_SAN_ANIM_PLAYER gives
// weFEATURE_ANIMATED, while weCOMP_SAC_UNIT gives 0 and depends on its save flag alone.
uint32_t weEntity::s_FeatureOfComponent(uint16_t typeId)
{
    switch (typeId)
    {
    case weCOMP_SAN_ANIM_PLAY_LIST:
    case weCOMP_SAN_ANIM_PLAYER:
        return weFEATURE_ANIMATED;
    case weCOMP_DI_PARTICLES:
        return weFEATURE_PARTICLES;
    case weCOMP_SAC_EXPLOSION:
    case weCOMP_SNW_EXPLOSION:
        return weFEATURE_EXPLOSION;
    case weCOMP_SAC_LOGICAL_STATE:
        return weFEATURE_LOGICAL_STATES;
    default:
        return 0;
    }
}

weEntity::~weEntity()
{
    // The components belong to their managers, which have destroyed them by now.
    m_components.clear();
}

// ---------------------------------------------------------------------------------------------------
// Statics

void weEntity::s_SetNamingHook(NamingHook hook, void* user)
{
    s_namingHook = hook;
    s_namingHookUser = user;
}

void weEntity::s_InitStatic()
{
    // A repeated call keeps the existing stream, which a write may be using.
    if (s_scratch)
        return;
    s_scratch = new kxStreamBin;
    if (!s_scratch->Allocate(SCRATCH_BYTES))
        kxERROR(kxERR_FAILED, "weEntity: no memory for the component scratch stream");
    s_scratch->SetSize(0);
    s_scratch->SetDirection(kxSTREAM_WRITE);
}

void weEntity::s_ReleaseStatic()
{
    delete s_scratch;
    s_scratch = nullptr;
    s_scratchBusy = false;
}

// ---------------------------------------------------------------------------------------------------
// Names and UID

void weEntity::CallNamingHook(const char* name)
{
    if (s_namingHook)
        s_namingHook(this, name ? name : "", s_namingHookUser);
}

void weEntity::TakeName(const char* name)
{
    m_name = name ? name : "";
    // Names are kept in lower case, so "Tank_01" and "TANK_01" are stored alike.
    m_name.MakeLower();
}

void weEntity::SetName(const char* name)
{
    // The hook runs first: m_name still holds the former name then, and the hook receives the new
    // one with its letter case untouched.
    CallNamingHook(name);
    TakeName(name);
}

bool weEntity::AssignUID(const char* name)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids)
    {
        kxERROR(kxERR_FAILED, "Entity '%s' cannot get a UID: there is no UID controller", name ? name : "");
        return false;
    }
    const uint32_t former = GetUID();
    // The new id is taken before the former one is given up, so when none can be had the entity
    // keeps its old UID, name and registration.
    const uint32_t uid = uids->NewUID(GetGroup(), this); // reports a bad group or a used-up range
    if (uid == 0)
        return false;
    // The entry of a former id must not keep finding this entity.
    if (former != 0)
        uids->ForgetObject(GetGroup(), former, this);
    // Set before the naming hook is called, so the hook already finds the new UID on the entity.
    SetUID(uid);
    CallNamingHook(name);
    TakeName(name);
    m_buildState = weBUILD_WITH_UID;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Properties

void weEntity::Declare(uint8_t classFlags)
{
    // The UID and the set's name live outside this class: they take a declared value through a copy.
    uint32_t uid = GetUID();
    kxString className = m_props.GetName();
    m_props.DeclareU32("ENTITY", "UID", &uid, wpFLAG_LABEL, "Entity Unique ID");
    m_props.DeclareU32("ENTITY", "BuildState", &m_buildState, wpFLAG_LABEL | wpFLAG_HIDDEN,
                       "Internal build state");
    m_props.DeclareEnum("ENTITY", "Type", &m_type, wpFLAG_LABEL | wpFLAG_KEPT, "Type of the entity");
    m_props.DeclareString("ENTITY", "Class", &className, classFlags, "Entity class");
    m_props.DeclareString("ENTITY", "Name", &m_name, wpFLAG_LABEL | wpFLAG_HIDDEN,
                          "Entity unique private name");
    SetUID(uid);
    m_props.SetName(className.GetText());
}

void weEntity::DeclareProperties(const char* /*classPath*/, uint16_t type)
{
    // A group skips the declarations here but still gets its type and build state.
    if (type != sbENTITY_GROUP)
        Declare(wpFLAG_LABEL | wpFLAG_HIDDEN);
    // Comes after Declare, which hands m_type to the property set and may change it: a type given
    // by the caller wins, and 0 keeps the declared one. The build state is set last for the same
    // reason.
    if (type != 0)
        m_type = type;
    m_buildState = weBUILD_DECLARED;
}

void weEntity::DeclareAllProperties(const char* /*classPath*/, uint16_t type)
{
    // Unlike DeclareProperties, this declares the properties for groups too, and leaves
    // wpFLAG_LABEL off the class property.
    Declare(wpFLAG_HIDDEN);
    if (type != 0)
        m_type = type;
    m_buildState = weBUILD_DECLARED;
}

// ---------------------------------------------------------------------------------------------------
// Life cycle and components

void weEntity::Release()
{
    m_buildState = weBUILD_RELEASED;
}

void weEntity::DestroyComponents()
{
    // Walked by id: a component's release may add or remove entries, which moves the others.
    for (size_t at = 0; at < m_components.size();)
    {
        const uint16_t id = m_components.IdAt(at);
        if (weComponent* component = m_components.ComponentAt(at))
        {
            m_components.SetAt(at, nullptr); // before the call: a component's release must not find itself again
            component->Release();
            delete component;
        }
        // Finds the first entry above the id just handled, wherever the entries have moved. With
        // ids 1, 5, 9, if releasing 5 erases 1, then 9 moves to position 1; UpperBound(5) returns
        // 1, where a plain increment would give 2 and miss it. Handled entries stay in the index
        // holding null unless something erases them.
        at = m_components.UpperBound(id);
    }
    m_buildState = weBUILD_RELEASED;
}

weComponent* weEntity::AddComponent(weComponent* component)
{
    if (!component)
        return nullptr;
    weComponent* former = m_components.Set(component->GetTypeId(), component);
    // A displaced component is handed back because the entity no longer refers to it and does not
    // delete it. Adding the same component again returns null, so a caller that deletes the result
    // cannot destroy the one still in use.
    return former != component ? former : nullptr;
}

bool weEntity::RemoveComponent(weComponent* component)
{
    // Compares the pointer and not just the id, so a component that has been replaced under its id
    // cannot take its successor out. The component is only detached, not deleted.
    if (!component || m_components.Get(component->GetTypeId()) != component)
        return false;
    return m_components.Erase(component->GetTypeId());
}

// ---------------------------------------------------------------------------------------------------
// Observers

void weEntity::AddObserver(const weEntityObserver& observer)
{
    // The serial marks this one registration. An observer removed and added again gets a new
    // serial, so a notification already under way does not take it for the old one.
    m_observers.push_back(ObserverRecord{observer, m_nextObserverSerial++});
}

void weEntity::RemoveObserver(const weEntityObserver& observer)
{
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
    {
        // Removes the first match only, so an observer added twice must be removed twice.
        if (it->observer.callback == observer.callback && it->observer.user == observer.user)
        {
            m_observers.erase(it);
            return;
        }
    }
}

void weEntity::NotifyObservers()
{
    if (m_observers.empty())
        return;
    // A copy of the list as it was: observers may add or remove observers while they are called. A
    // record removed meanwhile is passed over, since its user may be gone.
    const kxVector<ObserverRecord> round(m_observers);
    for (const ObserverRecord& record : round)
    {
        // If the callback of serial 0 removes the observer with serial 1, the search no longer
        // finds 1 and its callback is not run. An observer added during the round is not in the
        // copy and waits for the next notification.
        const bool stillThere = std::any_of(m_observers.begin(), m_observers.end(),
                                            [&](const ObserverRecord& r) { return r.serial == record.serial; });
        if (stillThere && record.observer.callback)
            record.observer.callback(this, record.observer.user);
    }
}

// ---------------------------------------------------------------------------------------------------
// Serialisation

bool weEntity::Serialize(kxStreamIO& stream, uint32_t version)
{
    // Both directions share one field order, and stored tells which fields a block has: properties
    // from version 2, components from 3, sizes in component records from 4, the save mode from 5
    // and the automatic-feature flag from 6. Version 6 alone has an extra word, which is read and
    // dropped.
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (reading)
        m_buildState = weBUILD_WITH_UID;
    if (!wbObject::Serialize(stream, version))
        return false;

    if (reading)
    {
        kxString name;
        if (!name.Read(stream))
            return false;
        CallNamingHook(name.GetText());
        TakeName(name.GetText());
    }
    else if (!m_name.Write(stream))
    {
        return false;
    }

    if (stored >= 5 && stream.Serialize(&m_saveMode, sizeof m_saveMode, 1) != 1)
        return false;
    if (stored == 6)
    {
        uint32_t unused = 0;
        if (stream.Serialize(&unused, sizeof unused, 1) != 1)
            return false;
    }
    if (stored >= 6)
    {
        // The flag travels as one byte, whatever the size of bool, and any nonzero byte reads as
        // true.
        uint8_t featuresAuto = m_featuresAuto ? 1 : 0;
        if (stream.Serialize(&featuresAuto, 1, 1) != 1)
            return false;
        m_featuresAuto = featuresAuto != 0;
    }
    if (stored >= 2 && !m_props.Serialize(&stream, static_cast<int32_t>(version), false))
        return false;

    if (!reading)
    {
        if (!WriteComponents(stream, version))
            return false;
    }
    else
    {
        if (stored >= 3 && !ReadComponents(stream, version, stored))
            return false;
        // Components the stream did not carry (or that older layouts lack) still get their owner.
        for (const auto& entry : m_components)
            if (entry.second && entry.second->GetState() != weCOMPONENT_LINKED)
                entry.second->Link(GetUID());
    }
    return wbSerializeTag(stream, wbTAG_END);
}

bool weEntity::WriteComponents(kxStreamIO& stream, uint32_t version)
{
    // Decides both the count and the records that follow. The two passes must pick the same
    // components, or a reader would take too few records or run on into the data behind them.
    auto written = [this](const weComponent* component) {
        if (!component || !component->GetSaveFlag())
            return false;
        const uint32_t feature = s_FeatureOfComponent(component->GetTypeId());
        return feature == 0 || (m_writtenFeatures & feature) != 0;
    };
    uint32_t count = 0;
    for (const auto& entry : m_components)
        if (written(entry.second))
            ++count;
    if (stream.Serialize(&count, sizeof count, 1) != 1)
        return false;

    // The shared scratch stream measures each block, unless a component is itself writing an entity
    // (or start-up did not create it): that nested write uses a stream of its own.
    const bool shared = s_scratch && !s_scratchBusy;
    kxStreamBin own;
    kxStreamBin& scratch = shared ? *s_scratch : own;
    if (shared)
        s_scratchBusy = true;
    bool ok = true;
    for (const auto& entry : m_components)
    {
        weComponent* component = entry.second;
        if (written(component) && !WriteComponentRecord(stream, version, component, scratch))
        {
            // Leaves the loop instead of returning, so that the busy flag is cleared below. If it
            // stayed set, later writes would each need a stream of their own.
            ok = false;
            break;
        }
    }
    if (shared)
        s_scratchBusy = false;
    return ok;
}

bool weEntity::WriteComponentRecord(kxStreamIO& stream, uint32_t version, weComponent* component,
                                    kxStreamBin& scratch)
{
    // The record is the id, the size and then the block, so a 10-byte block takes 2 + 4 + 10 = 16
    // bytes. The size comes first but is known only once the component has written, which is why
    // the block goes to the scratch stream before the real one.
    uint16_t id = component->GetTypeId();
    if (stream.Serialize(&id, sizeof id, 1) != 1)
        return false;
    scratch.SetDirection(kxSTREAM_READ);
    scratch.Seek(0, 0);
    // The scratch still holds the previous component's block, whose bytes would otherwise count
    // towards this record's size.
    scratch.SetSize(0);
    scratch.SetDirection(kxSTREAM_WRITE);
    if (!component->Serialize(scratch, version))
    {
        kxERROR(kxERR_FAILED, "Component 0x%04x of entity %d could not be written", id, GetUID());
        // The id is already in the stream at this point, so the record is incomplete and the
        // caller has to give up the whole write.
        return false;
    }
    uint32_t size = scratch.GetSize();
    if (stream.Serialize(&size, sizeof size, 1) != 1)
        return false;
    return size == 0 || stream.Serialize(scratch.GetBuffer(), 1, size) == size;
}

bool weEntity::ReadComponents(kxStreamIO& stream, uint32_t version, uint8_t stored)
{
    // Passing over an unknown component and checking a known one both rely on the stored size,
    // which records have from version 4 on.
    const bool sized = stored >= 4;
    uint32_t count = 0;
    if (stream.Serialize(&count, sizeof count, 1) != 1)
        return false;
    // Every record takes bytes of the stream, so a bad count ends with the stream.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t id = 0;
        uint32_t size = 0;
        if (stream.Serialize(&id, sizeof id, 1) != 1)
            return false;
        if (sized && stream.Serialize(&size, sizeof size, 1) != 1)
            return false;
        // Only components the entity already holds are filled. A sized record without a match is
        // traced and skipped, so its absence does not fail the load.
        if (weComponent* component = GetComponent(id))
        {
            if (!ReadKnownComponent(stream, version, component, id, sized, size))
                return false;
        }
        else
        {
            kxERROR(kxERR_TRACE, "Component 0x%04x not found in entity %d", id, GetUID());
            if (sized && !stream.Skip(size))
                return false;
        }
    }
    return true;
}

bool weEntity::ReadKnownComponent(kxStreamIO& stream, uint32_t version, weComponent* component, uint16_t id,
                                  bool sized, uint32_t size)
{
    // The bytes left before and after the call show how much the component read, without any
    // knowledge of its layout: 100 and then 60 means 40.
    const uint32_t before = stream.GetRemaining();
    if (!component->Serialize(stream, version))
        return false;
    const uint32_t after = stream.GetRemaining();
    // The last test also keeps the unsigned subtraction below from wrapping.
    if (!sized || before == 0xFFFFFFFFu || after == 0xFFFFFFFFu || after > before)
        return true; // the stream cannot tell how far the component read
    // A component that reads another layout than the one written would throw every later record
    // off: the record's stored size puts the stream back at its end.
    const uint32_t consumed = before - after;
    if (consumed == size)
        return true;
    kxERROR(kxERR_FAILED, "Component 0x%04x of entity %d read %u bytes of its %u-byte block", id, GetUID(), consumed,
            size);
    // For a 40-byte block, a component that read 32 bytes has the other 8 skipped, and one that
    // read 44 is moved back 4 from the current position. The load goes on if the move succeeds,
    // and the component keeps whatever it read.
    if (consumed < size)
        return stream.Skip(size - consumed);
    return stream.Seek(-static_cast<int32_t>(consumed - size), 1) == 0;
}
