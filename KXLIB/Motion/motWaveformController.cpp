/*
 * Turns a time into one float by evaluating a list of periodic waves and joining them in order,
 * and moves such lists to or from a stream. The controller's Eval reduces the time to a position
 * in each wave's cycle, and Evaluate shapes, negates and offsets it.
 */
#include "KXLIB/Motion/motWaveformController.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"

#include <cmath>

namespace
{
constexpr uint32_t WAVE_VERSION = 100;
constexpr float PI = 3.1415927f;
// Reports name this file by its place in the engine's tree.
constexpr const char* SOURCE = "KXLIB\\Motion\\motWaveformController";
} // namespace

float motWaveform::Evaluate(float s) const
{
    const float a = amplitude;
    // Only the fraction of the cycle counts: s 0.75 with phase 0.5 gives 0.25.
    float p = std::fmod(s + phase, 1.0f);
    if (invert)
        p = 1.0f - p;
    float v;
    switch (shape)
    {
    case SQUARE:
        // Duty is a percentage: 25 holds +a for the first quarter of the cycle and -a for the
        // rest.
        v = p < duty * 0.01f ? a : -a;
        break;
    case SINE:
        v = a * std::sin(2.0f * PI * p);
        break;
    case SAWTOOTH:
        v = 2.0f * a * p - a;
        break;
    case TRIANGLE:
        // Rises from -a at 0 to a at 0.5, then falls back to -a at 1.
        v = p < 0.5f ? 4.0f * a * p - a : a - 4.0f * a * (p - 0.5f);
        break;
    case HALF_SINE:
        v = a * (2.0f * std::sin(PI * p) - 1.0f);
        break;
    default:
        kxReportError(kxERR_ASSERT, SOURCE, __LINE__, "%s", "");
        v = 0.0f;
        break;
    }
    if (negate)
        v = -v;
    // The offset comes after the negation, so its sign is not flipped. Mode 1 lifts a wave from
    // -a..a to 0..2a.
    switch (offsetMode)
    {
    case 0:
        break;
    case 1:
        v += a;
        break;
    case 2:
        v -= a;
        break;
    case 3:
        v += offset;
        break;
    default:
        kxReportError(kxERR_ASSERT, SOURCE, __LINE__, "%s", "");
        break;
    }
    return v;
}

bool motWaveform::Serialize(kxStreamIO& stream)
{
    uint32_t version = WAVE_VERSION;
    // A short read leaves the remaining fields as they were.
    (void)(stream.Move(version) && stream.Move(period) && stream.Move(duty) && stream.Move(amplitude) &&
           stream.Move(phase) && stream.Move(shape) && stream.Move(offsetMode) && stream.Move(offset) &&
           stream.Move(combine) && stream.Move(invert) && stream.Move(negate));
    return true;
}

bool motWaveformSet::Serialize(kxStreamIO& stream)
{
    uint32_t version = WAVE_VERSION;
    (void)stream.Move(version);
    uint32_t count = static_cast<uint32_t>(waves.size());
    if (!stream.Move(count))
        return true;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        // The count is checked before the resize, so a false one cannot cause a huge allocation.
        if (!stream.CanRead(motWaveform::STORED_BYTES, count, "motion waveforms"))
            return true;
        waves.resize(count);
    }
    for (motWaveform& wave : waves)
        (void)wave.Serialize(stream);
    return true;
}

void motWaveformController::Eval(float* out, float time)
{
    // Starting from 0 matters: a first wave that multiplies gives 0, and a first wave joined by
    // maximum cannot go below 0.
    float value = 0.0f;
    for (const motWaveform& wave : waves)
    {
        // Time 7 with period 4 leaves 3, which is position 0.75; the test avoids a division by
        // zero.
        const float s = wave.period != 0.0f ? std::fmod(time, wave.period) / wave.period : 0.0f;
        const float v = wave.Evaluate(s);
        switch (wave.combine)
        {
        case motWaveform::COMBINE_ADD:
            value += v;
            break;
        case motWaveform::COMBINE_MULTIPLY:
            value *= v;
            break;
        case motWaveform::COMBINE_MAX:
            if (value < v)
                value = v;
            break;
        case motWaveform::COMBINE_MIN:
            if (value > v)
                value = v;
            break;
        default:
            break; // an unknown way of joining: the wave adds nothing
        }
    }
    *out = value;
}
