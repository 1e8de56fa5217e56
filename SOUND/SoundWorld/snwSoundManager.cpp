/*
 * Connects the world's entities to the sound engine. Init declares the properties and may create
 * the engine, Start brings it up, and UpdateSounds then drives it each frame. Components made for
 * an entity are updated only between its entering and leaving the level, through lists that hold
 * plain pointers and own nothing. Volume changes pass through SetVolume, which hands them to the
 * global settings and the engine and leaves a dirty flag that delays the write to disk. The
 * category table built at Start serves the choice of variants.
 */
#include "SOUND/SoundWorld/snwSoundManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "SOUND/SoundWorld/snwCoExplosion.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwCoItem.h"
#include "SOUND/SoundWorld/snwCoStaticSound.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSound3DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundSettings.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "SOUND/SoundWorld/snwUtils.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <string>

namespace
{
// A bit mask, not a count: feature flags of 6 contain it (6 & 4 = 4), flags of 3 do not (3 & 4 =
// 0).
constexpr uint32_t FEATURE_EXPLOSION = 4;
// Init declares the same four names and SetVolume compares against them, so a name changed here
// must change in both places. The observers are added and removed by walking this array.
const char* const kVolumeNames[] = {"MasterVolume", "StreamVolume", "2DVolume", "3DVolume"};

std::mt19937& Variants()
{
    // Built on first use from a fixed seed, so unless s_SeedVariants is called each run draws the
    // same sequence.
    static std::mt19937 generator(0x50D5u);
    return generator;
}

// Drops the pointer from the list and keeps the order of the rest. The component itself is not
// deleted: that is left to DestroyComponents.
template <class T>
void Forget(kxVector<T*>& list, weComponent* component)
{
    list.erase(std::remove(list.begin(), list.end(), static_cast<T*>(component)), list.end());
}

// Gives the component back as a T only while the list holds it. A null component or one of another
// type yields null, so callers can pass the result of GetComponent unchecked.
template <class T>
T* Listed(kxVector<T*>& list, weComponent* component)
{
    auto* typed = dynamic_cast<T*>(component);
    return typed && std::find(list.begin(), list.end(), typed) != list.end() ? typed : nullptr;
}

void DestroyOne(weEntity* entity, uint16_t id)
{
    if (weComponent* component = entity->GetComponent(id))
    {
        // Detached before it is released and deleted, so the entity never holds a pointer to a
        // dead component. An id the entity lacks is simply passed over.
        entity->RemoveComponent(component);
        component->Release();
        delete component;
    }
}

// Both CreateComponents and DestroyComponents start with this test. A type that gets components
// must therefore stay in the list, or its components would never be destroyed here.
bool IsSoundEntityType(uint16_t type)
{
    return type == sbENTITY_ITEM || type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE ||
           type == sbENTITY_CIVIL || type == sbENTITY_SOUND;
}
} // namespace

snwSoundManager::snwSoundManager()
{
    SetName("SoundManager");
    m_sounds2D = new snwSound2DObjectManager;
    m_streams = new snwSoundStreamManager;
    m_sounds3D = new snwSound3DObjectManager;
}

snwSoundManager::~snwSoundManager()
{
    // Covers a manager deleted without Release. After a Release the flag is already clear and
    // nothing is written twice.
    if (m_volumesDirty)
        WriteVolumes();
    // The observers exist only once Init has run. They carry this pointer, so they must go before
    // the manager does.
    if (m_declared)
        for (const char* name : kVolumeNames)
            GetPropertySet()->RemoveObserver("VOLUME", name, &s_OnVolumeChanged, this);
    delete m_streams;
    delete m_sounds2D;
    delete m_sounds3D;
    delete m_engine;
    if (s_current == this)
        s_current = nullptr;
}

void snwSoundManager::Init(swSimuManager* simuManager)
{
    m_simuManager = simuManager;
    // Set ahead of the early return, so a repeated Init makes this manager current again without
    // declaring the properties or adding the observers twice.
    s_current = this;
    if (m_declared)
        return;
    m_declared = true;
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    m_engineWanted = settings && settings->GetBool("sndUseSound");
    // Only created here. Until Start has initialised it, HasSoundEngine stays false and
    // UpdateSounds leaves it alone.
    if (m_engineWanted && !m_engine)
        m_engine = new msSoundEngine;
    wpPropertySet* props = GetPropertySet();
    m_streams->Create(props);
    m_sounds3D->Create(props, simuManager);
    m_sounds3D->SetOwner(this);
    // Holds until the first level is read, when LevelSerialize replaces it with the mission's
    // value.
    msSoundSetPriorityCoefficient(0.625f);
    props->DeclareS8("VOLUME", "MasterVolume", &m_masterVolume, wpFLAG_KEPT, "");
    props->DeclareS8("VOLUME", "StreamVolume", &m_streamVolume, wpFLAG_KEPT, "");
    props->DeclareS8("VOLUME", "2DVolume", &m_volume2D, wpFLAG_KEPT, "");
    props->DeclareS8("VOLUME", "3DVolume", &m_volume3D, wpFLAG_KEPT, "");
    for (const char* name : kVolumeNames)
        props->AddObserver("VOLUME", name, &s_OnVolumeChanged, this);
    props->DeclareBool("SOUND", "Show_Debug", &m_showDebug, wpFLAG_KEPT, "Display sound debug info");
}

bool snwSoundManager::Start()
{
    wmBaseManager::Start();
    // The volumes are taken in silent mode too, so that a later write-back keeps the player's values.
    if (const wbGlobalSettings* settings = wbGlobalSettings::s_Get())
    {
        auto take = [settings](const char* key, int8_t& volume) {
            // A missing or empty setting leaves the volume as it was, 100 on a new manager. The
            // clamp comes before the narrowing: 300 becomes 100, where a bare cast to int8_t would
            // give 44.
            if (const char* text = settings->GetString(key); text && *text)
                volume = static_cast<int8_t>(std::clamp(settings->GetInt(key), 0, 100));
        };
        take("sndMasterVolume", m_masterVolume);
        take("sndStreamVolume", m_streamVolume);
        take("snd2DVolume", m_volume2D);
        take("snd3DVolume", m_volume3D);
    }
    if (!m_engine)
        return true;
    msSoundInitParams params;
    params.loopback = s_loopback;
    if (!m_engine->Init(params))
    {
        kxERROR(kxERR_TRACE, "Sound Init Error - Switch to NOSOUND mode");
        // With the pointer null, every later test of the engine takes the silent path. Storing "0"
        // in the setting makes the rest of the game read the same state.
        m_engine->Shutdown();
        delete m_engine;
        m_engine = nullptr;
        if (wbGlobalSettings* settings = wbGlobalSettings::s_Get())
            settings->Set("sndUseSound", "0");
        return false;
    }
    m_engine->LoadDatabase("DATA/Sound/SoundDB.INI");
    // Needs the database loaded just before, since the table is filled from its labels.
    BuildSoundTypes();
    m_sounds3D->Start();
    ApplyVolumes();
    return true;
}

bool snwSoundManager::HasSoundEngine() const { return m_engine && m_engine->IsInitialised(); }

void snwSoundManager::ApplyVolumes()
{
    m_streams->SetVolume(m_streamVolume);
    m_sounds2D->SetVolume(m_volume2D);
    m_sounds3D->SetVolume(m_volume3D);
    if (msSoundEngine* engine = snwGetEngine())
        engine->SetMasterVolume(m_masterVolume);
}

// Groups the labels by category for s_PickVariant. Category -1 means the label belongs to no
// group, so it is left out here and returned unchanged there.
void snwSoundManager::BuildSoundTypes()
{
    m_soundTypes.clear();
    msSoundDatabase* database = m_engine ? m_engine->GetDatabase() : nullptr;
    if (!database)
        return;
    // The database's labels in a stable (sorted) order.
    kxVector<kxString> labels;
    database->ForEachLabel([&labels](const char* label) { labels.push_back(kxString(label)); });
    // The draw in s_PickVariant is an index into these lists. Sorting ties each index to the same
    // label whatever order the database enumerates in, so a given seed gives repeatable picks.
    std::sort(labels.begin(), labels.end(),
              [](const kxString& a, const kxString& b) { return kxStrICmp(a.GetText(), b.GetText()) < 0; });
    for (const kxString& label : labels)
        if (const msSoundDatabaseElement* element = database->FindElement(label.GetText()))
            if (element->GetParams().category != -1)
                m_soundTypes[element->GetParams().category].push_back(element->GetLabel());
}

void snwSoundManager::Release()
{
    // Done first, while the volumes and the global settings are still at hand.
    if (m_volumesDirty)
        WriteVolumes();
    m_streams->Stop();
    m_sounds2D->Release();
    m_sounds3D->Release();
    if (s_current == this)
        s_current = nullptr;
    if (m_engine)
        m_engine->Shutdown();
    delete m_engine;
    // Cleared so that the destructor's own delete finds null and does nothing.
    m_engine = nullptr;
    m_soundTypes.clear();
    wmBaseManager::Release();
}

bool snwSoundManager::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    // The order 3D, 2D, streams is the layout of the saved block, so changing it breaks existing
    // saves. The chain stops at the first step that fails and returns false.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           m_sounds3D->Serialize(stream) && m_sounds2D->Serialize(stream) && m_streams->Serialize(stream) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool snwSoundManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    // The mission values are taken before the test for an old stream below, so a level without a
    // block of its own still sets them.
    snwFireSoundScale& scale = snwGetFireSoundScale();
    scale.levels = snwMissionU32("FIRESOUND", "NBMAX_FIRE_LEVELS", 0);
    scale.maxIntensity = snwMissionFloat("FIRESOUND", "MAX_INTENSITY_OF_FIRE", 0.0f);
    msSoundSetPriorityCoefficient(snwMissionFloat("SOUND", "PRIORITY_COEFF", 0.0f));
    // Earlier builds wrote no level block for this manager: the hub's END stands where it begins.
    if (wbNextIsTag(stream, wbTAG_END))
        return true;
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wmBaseManager::LevelSerialize(levelType, stream, version) && m_sounds3D->LevelSerialize(stream) &&
           m_sounds2D->LevelSerialize(stream) && m_streams->LevelSerialize(stream) &&
           wbSerializeTag(stream, wbTAG_END);
}

void snwSoundManager::LevelRelease(uint32_t levelType)
{
    weComponentManager::LevelRelease(levelType);
    m_sounds2D->LevelRelease();
    m_streams->Stop(); // its channel closes below: a later PlayStream of the same label starts it again
    // The lists only forget their pointers here; the components stay with their entities. The
    // channels they had open are closed by CloseAll at the end.
    m_vehicles.clear();
    m_staticSounds.clear();
    m_fireSounds.clear();
    m_items.clear();
    m_hotPoints.clear();
    if (msSoundEngine* engine = snwGetEngine())
        if (msSoundDatabase* database = engine->GetDatabase())
            database->CloseAll(-1);
}

void snwSoundManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity || !IsSoundEntityType(entity->GetType()))
        return;
    const uint16_t type = entity->GetType();
    // Takes ownership of the component it is given. If the entity already has one under that id,
    // the new one is deleted before any Init and the existing one stays, so calling
    // CreateComponents twice is harmless.
    auto make = [&](weComponent* component, uint16_t id) {
        if (entity->GetComponent(id))
        {
            delete component;
            return;
        }
        component->Init(entity, props, id);
        entity->AddComponent(component);
    };
    // Made first for every accepted type, and the only component that firemen and civilians
    // receive. DestroyComponents removes it last.
    make(new snwSound3DObject, weCOMP_SNW_SOUND3D_OBJECT);
    const bool explodes = (entity->GetFeatureFlags() & FEATURE_EXPLOSION) != 0;
    if (type == sbENTITY_ITEM)
    {
        if (explodes) // made before the item's sound, which keeps it
            make(new snwCoExplosion, weCOMP_SNW_EXPLOSION);
        make(new snwCoItem, weCOMP_SNW_ITEM);
    }
    else if (type == sbENTITY_FIREVEHICLE)
    {
        make(new snwCoVehicle, weCOMP_SNW_VEHICLE);
        if (explodes)
            make(new snwCoExplosion, weCOMP_SNW_EXPLOSION);
    }
    else if (type == sbENTITY_SOUND)
    {
        kxString soundType;
        if (wpProperty* p = props ? props->GetProperty("SOUND", "SoundType") : nullptr)
            p->ToString(&soundType);
        else if (props)
            // An entity made at run time holds no such property yet: the value comes from its class
            // (template or file), read through a declaration that is not kept.
            props->DeclareString("SOUND", "SoundType", &soundType, 0, "");
        // Only the exact text "1" gives a fire sound. Any other value, including an empty one when
        // no property set was passed, gives a static sound.
        if (soundType.EqualsNoCase("1"))
            make(new snwCoFireSound, weCOMP_SNW_FIRE_SOUND);
        else
            make(new snwCoStaticSound, weCOMP_SNW_STATIC_SOUND);
    }
}

void snwSoundManager::DestroyComponents(weEntity* entity)
{
    if (!entity || !IsSoundEntityType(entity->GetType()))
        return;
    switch (entity->GetType())
    {
    case sbENTITY_ITEM:
        // The item goes before the explosion because it keeps a pointer to it, the reverse of the
        // order in which they were made.
        DestroyOne(entity, weCOMP_SNW_ITEM);
        DestroyOne(entity, weCOMP_SNW_EXPLOSION);
        break;
    case sbENTITY_FIREVEHICLE:
        DestroyOne(entity, weCOMP_SNW_VEHICLE);
        DestroyOne(entity, weCOMP_SNW_EXPLOSION);
        break;
    case sbENTITY_SOUND:
        // Only one of the two was made, depending on SoundType. Both ids are tried, since
        // DestroyOne ignores the one that is absent.
        DestroyOne(entity, weCOMP_SNW_STATIC_SOUND);
        DestroyOne(entity, weCOMP_SNW_FIRE_SOUND);
        break;
    default:
        break;
    }
    DestroyOne(entity, weCOMP_SNW_SOUND3D_OBJECT);
}

// Lists the entity's components so that UpdateSounds reaches them. The Listed tests make a
// repeated entry harmless: no component is updated twice a frame, and OnAdded and the hot point
// registration run once per listing.
void snwSoundManager::OnEntityEnterLevel(uint32_t, weEntity* entity)
{
    if (!entity)
        return;
    if (auto* vehicle = dynamic_cast<snwCoVehicle*>(entity->GetComponent(weCOMP_SNW_VEHICLE)))
        if (!Listed(m_vehicles, vehicle))
            m_vehicles.push_back(vehicle);
    if (auto* sound = dynamic_cast<snwCoStaticSound*>(entity->GetComponent(weCOMP_SNW_STATIC_SOUND)))
        if (!Listed(m_staticSounds, sound))
        {
            m_staticSounds.push_back(sound);
            sound->OnAdded();
        }
    if (auto* fire = dynamic_cast<snwCoFireSound*>(entity->GetComponent(weCOMP_SNW_FIRE_SOUND)))
        if (!Listed(m_fireSounds, fire))
        {
            m_fireSounds.push_back(fire);
            fire->RegisterHotPoints(true, m_hotPoints);
        }
    if (auto* item = dynamic_cast<snwCoItem*>(entity->GetComponent(weCOMP_SNW_ITEM)))
        if (!Listed(m_items, item))
            m_items.push_back(item);
}

void snwSoundManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    if (!entity)
        return;
    m_sounds3D->OnEntityLeaveLevel(levelType, entity);
    // The table maps a hot point's UID to the fire sound that uses it. That sound must drop the
    // hot point now, because it may stay in the level longer than the hot point does.
    if (entity->GetType() == sbENTITY_HOTPOINT)
        if (auto it = m_hotPoints.find(entity->GetUID()); it != m_hotPoints.end())
            it->second->RemoveHotPoint(entity->GetComponent(weCOMP_SFI_HOT_POINT));
    // Going through Listed means that a component which never entered, or which LevelRelease has
    // already dropped, is not stopped again.
    if (auto* vehicle = Listed(m_vehicles, entity->GetComponent(weCOMP_SNW_VEHICLE)))
    {
        vehicle->Stop();
        Forget(m_vehicles, vehicle);
    }
    if (auto* sound = Listed(m_staticSounds, entity->GetComponent(weCOMP_SNW_STATIC_SOUND)))
    {
        sound->Stop();
        Forget(m_staticSounds, sound);
    }
    if (auto* fire = Listed(m_fireSounds, entity->GetComponent(weCOMP_SNW_FIRE_SOUND)))
    {
        fire->Stop();
        Forget(m_fireSounds, fire);
        fire->RegisterHotPoints(false, m_hotPoints);
    }
    if (auto* item = Listed(m_items, entity->GetComponent(weCOMP_SNW_ITEM)))
    {
        item->Stop();
        Forget(m_items, item);
    }
}

void snwSoundManager::UpdateSounds(const cglSFrameInfo* frame)
{
    // Counted before the engine test, so pending volumes reach the disk in silent mode too. A null
    // frame or a negative dt adds no time.
    m_sinceWrite += frame ? std::max(0.0f, frame->dt) : 0.0f;
    if (m_volumesDirty && m_sinceWrite >= WRITE_BACK_INTERVAL)
        WriteVolumes();
    if (!HasSoundEngine())
        return;
    m_sounds2D->Update();
    for (snwCoVehicle* vehicle : m_vehicles)
        vehicle->Update();
    for (snwCoStaticSound* sound : m_staticSounds)
        sound->Update();
    for (snwCoFireSound* fire : m_fireSounds)
        fire->Update();
    for (snwCoItem* item : m_items)
        item->Update();
    m_streams->UpdateFade(frame ? frame->dt : 0.0f);
    // Last, so the engine works from what the components and the fade have just set in this frame.
    m_engine->Update(frame ? frame->step : 0.0f);
}

kxString snwSoundManager::s_PickVariant(const char* label)
{
    kxString given(label ? label : "");
    snwSoundManager* manager = s_current;
    msSoundEngine* engine = snwGetEngine();
    msSoundDatabase* database = engine ? engine->GetDatabase() : nullptr;
    const msSoundDatabaseElement* element = database ? database->FindElement(label) : nullptr;
    if (!manager || !element || element->GetParams().category == -1)
        return given;
    auto it = manager->m_soundTypes.find(element->GetParams().category);
    // The index is the draw modulo the list's size: with three labels, a draw of 7 gives 7 % 3 =
    // 1, the second label. The label asked for is itself in the list and may come back.
    if (it == manager->m_soundTypes.end() || it->second.empty())
        return given;
    // The sound module's own generator, not the C library's: which variant one machine hears must never
    // draw on a generator the simulation uses, whose draws the peers of a network game share.
    return it->second[Variants()() % it->second.size()];
}

void snwSoundManager::s_SeedVariants(uint32_t seed) { Variants().seed(seed); }

bool snwSoundManager::s_OnVolumeChanged(const kxString*, const kxString* name, const void* proposed, void* manager)
{
    // The proposed value is read as an int8_t, which matches the DeclareS8 calls in Init. A
    // property of another width observed here would be misread.
    if (name && proposed && manager)
        static_cast<snwSoundManager*>(manager)->SetVolume(name->GetText(), *static_cast<const int8_t*>(proposed));
    return true;
}

void snwSoundManager::SetVolume(const char* name, int32_t value)
{
    const int8_t volume = static_cast<int8_t>(std::clamp(value, 0, 100));
    kxString key(name ? name : "");
    if (key.EqualsNoCase("MasterVolume"))
        m_masterVolume = volume;
    else if (key.EqualsNoCase("StreamVolume"))
        m_streamVolume = volume;
    else if (key.EqualsNoCase("2DVolume"))
        m_volume2D = volume;
    else if (key.EqualsNoCase("3DVolume"))
        m_volume3D = volume;
    else
        return;
    // The settings follow: what brings the music back after a mute (the cut-scene window, the
    // cinematics, the scripts) fades it to the setting, which must be the volume the player set now.
    if (wbGlobalSettings* settings = wbGlobalSettings::s_Get())
    {
        const struct
        {
            const char* setting;
            int8_t volume;
        } values[] = {{"sndMasterVolume", m_masterVolume},
                      {"sndStreamVolume", m_streamVolume},
                      {"snd2DVolume", m_volume2D},
                      {"snd3DVolume", m_volume3D}};
        // All four are stored, not just the changed one, but only under keys the settings already
        // hold.
        for (const auto& v : values)
            if (settings->GetString(v.setting))
                settings->Set(v.setting, std::to_string(int(v.volume)).c_str());
    }
    if (HasSoundEngine())
    {
        m_engine->SetMasterVolume(m_masterVolume);
        m_streams->SetVolume(m_streamVolume);
        m_sounds2D->SetVolume(m_volume2D);
        m_sounds3D->SetVolume(m_volume3D);
    }
    m_volumesDirty = true;
    // The timer starts at the full interval, so the first change is written at once. A second
    // change 0.3 s later only stays pending, and UpdateSounds writes it when the timer reaches 1.0
    // s. Dragging a slider thus costs about one write a second.
    if (m_sinceWrite >= WRITE_BACK_INTERVAL)
        WriteVolumes();
}

void snwSoundManager::WriteVolumesNow()
{
    if (m_volumesDirty)
        WriteVolumes();
}

void snwSoundManager::WriteVolumes()
{
    // Clearing the flag and restarting the timer here gives every path to the disk the same
    // spacing.
    m_volumesDirty = false;
    m_sinceWrite = 0.0f;
    snwUtils::SaveVolumes(m_masterVolume, m_streamVolume, m_volume2D, m_volume3D);
}

void snwSoundManager::ShowFireSoundDebug(bool showMinimum, bool showMaximum)
{
    // Reaches only the fire sounds now in the level; one that enters later is not told.
    for (snwCoFireSound* fire : m_fireSounds)
        fire->ShowDebug(showMinimum, showMaximum);
}

void snwSoundManager::ShowStaticSoundDebug(bool show)
{
    for (snwCoStaticSound* sound : m_staticSounds)
        sound->ShowDebug(show);
}
