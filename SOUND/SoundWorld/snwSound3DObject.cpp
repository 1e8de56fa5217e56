/*
 * Plays an entity's positioned sounds from a list of label and handle pairs, looking the channel
 * up through snwGetWave whenever it is needed, so one that is gone is skipped. A play settles
 * ranges and volume, picks a variant, opens the channel, ends the old sounds, then lists, sets up
 * and starts the new one. Positions and ranges are in centimetres and are scaled by 0.01 for the
 * engine. The restored flag, set when a save is read, narrows what a restart starts; the failure
 * count is shared by all objects.
 */
#include "SOUND/SoundWorld/snwSound3DObject.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstdio>
#include <cstring>

namespace
{
uint32_t g_loadFailures = 0;

const msSoundDatabaseElement* ElementOf(const char* label)
{
    msSoundEngine* engine = snwGetEngine();
    msSoundDatabase* database = engine ? engine->GetDatabase() : nullptr;
    return database ? database->FindElement(label) : nullptr;
}

// A wave still waiting for its delay counts as playing, otherwise a restart would call Play on it
// again and a stop would let it sound later. Null gives false.
bool Plays(msSoundWave* wave) { return wave && (wave->IsPlaying() || wave->IsDelayPending()); }
} // namespace

snwSound3DObject::snwSound3DObject()
{
    // A range that no property sets reads as 0 in a declared slot, not as the descriptor's default
    // of 500 or 1500.
    for (snwSoundDscr& declared : m_declared)
    {
        declared.rangeMin = 0.0f;
        declared.rangeMax = 0.0f;
        declared.volume = 100;
    }
}

void snwSound3DObject::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        props->DeclareString("SOUND", "CurrentSound", &m_currentSound, 9, "Sound label");
        for (int32_t i = 0; i < DECLARED_SOUNDS; ++i)
        {
            char name[32];
            snwSoundDscr& d = m_declared[i];
            // Property names count from 1, so slot 0 becomes Sound01__TAG with two underscores,
            // but Sound01_LABEL with one.
            std::snprintf(name, sizeof name, "Sound%02d__TAG", i + 1);
            props->DeclareString("SOUND_PLAYER", name, &d.tag, 0x10,
                                 "can be : ATTACKFIRE, EXTRICATE, BREAK, EMBARK, DEBARK");
            std::snprintf(name, sizeof name, "Sound%02d_LABEL", i + 1);
            props->DeclareString("SOUND_PLAYER", name, &d.label, 0x10, "Label in sound database");
            std::snprintf(name, sizeof name, "Sound%02d_Range_Min", i + 1);
            props->DeclareF32("SOUND_PLAYER", name, &d.rangeMin, 0x10, "Range min in cm (volume max)");
            std::snprintf(name, sizeof name, "Sound%02d_Range_Max", i + 1);
            props->DeclareF32("SOUND_PLAYER", name, &d.rangeMax, 0x10, "Range max in cm (volume = 0)");
            std::snprintf(name, sizeof name, "Sound%02d_Volume", i + 1);
            props->DeclareS8("SOUND_PLAYER", name, &d.volume, 0x10, "configured volume");
        }
    }
    if (entity)
    {
        weComponent* position = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        // The simple position is the fallback. If the component found is of another type, the cast
        // leaves m_position null and GetEntityPosition returns false.
        if (!position)
            position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        m_position = dynamic_cast<sbCoSimplePosition*>(position);
        m_common = dynamic_cast<sbCoCommunEntity*>(entity->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    }
    weComponent::Init(entity, props, typeId);
}

void snwSound3DObject::Release()
{
    weComponent::Release();
    for (const snwSElement& element : m_elements)
        if (msSoundWave* wave = snwGetWave(element.handle); Plays(wave))
            wave->End();
    m_currentSound = "";
    m_position = nullptr;
    m_common = nullptr;
}

bool snwSound3DObject::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    // The chain stops at the first step that fails, so a truncated block returns false before
    // m_restored is touched.
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version) || !wbSerializeTag(stream, wbTAG_END))
        return false;
    if (stream.GetDirection() == 1)
        m_restored = true;
    return true;
}

bool snwSound3DObject::GetEntityPosition(mmPnt3<float>& out) const
{
    if (!m_position)
        return false;
    sbSPosition pose;
    m_position->GetPosition(pose);
    out = pose.position;
    return true;
}

void snwSound3DObject::s_ReportLoadFailure(const char* label)
{
    ++g_loadFailures;
    if (g_loadFailures < 50)
        kxERROR(kxERR_TRACE, "Unable to load sound '%s'", label ? label : "");
    else if (g_loadFailures == 50)
        kxERROR(kxERR_TRACE, "Too much 'Unable to load sound' messages, stop logging");
}

void snwSound3DObject::s_ResetReportCount() { g_loadFailures = 0; }

msSoundHandle snwSound3DObject::OpenSound(const char* label, float rangeMin, bool fixedPriority)
{
    // Recorded before the engine is looked for, so the label is kept in silent mode and after a
    // failed open.
    m_currentSound = label ? label : "";
    msSoundEngine* engine = snwGetEngine();
    if (!engine)
        return msSOUND_NO_HANDLE;
    const msSoundDatabaseElement* element = ElementOf(label);
    const int32_t base = element ? element->GetParams().priority : 100;
    msSoundHandle handle = msSOUND_NO_HANDLE;
    if (fixedPriority)
    {
        handle = engine->OpenSound(label, base);
        if (msSoundWave* wave = snwGetWave(handle); wave && wave->Is3D())
            static_cast<msSoundWave3D*>(wave)->SetFixedPriority(true);
    }
    else
        handle = engine->OpenSound(label, DistancePriority(base, rangeMin));
    if (snwIsNoSound(handle))
        s_ReportLoadFailure(label);
    return handle;
}

// The listener is already in metres, so the entity is converted to match: x = 1200 cm and a
// rangeMin of 500 cm are passed as 12 and 5. Without a listener, the origin stands in for its
// position.
int32_t snwSound3DObject::DistancePriority(int32_t base, float rangeMin) const
{
    msSoundEngine* engine = snwGetEngine();
    float listener[3] = {0, 0, 0};
    if (engine && engine->HasListener())
        engine->GetListener()->GetPosition(listener);
    mmPnt3<float> at;
    GetEntityPosition(at);
    const float sound[3] = {at.x * 0.01f, at.y * 0.01f, at.z * 0.01f};
    return msSoundComputePriority(listener, sound, rangeMin * 0.01f, base);
}

bool snwSound3DObject::CouldOpen(const msSoundDatabaseElement* element, float rangeMin) const
{
    msSoundEngine* engine = snwGetEngine();
    const msSoundDatabase* database = engine ? engine->GetDatabase() : nullptr;
    // Asks with the priority OpenSound computes when it is not fixed, so the two have to change
    // together.
    return element && database && database->CanOpen(DistancePriority(element->GetParams().priority, rangeMin));
}

void snwSound3DObject::KeepUnopened()
{
    // Nothing is opened here; three listed sounds add three to the failure count, as three failed
    // opens would.
    for (snwSElement& element : m_elements)
    {
        element.handle = msSOUND_NO_HANDLE;
        s_ReportLoadFailure(element.label.GetText());
    }
    if (!m_elements.empty() && std::strcmp(m_currentSound.GetText(), m_elements.back().label.GetText()) != 0)
        m_currentSound = m_elements.back().label;
}

msSoundHandle snwSound3DObject::PlaySound(snwSoundDscr& sound, bool complete)
{
    // Completion reads the element of the label as given, before a variant is picked, so ranges
    // and volume belong to that label. If the database has no such element, the values passed in
    // stay.
    if (complete)
        if (const msSoundDatabaseElement* element = ElementOf(sound.label.GetText()))
        {
            sound.rangeMin = element->GetParams().minDistance;
            sound.rangeMax = element->GetParams().maxDistance;
            sound.volume = static_cast<int8_t>(element->GetParams().volume);
        }
    const kxString label = snwSoundManager::s_PickVariant(sound.label.GetText());
    const msSoundHandle handle = OpenSound(label.GetText(), sound.rangeMin, false);
    // Opening comes before stopping so that a failure leaves the current sounds untouched. The new
    // channel must therefore be obtained while the old ones are still held.
    if (snwIsNoSound(handle))
        return handle;
    StopAndClear();
    AddElement(snwSElement{label, handle});
    ApplyParams(sound.volume, sound.rangeMin, sound.rangeMax);
    // Cleared before the restart, because RestartSounds would otherwise skip a new sound that does
    // not loop.
    m_restored = false;
    RestartSounds();
    return handle;
}

uint32_t snwSound3DObject::PlaySound(const char* label, bool looped)
{
    if (!label || !*label)
        return NO_SOUND;
    // The two vectors run in parallel and are trimmed and extended together. At 64 entries the
    // oldest goes first, so the size stays 64.
    if (m_played.size() >= REQUESTS_KEPT)
    {
        m_played.erase(m_played.begin());
        m_looped.erase(m_looped.begin());
    }
    m_played.push_back(kxString(label));
    m_looped.push_back(looped ? 1 : 0);
    snwSoundDscr sound;
    sound.label = label;
    const msSoundHandle handle = PlaySound(sound, true);
    // A failed handle is recognised by its low 16 bits and may differ above them, as 0x0001FFFF
    // does; callers get the single value NO_SOUND instead.
    return snwIsNoSound(handle) ? NO_SOUND : handle;
}

void snwSound3DObject::AddElement(const snwSElement& element) { m_elements.push_back(element); }

void snwSound3DObject::RestartSounds()
{
    for (const snwSElement& element : m_elements)
    {
        msSoundWave* wave = snwGetWave(element.handle);
        if (!wave || Plays(wave))
            continue;
        // The flag is not cleared here, so further restarts skip one-shots too until PlaySound or
        // SetRestored resets it.
        if (!m_restored || wave->GetParams().loop)
            wave->Play();
    }
}

void snwSound3DObject::StopAll()
{
    for (const snwSElement& element : m_elements)
        if (msSoundWave* wave = snwGetWave(element.handle); Plays(wave))
            wave->End();
    m_currentSound = "";
}

void snwSound3DObject::StopAndClear()
{
    // Must come before the clear, which drops the handles needed to find the waves.
    StopAll();
    m_elements.clear();
}

void snwSound3DObject::StopLoopedSounds()
{
    ++m_loopStops;
    for (const snwSElement& element : m_elements)
        if (msSoundWave* wave = snwGetWave(element.handle); Plays(wave) && wave->GetParams().loop)
            wave->End();
}

void snwSound3DObject::StopSoundByLabel(const char* label)
{
    if (!label || !*label)
        return;
    for (auto it = m_elements.begin(); it != m_elements.end(); ++it)
        if (it->label.EqualsNoCase(label))
        {
            if (msSoundWave* wave = snwGetWave(it->handle); Plays(wave))
                wave->End();
            // The erase invalidates the iterator, hence the immediate return; a second element
            // with the same label stays listed.
            m_elements.erase(it);
            return;
        }
}

// A null volume means move only: the ranges are then ignored, so UpdatePositions can pass zeros. A
// wave that is not 3D takes just the volume.
void snwSound3DObject::Apply(const snwSElement& element, const int32_t* volume, float rangeMin, float rangeMax)
{
    msSoundWave* wave = snwGetWave(element.handle);
    if (!wave)
        return;
    if (volume)
        wave->SetVolume(*volume);
    if (!wave->Is3D())
        return;
    auto* wave3D = static_cast<msSoundWave3D*>(wave);
    msSound3DParams params;
    // Reading the current parameters first preserves the fields not set below. A rangeMax of 1500
    // cm becomes 15 m, while a move keeps both distances.
    wave3D->Get3DParams(params);
    mmPnt3<float> at;
    GetEntityPosition(at);
    params.position[0] = at.x * 0.01f;
    params.position[1] = at.y * 0.01f;
    params.position[2] = at.z * 0.01f;
    if (volume)
    {
        params.minDistance = rangeMin * 0.01f;
        params.maxDistance = rangeMax * 0.01f;
    }
    wave3D->Set3DParams(params);
}

void snwSound3DObject::ApplyParams(int32_t volume, float rangeMin, float rangeMax)
{
    if (!snwGetEngine())
        return;
    for (const snwSElement& element : m_elements)
        Apply(element, &volume, rangeMin, rangeMax);
}

void snwSound3DObject::ApplyParamsTo(const snwSElement& element, int32_t volume, float rangeMin, float rangeMax)
{
    if (!snwGetEngine())
        return;
    for (const snwSElement& listed : m_elements)
        if (listed.handle == element.handle && listed.label.EqualsNoCase(element.label.GetText()))
            Apply(listed, &volume, rangeMin, rangeMax);
}

// Works from the handle alone, so unlike in ApplyParamsTo the element need not be listed.
void snwSound3DObject::SetElementPosition(const snwSElement& element, const mmPnt3<float>& position)
{
    msSoundWave* wave = snwGetWave(element.handle);
    if (!wave || !wave->Is3D())
        return;
    const float metres[3] = {position.x * 0.01f, position.y * 0.01f, position.z * 0.01f};
    static_cast<msSoundWave3D*>(wave)->SetPosition(metres);
}

void snwSound3DObject::UpdatePositions()
{
    if (!snwGetEngine())
        return;
    for (const snwSElement& element : m_elements)
        Apply(element, nullptr, 0.0f, 0.0f);
}

void snwSound3DObject::UpdatePositionsFromDummy(const char* name)
{
    if (!m_common || !snwGetEngine())
        return;
    sbDummy* dummy = m_common->FindDummy(kxString(name ? name : ""));
    if (!dummy)
        return;
    mmPnt3<float> at;
    dummy->GetWorldPosition(at);
    // The move does not last: the next UpdatePositions puts the channels back at the entity.
    for (const snwSElement& element : m_elements)
        SetElementPosition(element, at);
}

bool snwSound3DObject::AreLoopsAlive() const
{
    for (const snwSElement& element : m_elements)
    {
        // A finished one-shot does not count as lost. In silent mode no wave is found, but
        // ElementOf gives null as well, so the result is true.
        if (snwGetWave(element.handle))
            continue;
        const msSoundDatabaseElement* dbElement = ElementOf(element.label.GetText());
        if (dbElement && dbElement->GetParams().loop)
            return false;
    }
    return true;
}

bool snwSound3DObject::GetLabelForTag(const char* tag, snwSoundDscr& out) const
{
    if (tag)
        for (const snwSoundDscr& declared : m_declared)
            if (!declared.tag.IsEmpty() && declared.tag.EqualsNoCase(tag))
            {
                out = declared;
                return true;
            }
    out = snwSoundDscr();
    return false;
}

kxString snwSound3DObject::GetLabelForTag(const char* tag) const
{
    snwSoundDscr found;
    GetLabelForTag(tag, found);
    return found.label;
}

void snwSound3DObject::SetLabelForTag(const char* tag, const char* label)
{
    if (!tag || !*tag)
        return;
    // The tag is searched in all slots before a free one is taken. If slot 2 holds it and slot 0
    // is free, a single pass would fill slot 0, and lookups, which take the first match, would no
    // longer reach slot 2.
    snwSoundDscr* target = nullptr;
    for (snwSoundDscr& declared : m_declared)
        if (declared.tag.EqualsNoCase(tag))
        {
            target = &declared;
            break;
        }
    if (!target)
        for (snwSoundDscr& declared : m_declared)
            if (declared.tag.IsEmpty())
            {
                target = &declared;
                break;
            }
    if (!target)
        return;
    target->tag = tag;
    // The slot's ranges and volume stay as they were; a null label empties it.
    target->label = label ? label : "";
}
