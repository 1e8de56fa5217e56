#pragma once
// A directed spray: particles leave the emitter point at speed, off the emitter's z axis by offAxis
// (+/- offAxisSpread) and turned about it by offPlane (+/- offPlaneSpread), radians.
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"

class sysSprayMdl : public sysSystemMdl
{
public:
    static constexpr uint32_t kSPRAY_VERSION = 101;

    // The base block, then u32 version 101 and the four angles.
    bool Serialize(kxStreamIO& stream) override;
    void InitParticle(uint32_t index) override;

    float m_offAxis = 0.0f;
    float m_offAxisSpread = 0.0f;
    float m_offPlane = 0.0f;
    float m_offPlaneSpread = 0.0f;
};
