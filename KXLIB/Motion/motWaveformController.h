#pragma once
// Waves that drive texture-coordinate parameters: each of square, sine, sawtooth, triangle or half
// sine, with its period, phase, amplitude and offset, joined to the running value by adding,
// multiplying, or taking the larger or smaller value. A set of waves is stored in a texture-coordinate
// record; the controller made from it is a float track.
//
// Stored set: u32 version (100), u32 wave count, then per wave 38 bytes: u32 version (100), f32 period,
// duty (percent), amplitude, phase, u32 shape, u32 offset mode, f32 offset, u32 combine, u8 invert,
// u8 negate.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motKeyTrack.h"

#include <cstdint>

class kxStreamIO;

struct motWaveform
{
    enum : uint32_t
    {
        SQUARE = 0,
        SINE = 1,
        SAWTOOTH = 2,
        TRIANGLE = 3,
        HALF_SINE = 4,
    };
    enum : uint32_t
    {
        COMBINE_ADD = 0,
        COMBINE_MULTIPLY = 1,
        COMBINE_MAX = 2,
        COMBINE_MIN = 3,
    };
    static constexpr uint32_t STORED_BYTES = 38;

    // The value at the position s within the cycle (1 is a whole cycle). A shape or offset mode out of
    // range is reported on -4; the shape then gives 0 and the offset mode changes nothing.
    float Evaluate(float s) const;
    bool Serialize(kxStreamIO& stream);

    float period = 1.0f;
    float duty = 50.0f;
    float amplitude = 1.0f;
    float phase = 0.0f;
    uint32_t shape = SINE;
    uint32_t offsetMode = 0; // 0 none, 1 + amplitude, 2 - amplitude, 3 + offset
    float offset = 0.0f;
    uint32_t combine = COMBINE_ADD;
    uint8_t invert = 0;
    uint8_t negate = 0;
};

class motWaveformSet
{
public:
    virtual ~motWaveformSet() = default;
    // The set in the stream's direction; a count that cannot be read (or that claims more waves than
    // the bytes left) leaves the set as it was. True.
    bool Serialize(kxStreamIO& stream);
    bool IsEmpty() const { return waves.empty(); }

    kxVector<motWaveform> waves;
};

class motWaveformController final : public motTrack<float>
{
public:
    explicit motWaveformController(const motWaveformSet& set) : waves(set.waves) {}
    // The waves joined in order, starting from 0, at time (the unit of the waves' periods). A wave of
    // period 0 is evaluated at the start of its cycle.
    void Eval(float* out, float time) override;

    kxVector<motWaveform> waves;
};
