#pragma once
// A timed event of a motion (a link constraint, a footstep sound); handlers derive their own keys.
// Keys live on the default heap, whoever makes them.
#include "KXLIB/Core/kxHeapObject.h"

#include <cstdint>

struct motSeqEventKey : kxHeapObject<kxHEAP_DEFAULT>
{
    virtual ~motSeqEventKey() = default;

    uint32_t reserved = 0;
    int32_t kind = 0;
    float time = 0.0f; // motion frames
};
