#pragma once
// The placed sound of a sound entity (component 0xD004): one label, switched on and off by mission
// scripts (SND_PlayStaticSound, SND_StopStaticSound) and by its Active property.
#include "SOUND/SoundWorld/snwCoBase.h"

class snwCoStaticSound : public snwCoBase
{
public:
    static constexpr uint8_t VERSION = 4;

    snwCoStaticSound() = default;

    // Declares group "SOUND" (Label, Range_Min, Range_Max, Volume, Active), all observed.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    // BEGIN, version 4, the component's block, [>1: Label], [>2: Range_Min, Range_Max, Volume],
    // [>3: Active], END.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    void OnAdded();                 // entering the level: ranges and volume applied; plays when active
    void Play();                    // the label at the entity
    void SetActive(bool active);    // a change starts (true) or stops (false) the sound
    bool IsActive() const { return m_active; }
    void Update();                  // a restored 3D object restarts its looping sounds
    void ShowDebug(bool show);      // a wire sphere of radius Range_Max at the entity
    float GetShapeSize() const { return m_rangeMin * 2.0f; } // the editor shape's size

    kxString m_label;
    float m_rangeMin = 500.0f;
    float m_rangeMax = 1000.0f;
    int8_t m_volume = 100;

private:
    static bool s_OnProperty(const kxString* group, const kxString* name, const void* proposed, void* user);
    bool m_active = false;
};
