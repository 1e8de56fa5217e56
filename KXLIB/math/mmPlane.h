#pragma once
// Plane n · p + d = 0 with normal (x, y, z) and distance d (cm).

class mmPlane
{
public:
    mmPlane();                                              // all four values 0
    mmPlane(float nx, float ny, float nz, float dist);
    mmPlane(const mmPlane& other);                          // copies the four floats
    mmPlane& operator=(const mmPlane& other);               // copies the four floats
    virtual ~mmPlane();

    float x; // normal
    float y;
    float z;
    float d; // distance
};
