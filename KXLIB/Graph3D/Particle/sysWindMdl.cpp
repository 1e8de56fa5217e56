#include "KXLIB/Graph3D/Particle/sysWindMdl.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Particle/sysParticle.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"

#include <array>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr int kB = 512;
constexpr int kMASK = 511;
constexpr float kN = 10000.0f;

uint32_t s_p[kB + kB + 2];
float s_g[kB + kB + 2][3];
// The gradients of lattice points k and k + 1 side by side, by component: (x, x', y, y', z, z').
// Point k + 1 is the one after k along z at every corner a lookup reads, the second half of the
// tables repeating the first.
float s_pairs[kB + kB + 1][6];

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
    for (int i = 0; i < kB + kB + 1; ++i)
        for (int k = 0; k < 3; ++k)
        {
            s_pairs[i][2 * k] = s_g[i][k];
            s_pairs[i][2 * k + 1] = s_g[i + 1][k];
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

// The lattice's four columns along z at the cells of x and y: (x0, y0), (x1, y0), (x0, y1), (x1, y1).
template <class A>
std::array<uint32_t, 4> Columns(const A& x, const A& y)
{
    const uint32_t i = s_p[x.b0];
    const uint32_t j = s_p[x.b1];
    return {s_p[i + y.b0], s_p[j + y.b0], s_p[i + y.b1], s_p[j + y.b1]};
}

float Noise(const Axis& x, const Axis& y, const Axis& z)
{
    const auto [b00, b10, b01, b11] = Columns(x, y);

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

// The time's lookup coordinate: the same for every particle of a step.
float TimeCoordinate(const sysWindMdl& wind)
{
    return wind.m_time * 160.0f * (wind.m_frequency * 0.001f) * wind.m_scale;
}

#if defined(__SSE2__)
// An axis in the forms the four-wide sums below read: its offsets and fade in every lane (its use
// as the x axis and to blend), (r0, r1, r0, r1) as the y axis and (r0, r0, r1, r1) as the z axis.
struct WideAxis
{
    int b0, b1;
    __m128 r0, r1, s;
    __m128 y, z;
};

WideAxis Widen(const Axis& a)
{
    return WideAxis{a.b0, a.b1, _mm_set1_ps(a.r0), _mm_set1_ps(a.r1), _mm_set1_ps(a.s),
                    _mm_setr_ps(a.r0, a.r1, a.r0, a.r1), _mm_setr_ps(a.r0, a.r0, a.r1, a.r1)};
}

// One gradient component of the corners (k, m, k + 1, m + 1); component: 0 x, 2 y, 4 z.
inline __m128 Pairs(uint32_t k, uint32_t m, int component)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 a = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(&s_pairs[k][component]));
    const __m128 b = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(&s_pairs[m][component]));
    return _mm_unpacklo_ps(a, b);
}

// Noise's sums along x for its eight corners, four at a time: lanes (a, b) at z0, then (a, b) at
// z1, as Noise names them. Every lane does the scalar version's multiplications, additions and
// subtractions in the same order, so the values are the same to the bit.
inline __m128 AlongX(const WideAxis& x, const WideAxis& y, const WideAxis& z)
{
    const auto [b00, b10, b01, b11] = Columns(x, y);

    // Lanes: corners (y0, z0), (y1, z0), (y0, z1), (y1, z1); u at x0, v at x1. Corner z1 is the
    // lattice point after corner z0 (z.b1 = z.b0 + 1 modulo the tables' repeat).
    const __m128 u0 = Pairs(b00 + z.b0, b01 + z.b0, 0);
    const __m128 u1 = Pairs(b00 + z.b0, b01 + z.b0, 2);
    const __m128 u2 = Pairs(b00 + z.b0, b01 + z.b0, 4);
    const __m128 v0 = Pairs(b10 + z.b0, b11 + z.b0, 0);
    const __m128 v1 = Pairs(b10 + z.b0, b11 + z.b0, 2);
    const __m128 v2 = Pairs(b10 + z.b0, b11 + z.b0, 4);
    const __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x.r0, u0), _mm_mul_ps(y.y, u1)), _mm_mul_ps(z.z, u2));
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x.r1, v0), _mm_mul_ps(y.y, v1)), _mm_mul_ps(z.z, v2));
    return _mm_add_ps(u, _mm_mul_ps(x.s, _mm_sub_ps(v, u)));
}

// The wind's three lookups (t, y, z), (x, t, z) and (x, y, t) in lanes 0 .. 2, each the value of
// Noise to the bit (lane 3: a copy of lane 2).
inline __m128 Noise3(const WideAxis& at, const WideAxis& ax, const WideAxis& ay, const WideAxis& az)
{
    const __m128 ab0 = AlongX(at, ay, az);
    const __m128 ab1 = AlongX(ax, at, az);
    const __m128 ab2 = AlongX(ax, ay, at);
    // Along y: (c, d) of the first two lookups, then of the third.
    const __m128 a01 = _mm_shuffle_ps(ab0, ab1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b01 = _mm_shuffle_ps(ab0, ab1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 ys01 = _mm_shuffle_ps(ay.s, at.s, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 cd01 = _mm_add_ps(a01, _mm_mul_ps(ys01, _mm_sub_ps(b01, a01)));
    const __m128 a2 = _mm_shuffle_ps(ab2, ab2, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b2 = _mm_shuffle_ps(ab2, ab2, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 cd2 = _mm_add_ps(a2, _mm_mul_ps(ay.s, _mm_sub_ps(b2, a2)));
    // Along z.
    const __m128 c = _mm_shuffle_ps(cd01, cd2, _MM_SHUFFLE(0, 0, 2, 0));
    const __m128 d = _mm_shuffle_ps(cd01, cd2, _MM_SHUFFLE(1, 1, 3, 1));
    const __m128 zs = _mm_shuffle_ps(az.s, at.s, _MM_SHUFFLE(0, 0, 0, 0));
    return _mm_add_ps(c, _mm_mul_ps(zs, _mm_sub_ps(d, c)));
}

// Moves position by base plus the turbulence at it (at: the time's axis). The three lookups share
// their axes: the cells of x, y and z are found together, lane by lane the operations of Axis.
void Blow(const sysWindMdl& wind, mmPnt3<float>& position, const mmPnt3<float>& base, const WideAxis& at)
{
    const mmPnt3<float> q = position - wind.m_origin;
    const __m128 scale = _mm_set1_ps(wind.m_scale);
    __m128 t = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(q.x, q.y, q.z, 0.0f), scale), _mm_set1_ps(kN));
    const __m128 magnitude = _mm_and_ps(t, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    t = _mm_and_ps(t, _mm_cmplt_ps(magnitude, _mm_set1_ps(2.0e9f))); // beyond int or not a number: 0
    const __m128i whole = _mm_cvttps_epi32(t);
    const __m128i mask = _mm_set1_epi32(kMASK);
    alignas(16) int32_t b0[4], b1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(b0), _mm_and_si128(whole, mask));
    _mm_store_si128(reinterpret_cast<__m128i*>(b1),
                    _mm_and_si128(_mm_add_epi32(_mm_and_si128(whole, mask), _mm_set1_epi32(1)), mask));
    const __m128 r0 = _mm_sub_ps(t, _mm_cvtepi32_ps(whole));
    const __m128 r1 = _mm_sub_ps(r0, _mm_set1_ps(1.0f));
    const __m128 s = _mm_mul_ps(_mm_mul_ps(r0, r0), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), r0)));
    const __m128 low = _mm_unpacklo_ps(r0, r1); // (x0, x1, y0, y1)
    WideAxis ax, ay, az;
    ax.b0 = b0[0], ax.b1 = b1[0];
    ax.r0 = _mm_shuffle_ps(r0, r0, _MM_SHUFFLE(0, 0, 0, 0));
    ax.r1 = _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(0, 0, 0, 0));
    ax.s = _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
    ay.b0 = b0[1], ay.b1 = b1[1];
    ay.y = _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 2, 3, 2));
    ay.s = _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1));
    az.b0 = b0[2], az.b1 = b1[2];
    az.z = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 2, 2, 2));
    az.s = _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 2, 2, 2));
    alignas(16) float n[4];
    _mm_store_ps(n, Noise3(at, ax, ay, az));
    position = position + (base + mmPnt3<float>(n[0], n[1], n[2]) * wind.m_turbulence);
}

using TimeAxis = WideAxis;
TimeAxis MakeTimeAxis(const sysWindMdl& wind) { return Widen(Axis(TimeCoordinate(wind))); }
#else
void Blow(const sysWindMdl& wind, mmPnt3<float>& position, const mmPnt3<float>& base, const Axis& at)
{
    // The three lookups share their axes: each coordinate's cell is found once.
    const mmPnt3<float> q = position - wind.m_origin;
    const Axis ax(q.x * wind.m_scale), ay(q.y * wind.m_scale), az(q.z * wind.m_scale);
    const mmPnt3<float> n(Noise(at, ay, az), Noise(ax, at, az), Noise(ax, ay, at));
    position = position + (base + n * wind.m_turbulence);
}

using TimeAxis = Axis;
TimeAxis MakeTimeAxis(const sysWindMdl& wind) { return Axis(TimeCoordinate(wind)); }
#endif
} // namespace

float sysWindMdl::s_Noise3(float x, float y, float z)
{
    return Noise(Axis(x), Axis(y), Axis(z));
}

void sysWindMdl::Apply(mmPnt3<float>& position, mmPnt3<float>& /*previous*/)
{
    const mmPnt3<float> base = m_direction * m_strength;
    if (m_turbulence != 0.0f)
        Blow(*this, position, base, MakeTimeAxis(*this));
    else
        position = position + base;
}

void sysWindMdl::ApplyMany(sysParticle* particles, const uint32_t* indices, uint32_t count)
{
    // What every particle shares (the force and the time's cell) is found once.
    const mmPnt3<float> base = m_direction * m_strength;
    if (m_turbulence != 0.0f)
    {
        const TimeAxis at = MakeTimeAxis(*this);
        for (uint32_t k = 0; k < count; ++k)
            Blow(*this, particles[indices[k]].position, base, at);
    }
    else
        for (uint32_t k = 0; k < count; ++k)
        {
            mmPnt3<float>& position = particles[indices[k]].position;
            position = position + base;
        }
}

bool sysWindMdl::Serialize(kxStreamIO& stream)
{
    if (!sysForceMdl::Serialize(stream))
        return false;
    uint32_t version = kVERSION;
    return stream.Move(version) && stream.Move(m_strength) && stream.Move(m_spare) && stream.Move(m_turbulence) &&
           stream.Move(m_frequency) && stream.Move(m_scale);
}
