#pragma once
// The explosion sound of an item or fire vehicle that can explode (component 0xD007): plays its label
// (a variant of its category) at full element priority however far the listener is.
#include "SOUND/SoundWorld/snwCoBase.h"

class snwCoExplosion : public snwCoBase
{
public:
    static constexpr uint8_t VERSION = 0;

    // Declares group "SOUND_EXPLOSION" (Label, Range_Min, Range_Max, Volume, Active), observes the
    // last four and watches the entity's explosions.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    // BEGIN, version 0, the component's block, Label, Range_Min, Range_Max, Volume (byte), END.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    void OnExplosion(); // the entity exploded

    kxString m_label;
    float m_rangeMin = 500.0f;
    float m_rangeMax = 1000.0f;
    int8_t m_volume = 100;
    bool m_active = false;

private:
    static bool s_OnProperty(const kxString* group, const kxString* name, const void* proposed, void* user);
};
