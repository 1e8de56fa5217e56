#pragma once
// Bounding sphere: centre (cm) and radius (cm). A sphere with centre and radius all 0 is empty.
#include "KXLIB/math/mmPnt3.h"

class kxStreamIO;
struct mmMatrix44;

class mmSphere
{
public:
    mmSphere();                                              // centre and radius 0 (empty)
    mmSphere(const mmPnt3<float>& centre_, float radius_);
    virtual ~mmSphere();

    // u32 version 100 (read back unchecked), centre (12 bytes), radius (4 bytes); true when all three moved.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);
    bool Contains(const mmPnt3<float>& point) const;         // |point - centre| <= radius
    void Merge(const mmSphere& other);                       // grows to enclose other (an empty sphere copies it)
    // The sphere moved by a matrix; the radius grows with the largest axis scale so it still encloses.
    mmSphere Transform(const mmMatrix44& matrix) const;

    mmPnt3<float> centre;
    float radius;
};
