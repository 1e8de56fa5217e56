#pragma once
// The utility natives of the mission scripts: the game clock, the simulation's random numbers, three
// trigonometric functions and an integer remainder. None reports anything.
//
//   f32 UTL_GetGameTime()       seconds of fixed steps run since the mission's clocks were reset
//   f32 UTL_GetDeltaGameTime()  seconds of one fixed step, as the scheduler holds it now
//   f32 UTL_GetRandom()         0 to 1 included: one draw on the simulation's shared seed (seed =
//                               seed * 214013 + 2531011; ((seed >> 16) & 0x7FFF) times the f32 nearest
//                               1/32767). Every peer of a network game must draw alike.
//   f32 cos(f32), sin(f32), tan(f32)   radians
//   s32 mod(s32 a, s32 b)       a % b (sign of a); a when b is 0
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascUtilsScriptAPI : public ascScriptAPIBase
{
public:
    static constexpr float RANDOM_SCALE = 1.0f / 32767.0f;

    ~ascUtilsScriptAPI() override;
    void SetInstance() override { s_instance = this; }
    void RegisterNatives() override;

    // The handlers, public for the benchmarks and tests that call them as the engine does.
    static void s_Mod(void** top);
    static int32_t s_ModValue(int32_t a, int32_t b) { return b == 0 ? a : (b == -1 ? 0 : a % b); }

private:
    static inline ascUtilsScriptAPI* s_instance = nullptr;
};
