#pragma once
// A light as the engine holds it (light bank, light nodes): the model plus what the display device
// gives it at run time, its fixed-function slot.
#include "KXLIB/Graph3D/Light/lgtLightMdl.h"

#include <cstdint>

class lgtLight : public lgtLightMdl
{
public:
    lgtLight() = default;
    ~lgtLight() override; // gives its slot back to the display device that handed it out
    lgtLight(const lgtLight&) = delete;
    lgtLight& operator=(const lgtLight&) = delete;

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
    int32_t m_deviceLightIndex = -1;
    uint32_t m_deviceSerial = 0; // 0: no device
};
