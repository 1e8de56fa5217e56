#pragma once
// Four-component value (x, y, z, w): homogeneous coordinates, colours and shader constants.

struct mmPnt4
{
    mmPnt4() : x(0), y(0), z(0), w(0) {}
    mmPnt4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    mmPnt4 Scale(float s) const { return mmPnt4(x * s, y * s, z * s, w * s); } // every component times s

    float x;
    float y;
    float z;
    float w;
};
