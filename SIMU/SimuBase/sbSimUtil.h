#pragma once
// The simulation's random seed. Every random draw of the simulation goes through this one 32-bit
// seed so that the peers of a network game, which share it (the host sends its seed to each joining
// player), draw the same numbers in the same order. The step is the engine's generator (kxRandom):
// seed = seed * 214013 + 2531011 (mod 2^32), value (seed >> 16) & 0x7FFF, 0 to 32767.
//
// Created by the simulation manager's Init and destroyed by its Release. Main thread only.
#include "KXLIB/Core/kxRandom.h"

#include <cstdint>

class sbSimUtil
{
public:
    // Allocates the seed and sets it to the current calendar time in seconds. A second call keeps the
    // existing seed. False (reported) when no memory could be had.
    static bool s_Create();
    static void s_Destroy(); // frees the seed; nothing when there is none

    // The process-wide seed; null outside s_Create .. s_Destroy.
    static kxRandom* s_GetRandom() { return s_random; }

    // One draw on the shared seed: 0 to 32767. Without a seed: 0, nothing drawn.
    static int32_t s_Rand() { return s_random ? s_random->Next() : 0; }
    // The seed as it stands (0 without one), and its replacement (the host's seed adopted by a joining
    // player; ignored without a seed).
    static uint32_t s_GetSeed() { return s_random ? s_random->GetState() : 0; }
    static void s_SetSeed(uint32_t seed)
    {
        if (s_random)
            s_random->Seed(seed);
    }

private:
    static inline kxRandom* s_random = nullptr;
};
