#pragma once
// A timed event of a motion (a link constraint, a footstep sound); handlers derive their own keys.
#include <cstdint>

struct motSeqEventKey
{
    virtual ~motSeqEventKey() = default;

    uint32_t reserved = 0;
    int32_t kind = 0;
    float time = 0.0f; // motion frames
};
