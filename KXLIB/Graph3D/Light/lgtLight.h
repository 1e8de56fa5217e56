#pragma once
// A light as the engine holds it (light bank, light nodes): the model plus what the display device
// gives it at run time, its fixed-function slot, and the shadow map last rendered for it.
#include "KXLIB/Graph3D/Light/lgtLightMdl.h"

class mgShadowMap;

#include <cstdint>

class lgtLight : public lgtLightMdl
{
public:
    lgtLight() = default;
    ~lgtLight() override; // gives its slot back to the display device that handed it out
    lgtLight(const lgtLight&) = delete;
    lgtLight& operator=(const lgtLight&) = delete;

    // Reads a light file; its texture comes from the "Textures" folder beside it. A file that does
    // not open is reported and leaves the light as it was (false).
    bool Load(const kxString& path);
    // The map a shadow pass rendered from this light's shadow camera (GetShadowCamera); the shaders
    // that receive the light's shadow sample it. Null until a pass hands one over.
    void SetShadowMap(const std::shared_ptr<mgShadowMap>& map) { m_shadowMap = map; }
    const std::shared_ptr<mgShadowMap>& GetShadowMap() const { return m_shadowMap; }

    // How a light gives its slot back to the render-state cache (which lives in a module above this
    // one): the cache installs it when it is made, before it hands out any slot.
    using SlotRelease = void (*)(uint32_t deviceSerial, int32_t slot);
    static void s_SetSlotRelease(SlotRelease release) { s_slotRelease = release; }

    // The device light slot, -1 when none. A slot belongs to one display device (its serial); after
    // that device is gone the light has none.
    int32_t GetDeviceLightIndex(uint32_t deviceSerial) const
    {
        return deviceSerial == m_deviceSerial ? m_deviceLightIndex : -1;
    }
    void SetDeviceLightIndex(int32_t index, uint32_t deviceSerial)
    {
        m_deviceLightIndex = index;
        m_deviceSerial = deviceSerial;
    }

private:
    static inline SlotRelease s_slotRelease = nullptr;
    int32_t m_deviceLightIndex = -1;
    uint32_t m_deviceSerial = 0; // 0: no device
    std::shared_ptr<mgShadowMap> m_shadowMap; // set by the shadow pass
};
