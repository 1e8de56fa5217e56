#pragma once
// What the game hands the graphics engine when it creates the device (mgEngineDx::Begin3D): the
// window the device draws into. The display mode itself is the engine's requested mode.
#include <cstdint>

struct mgDeviceParameters
{
    uint32_t window = 0; // the render window's handle (PLATFORM/Window); 0: none
};
