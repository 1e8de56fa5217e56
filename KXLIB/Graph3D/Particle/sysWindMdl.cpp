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

namespace
{
// One coordinate's lattice cell, offsets and fade, which the noise needs along that axis.
struct Axis
{
    int b0, b1;
    float r0, r1, s;
    explicit Axis(float c)
    {
        Setup(c, b0, b1, r0, r1);
        s = Curve(r0);
    }
};

float Noise(const Axis& x, const Axis& y, const Axis& z)
{
    const uint32_t i = s_p[x.b0];
    const uint32_t j = s_p[x.b1];
    const uint32_t b00 = s_p[i + y.b0];
    const uint32_t b10 = s_p[j + y.b0];
    const uint32_t b01 = s_p[i + y.b1];
    const uint32_t b11 = s_p[j + y.b1];

    float u = Corner(x.r0, y.r0, z.r0, s_g[b00 + z.b0]);
    float v = Corner(x.r1, y.r0, z.r0, s_g[b10 + z.b0]);
    float a = Lerp(x.s, u, v);
    u = Corner(x.r0, y.r1, z.r0, s_g[b01 + z.b0]);
    v = Corner(x.r1, y.r1, z.r0, s_g[b11 + z.b0]);
    float b = Lerp(x.s, u, v);
    const float c = Lerp(y.s, a, b);

    u = Corner(x.r0, y.r0, z.r1, s_g[b00 + z.b1]);
    v = Corner(x.r1, y.r0, z.r1, s_g[b10 + z.b1]);
    a = Lerp(x.s, u, v);
    u = Corner(x.r0, y.r1, z.r1, s_g[b01 + z.b1]);
    v = Corner(x.r1, y.r1, z.r1, s_g[b11 + z.b1]);
    b = Lerp(x.s, u, v);
    const float d = Lerp(y.s, a, b);
    return Lerp(z.s, c, d);
}
} // namespace

float sysWindMdl::s_Noise3(float x, float y, float z)
{
    return Noise(Axis(x), Axis(y), Axis(z));
}

void sysWindMdl::Apply(mmPnt3<float>& position, mmPnt3<float>& /*previous*/)
{
    mmPnt3<float> base = m_direction * m_strength;
    if (m_turbulence != 0.0f)
    {
        // The three lookups share their axes: each coordinate's cell is found once.
        const float t = m_time * 160.0f * (m_frequency * 0.001f);
        const mmPnt3<float> q = position - m_origin;
        const Axis at(t * m_scale), ax(q.x * m_scale), ay(q.y * m_scale), az(q.z * m_scale);
        const float nx = Noise(at, ay, az);
        const float ny = Noise(ax, at, az);
        const float nz = Noise(ax, ay, at);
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
