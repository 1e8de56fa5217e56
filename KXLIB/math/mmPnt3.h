#pragma once
// Three-component point or vector (x, y, z), world units in cm where it is a position; instances
// for float and int32_t. Right-handed coordinates; the engine's forward axis is -Y.
#include <cmath>
#include <cstdint>

class kxStreamIO;

template <typename T>
struct mmPnt3
{
    mmPnt3() : x(0), y(0), z(0) {}                    // the origin
    mmPnt3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    mmPnt3 operator+(const mmPnt3& b) const { return mmPnt3(x + b.x, y + b.y, z + b.z); }
    mmPnt3 operator-(const mmPnt3& b) const { return mmPnt3(x - b.x, y - b.y, z - b.z); }
    mmPnt3 operator*(T s) const { return mmPnt3(x * s, y * s, z * s); } // each component times s

    static T Dot(const mmPnt3& a, const mmPnt3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // out = a x b; out may alias a or b.
    static void Cross(mmPnt3& out, const mmPnt3& a, const mmPnt3& b);
    float Length() const { return std::sqrt(static_cast<float>(SquaredLength())); } // sqrt(x² + y² + z²)
    T SquaredLength() const { return x * x + y * y + z * z; }
    // 12 bytes x, y, z as one element; true when the element moved (float instance only).
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    T x;
    T y;
    T z;
};

template <typename T>
inline void mmPnt3<T>::Cross(mmPnt3& out, const mmPnt3& a, const mmPnt3& b)
{
    const T cx = a.y * b.z - a.z * b.y;
    const T cy = a.z * b.x - a.x * b.z;
    const T cz = a.x * b.y - a.y * b.x;
    out.x = cx;
    out.y = cy;
    out.z = cz;
}

template <>
bool mmPnt3<float>::Serialize(kxStreamIO& stream);

// Normalised copy of v (v / |v|, as D3DXVec3Normalize); the zero vector stays zero.
mmPnt3<float> mmNormalize(const mmPnt3<float>& v);
