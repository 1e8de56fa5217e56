/*
 * Turns the fires of a set of hot points into up to four sounds, one per fire type, whose level
 * follows the summed intensity. FireRule does the work: it computes the levels, compares them with
 * m_levels and reopens the sounds when they differ or when the loops have died. ClassifyRetry
 * spares it the costly part of that retry, with the help of labels and database elements cached
 * per type. Hot points are kept both as uids, which are saved, and as component pointers, which
 * are found again on loading.
 */
#include "SOUND/SoundWorld/snwCoFireSound.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "SOUND/SoundWorld/snwSimuLink.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <algorithm>
#include <cstring>
#include <cstdio>

namespace
{
// Init and Release both walk this list, so observers are added and removed in pairs. Label and
// Intensity_Coeff are left out, as FireRule reads their fields on each full run.
const char* const kObserved[] = {"Range_Min", "Range_Max", "Sphere_HP", "Volume", "Active"};
// Shared by all fire sounds: the error is reported once, not per component or per frame.
bool g_reportedNoScale = false;
} // namespace

void snwCoFireSound::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        props->DeclareString("SOUND", "Label", &m_label, wpFLAG_KEPT, "");
        props->DeclareF32("SOUND", "Range_Min", &m_rangeMin, wpFLAG_KEPT, "");
        props->DeclareF32("SOUND", "Range_Max", &m_rangeMax, wpFLAG_KEPT, "");
        props->DeclareF32("SOUND", "Sphere_HP", &m_sphereHP, wpFLAG_KEPT, "");
        props->DeclareS8("SOUND", "Volume", &m_volume, wpFLAG_KEPT, "");
        props->DeclareBool("SOUND", "Active", &m_active, wpFLAG_KEPT, "");
        props->DeclareF32("SOUND", "Intensity_Coeff", &m_intensityCoeff, wpFLAG_KEPT, "");
        const char* debug[4] = {"Intensity_FireA", "Intensity_FireB", "Intensity_FireC", "Intensity_FireD"};
        for (int i = 0; i < 4; ++i)
            props->DeclareF32("DEBUG", debug[i], &m_debugIntensity[i], 1, "");
        for (const char* name : kObserved)
            props->AddObserver("SOUND", name, &s_OnProperty, this);
    }
    snwCoBase::Init(entity, props, typeId);
    // The shape takes twice m_sphereHP, so 300 gives 600. SetShapeSize looks through the
    // component's property set, hence the call after the base Init.
    SetShapeSize(m_sphereHP * 2.0f);
}

void snwCoFireSound::Release()
{
    if (m_props)
        for (const char* name : kObserved)
            m_props->RemoveObserver("SOUND", name, &s_OnProperty, this);
    // Only the pointers are dropped. m_uids stays, so RegisterHotPoints can still erase the table
    // entries afterwards.
    m_hotPoints.clear();
    snwCoBase::Release();
}

kxString snwCoFireSound::s_LevelLabel(const kxString& base, int32_t type, uint32_t level)
{
    char suffix[8];
    // Type 1 at level 3 gives "B_03_1". With a level of two digits that is six characters and the
    // terminator, which fits the eight bytes.
    std::snprintf(suffix, sizeof suffix, "%c_%02u_1", 'A' + type, std::min(level, MAX_LEVEL));
    kxString label(base);
    label += suffix;
    return label;
}

const kxString& snwCoFireSound::LevelLabel(int32_t type, uint32_t level)
{
    // A changed base label makes all cached labels and elements stale. Level 0 marks an empty
    // slot, so callers must ask only for levels above 0; for 0 the slot would look filled and
    // return an old text.
    if (std::strcmp(m_labelBase.GetText(), m_label.GetText()) != 0)
    {
        m_labelBase = m_label;
        std::fill(std::begin(m_labelLevels), std::end(m_labelLevels), 0u);
        std::fill(std::begin(m_elementLevels), std::end(m_elementLevels), 0u);
    }
    if (m_labelLevels[type] != level)
    {
        m_levelLabels[type] = s_LevelLabel(m_label, type, level);
        m_labelLevels[type] = level;
    }
    return m_levelLabels[type];
}

const msSoundDatabaseElement* snwCoFireSound::LevelElement(const msSoundDatabase& database, int32_t type)
{
    // Found elements are kept only for one database at one revision. A label that was not found is
    // cached too, as null, and is not searched again until its level, the base label or the
    // database changes.
    if (m_elementsDatabase != &database || m_elementsRevision != database.GetRevision())
    {
        m_elementsDatabase = &database;
        m_elementsRevision = database.GetRevision();
        std::fill(std::begin(m_elementLevels), std::end(m_elementLevels), 0u);
    }
    const uint32_t level = m_levels[type];
    const kxString& label = LevelLabel(type, level); // resets the found elements when the base changed
    if (m_elementLevels[type] != level)
    {
        m_levelElements[type] = database.FindElement(label.GetText());
        m_elementLevels[type] = level;
    }
    return m_levelElements[type];
}

snwCoFireSound::Retry snwCoFireSound::ClassifyRetry()
{
    msSoundEngine* engine = snwGetEngine();
    const msSoundDatabase* database = engine ? engine->GetDatabase() : nullptr;
    if (!database)
        return Retry::UNKNOWN;
    // The listed sounds must be those the rule opened for these levels, in type order, none with a channel.
    const kxVector<snwSElement>& elements = m_sound->GetElements();
    // With levels 2, 0, 1, 0 the list must hold exactly two elements, the A_02_1 label and then
    // the C_01_1 label. Anything else gives UNKNOWN, which sends FireRule on to its full check.
    size_t listed = 0;
    for (int32_t type = 0; type < 4; ++type)
    {
        if (!m_levels[type])
            continue;
        if (listed == elements.size())
            return Retry::UNKNOWN;
        const snwSElement& element = elements[listed++];
        if (snwGetWave(element.handle) ||
            std::strcmp(element.label.GetText(), LevelLabel(type, m_levels[type]).GetText()) != 0)
            return Retry::UNKNOWN;
    }
    if (listed != elements.size())
        return Retry::UNKNOWN;
    bool loops = false;
    for (int32_t type = 0; type < 4; ++type)
        if (m_levels[type])
        {
            const msSoundDatabaseElement* found = LevelElement(*database, type);
            loops = loops || (found && found->GetParams().loop);
        }
    // This also covers the silent case: with all levels 0 and an empty list nothing loops, so
    // FireRule returns at once.
    if (!loops)
        return Retry::IDLE; // the loops are alive: the rule keeps the sounds as they are
    // One sound that could open is enough to try again. The test uses m_rangeMin, the same range
    // FireRule passes to OpenSound.
    for (int32_t type = 0; type < 4; ++type)
        if (m_levels[type] && m_sound->CouldOpen(LevelElement(*database, type), m_rangeMin))
            return Retry::UNKNOWN;
    return Retry::HOPELESS;
}

void snwCoFireSound::Update()
{
    // The restored mark is cleared after the rule has run, even when the rule returned early. The
    // property observer calls FireRule directly and leaves the mark alone.
    FireRule();
    if (m_sound)
        m_sound->SetRestored(false);
}

void snwCoFireSound::FireRule()
{
    mmPnt3<float> listener;
    mmPnt3<float> at;
    if (!m_sound || !snwGetListenerPosition(listener) || !m_sound->GetEntityPosition(at))
        return;
    // Out of range, nothing is touched: the listed sounds, m_levels and the debug values stay as
    // they were.
    if (snwDistance(listener, at) >= m_rangeMax)
        return;
    const snwFireSoundScale& scale = snwGetFireSoundScale();
    float sums[4] = {};
    for (float& d : m_debugIntensity)
        d = 0.0f;
    if (scale.maxIntensity > 0.0f)
    {
        const snwSimuLink& link = snwGetSimuLink();
        for (weComponent* hotPoint : m_hotPoints)
        {
            float intensity = 0.0f;
            int32_t type = 0;
            // A failed query may have written a value, so the intensity is put back to 0.
            if (!link.hotPointFire || !link.hotPointFire(hotPoint, &intensity, &type))
                intensity = 0.0f;
            if (type < 0 || type > 3)
                continue; // not a fire type: no sound
            intensity = std::max(0.0f, intensity);
            // With maxIntensity 200 and 10 levels, two hot points of 50 and 30 of one type add 2.5
            // and 1.5, a sum of 4. The debug value adds the raw intensities instead, 80 here.
            sums[type] += intensity / scale.maxIntensity * static_cast<float>(scale.levels);
            m_debugIntensity[type] += intensity;
        }
    }
    else if (!g_reportedNoScale && !m_hotPoints.empty())
    {
        g_reportedNoScale = true;
        kxERROR(kxERR_FAILED, "FIRESOUND.MAX_INTENSITY_OF_FIRE is 0: no fire sound");
    }
    uint32_t levels[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        // With 10 levels, 3.9 gives level 3, 14 gives 10 and 0.4 is raised to 1, so that a weak
        // fire is still heard. Zero or a negative product gives 0. The cap at 1.0e6 comes before
        // the cast because converting a float too large for the integer is undefined.
        const float s = sums[i] * m_intensityCoeff;
        uint32_t level = s >= 1.0f ? std::min(static_cast<uint32_t>(std::min(s, 1.0e6f)), scale.levels) : 0;
        if (s > 0.0f && s < 1.0f)
            level = 1;
        levels[i] = std::min(level, MAX_LEVEL);
    }
    if (std::equal(levels, levels + 4, m_levels))
    {
        // Sounds that found no channel are retried every frame; while none could open, the retry is
        // only counted, without looking labels up or opening.
        switch (ClassifyRetry())
        {
        case Retry::IDLE:
            return;
        case Retry::HOPELESS:
            m_sound->KeepUnopened();
            return;
        case Retry::UNKNOWN:
            break;
        }
        if (m_sound->AreLoopsAlive())
            return;
    }
    // From here all types are reopened, even those whose level did not change. m_levels must match
    // the list built below, since ClassifyRetry compares the two on the next run.
    std::copy(levels, levels + 4, m_levels);
    m_sound->StopAndClear();
    for (int i = 0; i < 4; ++i)
    {
        if (!levels[i])
            continue;
        const kxString& label = LevelLabel(i, levels[i]);
        const msSoundHandle handle = m_sound->OpenSound(label.GetText(), m_rangeMin, false);
        // The element is listed even if no channel was found, in type order; ClassifyRetry relies
        // on both.
        m_sound->AddElement(snwSElement{label, handle});
    }
    m_sound->ApplyParams(m_volume, m_rangeMin, m_rangeMax);
    m_sound->RestartSounds();
}

void snwCoFireSound::RegisterHotPoints(bool add, std::unordered_map<uint32_t, snwCoFireSound*>& table)
{
    // Only the uids listed now are erased, so call this with false before the uids change, or old
    // entries would keep pointing to this component.
    for (uint32_t uid : m_uids)
        if (add)
            table[uid] = this;
        else
            table.erase(uid);
}

void snwCoFireSound::RemoveHotPoint(weComponent* hotPoint)
{
    if (!hotPoint)
        return;
    m_hotPoints.erase(std::remove(m_hotPoints.begin(), m_hotPoints.end(), hotPoint), m_hotPoints.end());
    // The hot point is asked for its uid, so it must still exist when it is removed.
    const uint32_t uid = hotPoint->GetOwnerUID();
    m_uids.erase(std::remove(m_uids.begin(), m_uids.end(), uid), m_uids.end());
}

void snwCoFireSound::AddHotPoint(uint32_t uid)
{
    const snwSimuLink& link = snwGetSimuLink();
    weComponent* hotPoint = link.findHotPoint ? link.findHotPoint(uid) : nullptr;
    // A uid whose hot point cannot be found is not kept, so it is also absent from the next save.
    // Adding the same one twice changes nothing.
    if (!hotPoint)
        return;
    if (std::find(m_uids.begin(), m_uids.end(), uid) == m_uids.end())
        m_uids.push_back(uid);
    if (std::find(m_hotPoints.begin(), m_hotPoints.end(), hotPoint) == m_hotPoints.end())
        m_hotPoints.push_back(hotPoint);
}

void snwCoFireSound::ShowDebug(bool showMinimum, bool showMaximum)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr;
    mmPnt3<float> at;
    if (!draw || !m_sound || !m_sound->GetEntityPosition(at))
        return;
    if (showMaximum)
        draw->DrawSphere(at, m_rangeMax, mgColor(192, 192, 192, 255), 1);
    if (showMinimum)
        draw->DrawSphere(at, m_rangeMin, mgColor(128, 128, 128, 255), 1);
}

bool snwCoFireSound::s_OnProperty(const kxString*, const kxString* name, const void* proposed, void* user)
{
    auto* self = static_cast<snwCoFireSound*>(user);
    if (!self || !name || !proposed)
        return true;
    if (s_TakeRangeOrVolume(*name, proposed, self->m_rangeMin, self->m_rangeMax, self->m_volume))
    {
        // ranges and volume, shared by every positioned sound
    }
    else if (name->EqualsNoCase("Sphere_HP"))
        self->m_sphereHP = *static_cast<const float*>(proposed);
    else if (name->EqualsNoCase("Active"))
    {
        const bool active = *static_cast<const bool*>(proposed);
        // Only a change acts, so repeating the same value neither starts nor stops anything.
        if (active != self->m_active)
        {
            self->m_active = active;
            if (active)
                self->FireRule();
            else
                self->Stop();
        }
    }
    self->SetShapeSize(self->m_sphereHP * 2.0f);
    if (self->m_sound)
        self->m_sound->ApplyParams(self->m_volume, self->m_rangeMin, self->m_rangeMax);
    return true;
}

bool snwCoFireSound::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == 1;
    // The stored version decides which parts follow: version 1 ends after the uids, 2 adds the
    // ranges and the sphere, 3 adds the coefficient.
    if (stored >= 1)
    {
        uint32_t count = static_cast<uint32_t>(m_uids.size());
        if (!Move(stream, count))
            return false;
        if (reading)
        {
            // Checked before the vector is allocated, so a damaged count cannot ask for huge
            // memory. With 10 bytes left 10 / 4 is 2, and a count of 3 is refused; dividing also
            // avoids the overflow of count * 4.
            if (count > stream.GetRemaining() / 4)
                return false; // a count the block cannot hold
            kxVector<uint32_t> uids(count);
            if (count && stream.Serialize(uids.data(), 4, count) != count)
                return false;
            // The lists are replaced only once all uids have been read, so a failed read leaves
            // the old ones in place.
            m_uids.clear();
            m_hotPoints.clear();
            for (uint32_t uid : uids)
                AddHotPoint(uid);
        }
        else if (count && stream.Serialize(m_uids.data(), 4, count) != count)
            return false;
    }
    if (stored >= 2)
    {
        if (!Move(stream, m_rangeMin) || !Move(stream, m_rangeMax) || !Move(stream, m_sphereHP))
            return false;
        // Versions 2 and 3 carry one extra byte here. It has to be consumed, or the coefficient
        // and the end tag would be read one byte too early.
        if (stored == 2 || stored == 3)
        {
            uint8_t ignored = 0;
            if (!Move(stream, ignored))
                return false;
        }
        if (reading)
            SetShapeSize(m_sphereHP * 2.0f);
    }
    if (stored >= 3 && !Move(stream, m_intensityCoeff))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
