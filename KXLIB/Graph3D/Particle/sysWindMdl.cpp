#include "KXLIB/Graph3D/Particle/sysWindMdl.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"

#include <cmath>
#include <utility>

namespace
{
constexpr int kB = 512;
constexpr int kMASK = 511;
constexpr float kN = 10000.0f;

uint32_t s_p[kB + kB + 2];
float s_g[kB + kB + 2][3];

float DrawUnit() // -1 .. 0.998
{
    return float(sysSystemMdl::s_Random().Next() % 1024 - 512) / 512.0f;
}

float Curve(float t) { return t * t * (3.0f - 2.0f * t); }
float Lerp(float t, float a, float b) { return a + t * (b - a); }
float Corner(float rx, float ry, float rz, const float* g) { return rx * g[0] + ry * g[1] + rz * g[2]; }

void Setup(float c, int& b0, int& b1, float& r0, float& r1)
{
    float t = c + kN;
    if (!(std::fabs(t) < 2.0e9f)) // beyond int (or not a number): a position that left the world
        t = 0.0f;
    const int whole = int(t);
    b0 = whole & kMASK;
    b1 = (b0 + 1) & kMASK;
    r0 = t - float(whole);
    r1 = r0 - 1.0f;
}
} // namespace

sysWindMdl::sysWindMdl()
{
    s_BuildTables();
}

void sysWindMdl::s_BuildTables()
{
    for (int i = 0; i < kB; ++i)
    {
        s_p[i] = uint32_t(i);
        (void)DrawUnit(); // a one-dimensional gradient no lookup uses: its draw keeps the sequence
        float x, y, z, lengthSq;
        do // inside the unit ball, and never the zero vector (drawn again)
        {
            x = DrawUnit();
            y = DrawUnit();
            z = DrawUnit();
            lengthSq = x * x + y * y + z * z;
        } while (lengthSq > 1.0f || lengthSq == 0.0f);
        const float length = std::sqrt(lengthSq);
        s_g[i][0] = x / length;
        s_g[i][1] = y / length;
        s_g[i][2] = z / length;
    }
    for (int j = kB - 1; j > 0; --j)
        std::swap(s_p[j], s_p[sysSystemMdl::s_Random().Next() % kB]);
    for (int i = 0; i < kB + 2; ++i)
    {
        s_p[kB + i] = s_p[i];
        for (int k = 0; k < 3; ++k)
            s_g[kB + i][k] = s_g[i][k];
    }
}

float sysWindMdl::s_Noise3(float x, float y, float z)
{
    int bx0, bx1, by0, by1, bz0, bz1;
    float rx0, rx1, ry0, ry1, rz0, rz1;
    Setup(x, bx0, bx1, rx0, rx1);
    Setup(y, by0, by1, ry0, ry1);
    Setup(z, bz0, bz1, rz0, rz1);
    const uint32_t i = s_p[bx0];
    const uint32_t j = s_p[bx1];
    const uint32_t b00 = s_p[i + by0];
    const uint32_t b10 = s_p[j + by0];
    const uint32_t b01 = s_p[i + by1];
    const uint32_t b11 = s_p[j + by1];
    const float sx = Curve(rx0);
    const float sy = Curve(ry0);
    const float sz = Curve(rz0);

    float u = Corner(rx0, ry0, rz0, s_g[b00 + bz0]);
    float v = Corner(rx1, ry0, rz0, s_g[b10 + bz0]);
    float a = Lerp(sx, u, v);
    u = Corner(rx0, ry1, rz0, s_g[b01 + bz0]);
    v = Corner(rx1, ry1, rz0, s_g[b11 + bz0]);
    float b = Lerp(sx, u, v);
    const float c = Lerp(sy, a, b);

    u = Corner(rx0, ry0, rz1, s_g[b00 + bz1]);
    v = Corner(rx1, ry0, rz1, s_g[b10 + bz1]);
    a = Lerp(sx, u, v);
    u = Corner(rx0, ry1, rz1, s_g[b01 + bz1]);
    v = Corner(rx1, ry1, rz1, s_g[b11 + bz1]);
    b = Lerp(sx, u, v);
    const float d = Lerp(sy, a, b);
    return Lerp(sz, c, d);
}

void sysWindMdl::Apply(mmPnt3<float>& position, mmPnt3<float>& /*previous*/)
{
    mmPnt3<float> base = m_direction * m_strength;
    if (m_turbulence != 0.0f)
    {
        const float t = m_time * 160.0f * (m_frequency * 0.001f);
        const mmPnt3<float> q = position - m_origin;
        const float nx = s_Noise3(t * m_scale, q.y * m_scale, q.z * m_scale);
        const float ny = s_Noise3(q.x * m_scale, t * m_scale, q.z * m_scale);
        const float nz = s_Noise3(q.x * m_scale, q.y * m_scale, t * m_scale);
        base = base + mmPnt3<float>(nx, ny, nz) * m_turbulence;
    }
    position = position + base;
}

bool sysWindMdl::Serialize(kxStreamIO& stream)
{
    if (!sysForceMdl::Serialize(stream))
        return false;
    uint32_t version = kVERSION;
    return stream.Move(version) && stream.Move(m_strength) && stream.Move(m_spare) && stream.Move(m_turbulence) &&
           stream.Move(m_frequency) && stream.Move(m_scale);
}
