/*
 * Runs the engine, siren and water-jet sounds of a vehicle as separate elements of one 3D sound
 * object. Update is the per-frame path: it settles destruction, restoring and the water bomber
 * first, then the jet, and last the engine label for the driving phase. PlaySiren comes from
 * outside, and Update later clears a siren whose channel has gone. Each sound has its own handle,
 * and a handle without a wave means that its channel is no longer there.
 */
#include "SOUND/SoundWorld/snwCoVehicle.h"

#include "SOUND/SoundWorld/snwSimuLink.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

namespace
{
constexpr int32_t UNIT_DESTROYED = 4;
constexpr int32_t UNIT_WATER_BOMBER = 22;
// The order must match the phase numbers from the simulation link, which index m_labels directly:
// phase 2 plays the label declared as Brake.
const char* const kPhaseNames[snwCoVehicle::PHASES] = {"Idle", "Run", "Brake", "Accel", "Back"};
} // namespace

void snwCoVehicle::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    // No observers are registered, so nothing here passes a changed volume to a playing sound.
    // Volume and ranges are applied when PlaySiren, Update or WaterJetRule opens one.
    if (props)
    {
        const char* group = "VEHICLE_SOUND";
        for (int32_t i = 0; i < PHASES; ++i)
            props->DeclareString(group, kPhaseNames[i], &m_labels[i], 1, "Label in sound data base");
        props->DeclareF32(group, "Range_Min", &m_rangeMin, 0, "Range min of engine sound in cm (volume max)");
        props->DeclareF32(group, "Range_Max", &m_rangeMax, 0, "Range max of engine sound in cm (volume = 0)");
        props->DeclareS8(group, "Volume", &m_volume, 0, "Configured volume of the sound");
        props->DeclareString(group, "Siren", &m_siren, 1, "Label in sound data base");
        props->DeclareF32(group, "Siren_Range_Min", &m_sirenRangeMin, 0, "Range min of engine sound in cm (volume max)");
        props->DeclareF32(group, "Siren_Range_Max", &m_sirenRangeMax, 0, "Range max of engine sound in cm (volume = 0)");
        props->DeclareS8(group, "Siren_Volume", &m_sirenVolume, 0, "Configured volume of the sound");
        props->DeclareString(group, "Sprinkler", &m_sprinkler, 1, "Label in sound data base");
        props->DeclareF32(group, "Sprinkler_Range_Min", &m_sprinklerRangeMin, 0,
                          "Range min of engine sound in cm (volume max)");
        props->DeclareF32(group, "Sprinkler_Range_Max", &m_sprinklerRangeMax, 0,
                          "Range max of engine sound in cm (volume = 0)");
        props->DeclareS8(group, "Sprinkler_Volume", &m_sprinklerVolume, 0, "Configured volume of the sound");
    }
    snwCoBase::Init(entity, props, typeId);
}

void snwCoVehicle::PlaySiren()
{
    // Counted before the test for a 3D object, so requests that could not play are included.
    ++m_sirenCount;
    if (!m_sound)
        return;
    const msSoundHandle handle = m_sound->OpenSound(m_siren.GetText(), m_sirenRangeMin, false);
    m_sirenHandle = handle;
    // The old siren is stopped by label before the new element is added; the other way round, the
    // stop would also match the new one.
    m_sound->StopSoundByLabel(m_siren.GetText());
    const snwSElement element{m_siren, handle};
    m_sound->AddElement(element);
    m_sound->ApplyParamsTo(element, m_sirenVolume, m_sirenRangeMin, m_sirenRangeMax);
    m_sound->RestartSounds();
}

void snwCoVehicle::Update()
{
    if (m_destroyed || !m_sound)
        return;
    const snwSimuLink& link = snwGetSimuLink();
    // Both stay 0 when the link has no unitState, which leads to the ordinary vehicle path below.
    int32_t state = 0;
    int32_t type = 0;
    if (link.unitState)
        link.unitState(m_entity, &state, &type);
    if (state == UNIT_DESTROYED)
    {
        // This latch makes every later Update return at its first test. It is also saved, so a
        // loaded wreck stays silent.
        m_destroyed = true;
        m_engineLabel = "";
        m_sound->StopAndClear();
        return;
    }
    if (m_sound->IsRestored())
    {
        m_sound->RestartSounds();
        m_sound->SetRestored(false);
    }
    // The water bomber leaves before the jet, siren and engine rules, so Update opens no sound for
    // it.
    if (type == UNIT_WATER_BOMBER)
    {
        m_sound->UpdatePositionsFromDummy("Canadair_sound");
        return;
    }
    mmPnt3<float> listener;
    mmPnt3<float> at;
    if (!snwGetListenerPosition(listener) || !m_sound->GetEntityPosition(at))
        return;
    // The jet has its own place and range, so it is handled before the engine's range test. With
    // the listener at x = 0, the vehicle at 6000 and the target at 1000, the jet's middle at 3500
    // is within its default 4000, while the engine at 6000 is already out of range.
    WaterJetRule(listener);
    // Out of range the engine is neither stopped nor changed; a new phase is picked up once the
    // listener is near again.
    if (snwDistance(listener, at) >= m_rangeMax)
        return;
    if (!snwGetWave(m_sirenHandle))
        m_sound->StopSoundByLabel(m_siren.GetText());
    const int32_t moving = link.drivingPhase ? link.drivingPhase(m_entity) : -1;
    // Values outside 0 to 4 fall back to Idle, which keeps the index within m_labels. Thus -1
    // gives Idle with no position update, and 3 gives Accel with one.
    const int32_t phase = moving >= 0 && moving < PHASES ? moving : 0;
    if (moving >= 0)
        m_sound->UpdatePositions();
    const kxString& label = m_labels[phase];
    // The engine sound is kept while its channel lives and the label is the same, so two phases
    // sharing a label pass without a break. A sound that ended or did not open is tried again at
    // the next Update in range.
    if (snwGetWave(m_engineHandle) && label.EqualsNoCase(m_engineLabel.GetText()))
        return;
    // This needs the previous label, so m_engineLabel may only be overwritten afterwards.
    m_sound->StopSoundByLabel(m_engineLabel.GetText());
    const msSoundHandle handle = m_sound->OpenSound(label.GetText(), m_rangeMin, false);
    const snwSElement element{label, handle};
    m_sound->AddElement(element);
    m_sound->ApplyParamsTo(element, m_volume, m_rangeMin, m_rangeMax);
    m_sound->RestartSounds();
    m_engineHandle = handle;
    m_engineLabel = label;
}

void snwCoVehicle::WaterJetRule(const mmPnt3<float>& listener)
{
    const snwSimuLink& link = snwGetSimuLink();
    mmPnt3<float> at;
    m_sound->GetEntityPosition(at);
    mmPnt3<float> target = at; // a unit without a sprinkler target: the jet's sound sits on the vehicle
    const bool on = link.waterJet && link.waterJet(m_entity, &target);
    // Halfway between vehicle and target on each axis: 0 and 1000 give 500. When target is still
    // at, the result is the vehicle's own position.
    const mmPnt3<float> middle((at.x + target.x) * 0.5f, (at.y + target.y) * 0.5f, (at.z + target.z) * 0.5f);
    // Returning before m_waterOn is updated means that a switch made out of range is still noticed
    // when the listener comes back.
    if (snwDistance(listener, middle) >= m_sprinklerRangeMax)
        return;
    if (snwGetWave(m_waterHandle) && on == m_waterOn)
        return;
    m_waterOn = on;
    if (!on)
    {
        m_sound->StopSoundByLabel(m_sprinkler.GetText());
        return;
    }
    const msSoundHandle handle = m_sound->OpenSound(m_sprinkler.GetText(), m_sprinklerRangeMin, false);
    m_sound->StopSoundByLabel(m_sprinkler.GetText());
    const snwSElement element{m_sprinkler, handle};
    m_sound->AddElement(element);
    m_sound->ApplyParamsTo(element, m_sprinklerVolume, m_sprinklerRangeMin, m_sprinklerRangeMax);
    // The position is set before the restart, so the jet starts at the middle point.
    m_sound->SetElementPosition(element, middle);
    m_sound->RestartSounds();
    m_waterHandle = handle;
}

bool snwCoVehicle::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    // Later versions only append fields. A version 4 block holds the engine and siren values and
    // then ends, so the sprinkler values and the destroyed flag keep what they had.
    if (stored > 1 && (!Move(stream, m_rangeMin) || !Move(stream, m_rangeMax) || !Move(stream, m_volume)))
        return false;
    if (stored > 3 &&
        (!Move(stream, m_sirenRangeMin) || !Move(stream, m_sirenRangeMax) || !Move(stream, m_sirenVolume)))
        return false;
    if (stored > 4 && (!Move(stream, m_sprinklerRangeMin) || !Move(stream, m_sprinklerRangeMax) ||
                       !Move(stream, m_sprinklerVolume)))
        return false;
    if (stored > 5)
    {
        uint8_t destroyed = m_destroyed ? 1 : 0;
        if (!Move(stream, destroyed))
            return false;
        m_destroyed = destroyed != 0;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
