#pragma once
// A particle cloud: particles born inside a box, sphere or cylinder (the base's shape) of the given
// extent around the emitter, pushed out of the collision planes, moving along the direction or at
// random. With fixed positions each slot keeps one birth point, drawn when the array is sized.
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"

class sysCloudMdl : public sysSystemMdl
{
public:
    static constexpr uint32_t kCLOUD_VERSION = 100;

    // The base block, then u32 version 100 and the extent.
    bool Serialize(kxStreamIO& stream) override;
    void InitParticle(uint32_t index) override;
    void OnParticlesResized() override;

    void SetExtent(const mmPnt3<float>& extent);
    const mmPnt3<float>& GetExtent() const { return m_extent; }
    void SetFixedPositions(bool on);
    mmPnt3<float> RandomBirthPoint() const; // local coordinates

    mmPnt3<float> m_extent{1.0f, 1.0f, 1.0f};
    uint8_t m_fixedPositions = 0;
    kxVector<mmPnt3<float>> m_fixedPoints;
};
