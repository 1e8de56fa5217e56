/*
 * Holds the process-wide driver, provider and priority coefficient behind plain setters and
 * getters, and computes from the coefficient how far a sound's priority drops with distance.
 */
#include "KXLIB/Sound/msSoundCommon.h"

#include <algorithm>
#include <cmath>

namespace
{
// Neither pointer is owned: the setters replace them without releasing anything.
plAudioDriver* g_driver = nullptr;
plAudioProvider* g_provider = nullptr;
float g_priorityCoefficient = 0.625f;
} // namespace

void msSoundSetDigitalDriver(plAudioDriver* driver) { g_driver = driver; }
plAudioDriver* msSoundGetDigitalDriver() { return g_driver; }
void msSoundSet3DProvider(plAudioProvider* provider) { g_provider = provider; }
plAudioProvider* msSoundGet3DProvider() { return g_provider; }
void msSoundSetPriorityCoefficient(float coefficient) { g_priorityCoefficient = coefficient; }
float msSoundGetPriorityCoefficient() { return g_priorityCoefficient; }

int32_t msSoundComputePriority(const float listener[3], const float sound[3], float reference, int32_t base)
{
    const float dx = sound[0] - listener[0], dy = sound[1] - listener[1], dz = sound[2] - listener[2];
    // With reference 100, coefficient 0.625 and base 100, a sound at distance 180 drops by 80 x
    // 0.625 = 50 and gets priority 50; at 90 it keeps 100.
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    int32_t priority = base;
    if (d >= reference)
    {
        // Far away (or a coefficient from bad settings) must not overflow the conversion.
        const double drop = std::min(1.0e6, static_cast<double>((d - reference) * g_priorityCoefficient));
        priority = base - static_cast<int32_t>(std::max(-1.0e6, drop));
    }
    return std::clamp(priority, 0, 100);
}
