#pragma once
// Wind: gravity plus turbulence from a 3D gradient noise. The noise tables are one set for the
// whole program, filled anew from the particle module's generator by every wind constructed.
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"

class sysWindMdl : public sysForceMdl
{
public:
    static constexpr uint32_t kVERSION = 101;

    sysWindMdl(); // re-randomises the shared noise tables

    void Apply(mmPnt3<float>& position, mmPnt3<float>& previous) override;
    void ApplyMany(sysParticle* particles, const uint32_t* indices, uint32_t count) override;
    // The force block, then u32 version (101 written), strength, spare, turbulence, frequency and
    // scale (strength and spare twice: the later values win); false when the stream is short.
    bool Serialize(kxStreamIO& stream) override;

    // Gradient noise at (x, y, z), about -1 .. 1.
    static float s_Noise3(float x, float y, float z);
    static void s_BuildTables(); // what construction does

    float m_turbulence = 0.02f; // noise amplitude; 0: no noise
    float m_frequency = 0.12f;  // how fast the field changes with time
    float m_scale = 0.1f;       // positions are multiplied by it before the lookup
    mmPnt3<float> m_origin;     // subtracted from positions before the lookup
};
