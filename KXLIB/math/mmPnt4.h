#pragma once
// Four-component point (x, y, z, w): homogeneous coordinates.

struct mmPnt4
{
    mmPnt4() : x(0), y(0), z(0), w(0) {}
    mmPnt4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float x;
    float y;
    float z;
    float w;
};
