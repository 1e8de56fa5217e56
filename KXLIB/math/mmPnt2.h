#pragma once
// Two-component point or vector (x, y); instances for float, int32_t and uint32_t.
#include <cstdint>

template <typename T>
struct mmPnt2
{
    mmPnt2() : x(0), y(0) {}                 // the origin
    mmPnt2(T x_, T y_) : x(x_), y(y_) {}

    mmPnt2 operator+(const mmPnt2& b) const { return mmPnt2(x + b.x, y + b.y); }
    mmPnt2 operator-(const mmPnt2& b) const { return mmPnt2(x - b.x, y - b.y); }
    mmPnt2 operator*(T s) const { return mmPnt2(x * s, y * s); } // each component times s

    T x;
    T y;
};

