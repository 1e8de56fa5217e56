#pragma once
// The sound component of a fire vehicle (type 0xD002). So far it counts the siren requests and keeps
// the handle of the last one; the sound engine that plays it comes with the audio subsystem.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class snwCoVehicle : public weComponent
{
public:
    snwCoVehicle() = default;

    // Plays the vehicle's siren on its 3D sound object and keeps the handle (low 16 bits all ones:
    // nothing was started, as long as there is no sound engine).
    void PlaySiren();

    uint32_t GetSirenHandle() const { return m_sirenHandle; }
    uint32_t GetSirenCount() const { return m_sirenCount; } // sirens asked for since creation

private:
    uint32_t m_sirenHandle = 0xFFFF;
    uint32_t m_sirenCount = 0;
};
