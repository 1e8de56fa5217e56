#pragma once
// The sound of an item (component 0xD006): a window's destruction sound at each damage step it
// passes, "BACKDRAFT" at a door's action (with the unit feedback 20).
#include "SOUND/SoundWorld/snwCoBase.h"

class snwCoExplosion;

class snwCoItem : public snwCoBase
{
public:
    static constexpr uint8_t VERSION = 1;
    static constexpr int32_t BACKDRAFT_FEEDBACK = 20;

    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    // BEGIN, version 1, the component's block, [version 1: Label, Range_Min, Range_Max, Volume], END.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void Update(); // a restored 3D object restarts its looping sounds

    void OnDamageStep(bool stepChanged); // a window's life changed; a new damage step plays
    void OnDoorAction();                 // a door's action: "BACKDRAFT" and feedback 20

    kxString m_label;
    float m_rangeMin = 500.0f;
    float m_rangeMax = 1000.0f;
    int8_t m_volume = 100;
    bool m_active = false;

private:
    static bool s_OnProperty(const kxString* group, const kxString* name, const void* proposed, void* user);
    snwCoExplosion* m_explosion = nullptr; // kept
};
