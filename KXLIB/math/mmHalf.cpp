/*
 * Converts between 32-bit and 16-bit floats by rebuilding sign, exponent and mantissa from the
 * bits, and scales vectors to unit length. The array forms call the single-value conversions
 * element by element. Narrowing can round, drop to zero or overflow to infinity; widening is
 * exact.
 */
#include "KXLIB/math/mmHalf.h"

#include <cmath>
#include <cstring>

uint16_t mmFloat32To16(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    // The 0x200 bit keeps a NaN whose set bits all lie in the low 13 from being shifted into
    // infinity.
    if (exponent == 0xFF) // infinity or NaN (a NaN keeps a non-zero mantissa)
        return uint16_t(sign | 0x7C00u | (mantissa ? 0x200u | (mantissa >> 13) : 0u));
    const int32_t e = int32_t(exponent) - 127 + 15;
    if (e >= 31)
        return uint16_t(sign | 0x7C00u);
    if (e <= 0)
    {
        // Subnormal half (or zero): shift the full mantissa down, round to nearest even.
        if (e < -10)
            return sign;
        // A subnormal half has no implicit leading 1, so it is made explicit: 2^-15 has e = 0,
        // shift 14 and gives 0x200.
        mantissa |= 0x800000u;
        const uint32_t shift = uint32_t(14 - e);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1u), midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1u)))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFFu;
    // 65520 is a tie on the odd 0x7BFF, so it rounds up to 0x7C00, infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half; // a carry into the exponent is right, up to infinity
    return uint16_t(sign | half);
}

float mmFloat16To32(uint16_t value)
{
    const uint32_t sign = uint32_t(value & 0x8000u) << 16;
    const uint32_t exponent = (value >> 10) & 0x1Fu;
    uint32_t mantissa = value & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // Counts the shifts that bring the top set bit to the implicit position: mantissa 1
            // takes ten, so e = 9 and the float exponent is 103, which is 2^-24. The loop ends
            // because zero was handled above.
            int32_t e = -1;
            do
            {
                ++e;
                mantissa <<= 1;
            } while (!(mantissa & 0x400u));
            bits = sign | (uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    float out;
    std::memcpy(&out, &bits, sizeof(out));
    return out;
}

void mmFloat32To16Array(uint16_t* out, const float* in, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = mmFloat32To16(in[i]);
}

void mmFloat16To32Array(float* out, const uint16_t* in, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = mmFloat16To32(in[i]);
}

mmPnt3<float> mmVec3Normalize(const mmPnt3<float>& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Also reached when the squares of a tiny vector underflow to 0.
    if (length == 0.0f)
        return mmPnt3<float>(0, 0, 0);
    return mmPnt3<float>(v.x / length, v.y / length, v.z / length);
}
