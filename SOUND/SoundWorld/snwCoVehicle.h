#pragma once
// The sound of a fire vehicle (component 0xD002): the engine sound by driving phase (Idle, Run, Brake,
// Accel, Back), the siren on order and the water-jet sound, side by side on its 3D object. A vehicle
// destroyed (unit state 4) stays silent for good; a water bomber (unit type 22) only moves its sounds
// to its dummy "Canadair_sound".
#include "SOUND/SoundWorld/snwCoBase.h"

#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Sound/msSoundCommon.h"
#include "KXLIB/math/mmPnt3.h"

class snwCoVehicle : public snwCoBase
{
public:
    static constexpr uint8_t VERSION = 6;
    static constexpr int32_t PHASES = 5;

    snwCoVehicle() = default;

    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // BEGIN, version 6, the component's block, [>1: Range_Min, Range_Max, Volume], [>3: the siren's],
    // [>4: the sprinkler's], [>5: destroyed], END. The labels are not saved.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    void Update();
    // Plays the siren (replacing a siren still listed); whether it loops is its element's LOOP.
    void PlaySiren();

    uint32_t GetSirenHandle() const { return m_sirenHandle; }
    uint32_t GetSirenCount() const { return m_sirenCount; } // sirens asked for since creation
    const kxString& GetEngineLabel() const { return m_engineLabel; }
    msSoundHandle GetEngineHandle() const { return m_engineHandle; }
    msSoundHandle GetWaterHandle() const { return m_waterHandle; }
    bool IsDestroyed() const { return m_destroyed; }

    kxString m_labels[PHASES]; // Idle, Run, Brake, Accel, Back
    float m_rangeMin = 1500.0f;
    float m_rangeMax = 6000.0f;
    int8_t m_volume = 100;
    kxString m_siren;
    float m_sirenRangeMin = 1500.0f;
    float m_sirenRangeMax = 6000.0f;
    int8_t m_sirenVolume = 100;
    kxString m_sprinkler;
    float m_sprinklerRangeMin = 1500.0f;
    float m_sprinklerRangeMax = 4000.0f;
    int8_t m_sprinklerVolume = 100;

private:
    void WaterJetRule(const mmPnt3<float>& listener);

    kxString m_engineLabel;
    msSoundHandle m_engineHandle = msSOUND_NO_HANDLE;
    msSoundHandle m_sirenHandle = msSOUND_NO_HANDLE;
    msSoundHandle m_waterHandle = msSOUND_NO_HANDLE;
    bool m_waterOn = false;
    bool m_destroyed = false;
    uint32_t m_sirenCount = 0;
};
