#pragma once
// Gravity, and the base of every particle force: each frame it moves a particle's position by
// strength x direction. A force model is owned by its force-field node and listed, not owned, by
// every particle system the node acts on. The direction is in world space and written by the owner.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class kxStreamIO;
struct sysParticle;

class sysForceMdl
{
public:
    static constexpr uint32_t kVERSION = 100;

    sysForceMdl() = default;
    virtual ~sysForceMdl() = default;

    // Moves position (not previous) by one frame of the force.
    virtual void Apply(mmPnt3<float>& position, mmPnt3<float>& previous);
    // Apply on the positions of particles[indices[0 .. count - 1]], with the same results as one
    // call each; a force overrides it to do its per-call work once.
    virtual void ApplyMany(sysParticle* particles, const uint32_t* indices, uint32_t count);
    // u32 version (100 written), f32 spare, f32 strength; false when the stream is short.
    virtual bool Serialize(kxStreamIO& stream);

    float m_time = 0.0f;     // ms; advanced by a system whose first force this is
    float m_strength = 1.0f; // displacement per frame along the direction
    float m_spare = 0.0f;    // carried by the stream, unused
    mmPnt3<float> m_direction{0.0f, 0.0f, -1.0f};
};
