#pragma once
// A force that pushes particles: a displacement of `strength` per frame along `direction` (a unit
// vector in world space that its owner, a force-field node or the game, writes). The gravity of a
// particle effect is one; its file is one force block.
//
// Force block: u32 version (100 written), f32 spare (carried, unused), f32 strength.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class kxStreamIO;

class sysForceMdl
{
public:
    static constexpr uint32_t VERSION = 100;

    virtual ~sysForceMdl() = default;

    // position += strength x direction; previous is left alone.
    virtual void Apply(mmPnt3<float>& position, mmPnt3<float>& previous) const;
    // The force block in the stream's direction; false when the stream is short (what was read stays).
    virtual bool Serialize(kxStreamIO& stream);

    float time = 0.0f;     // ms; advanced by the particle system whose first force this is
    float strength = 1.0f; // displacement per frame
    float spare = 0.0f;
    mmPnt3<float> direction{0.0f, 0.0f, -1.0f};
};
