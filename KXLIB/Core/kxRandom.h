#pragma once
// The engine's pseudo-random generator, a linear congruential state s = s * 214013 + 2531011 (mod 2^32), each draw giving the 15 bits
// (s >> 16) & 0x7FFF, so values run from 0 to kxRANDOM_MAX. It is explicitly seeded and owns its
// state, so the same seed gives the same sequence on every machine (lockstep peers included),
// whatever the C library does.
#include <cstdint>

constexpr int32_t kxRANDOM_MAX = 0x7FFF; // largest value Next returns (32767)

class kxRandom
{
public:
    explicit kxRandom(uint32_t seed = 1) : m_state(seed) {} // 1: the C library's seed before any srand

    void Seed(uint32_t seed) { m_state = seed; }
    uint32_t GetState() const { return m_state; }

    // Advances the state; 0 to kxRANDOM_MAX.
    int32_t Next();

    // Next() modulo n (0 to n - 1); 0, without drawing, when n <= 0.
    int32_t NextBelow(int32_t n);

private:
    uint32_t m_state;
};
