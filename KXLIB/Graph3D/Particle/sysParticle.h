#pragma once
// One particle of a particle system, kept by value in the system's array. A dead particle holds age
// 1.0 and ageStep 0 (what every reset writes); "dead" is tested as age >= 0.99 everywhere.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

constexpr float sysDEAD_AGE = 0.99f;          // a particle at or above this age is dead
constexpr float sysFRAME_MS = 16.666666f;     // one frame of the 60 Hz particle clock, milliseconds
constexpr float sysMS_TO_FRAMES = 0.06f;      // milliseconds -> frames
constexpr float sysRANDOM_SCALE = 3.0518509e-05f; // 1 / 32767: a 15-bit draw -> 0 .. 1

struct sysParticle
{
    mmPnt3<float> position;  // world space
    mmPnt3<float> previous;  // one frame earlier (velocity = position - previous)
    float age = 1.0f;        // normalised 0 .. 0.99
    float ageStep = 0.0f;    // age added per frame (1 / life in frames)
    float rotation = 0.0f;   // sprite rotation, radians
    float spinRate = 0.0f;   // radians per frame
    float size = 0.0f;       // base size: half the sprite's width
    float currentSize = 0.0f; // after growing and fading
    float growFraction = 0.0f; // part of life spent growing from 0 (0: none)
    float fadeFraction = 0.0f; // part of life at the end spent shrinking to 0 (0: none)
    uint8_t mirrored = 0;    // 1: drawn mirrored horizontally

    bool IsDead() const { return age >= sysDEAD_AGE; }
    void Kill()
    {
        age = 1.0f;
        ageStep = 0.0f;
    }
};
