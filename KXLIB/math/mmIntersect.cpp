#include "KXLIB/math/mmIntersect.h"

#include "KXLIB/math/mmAABB.h"

namespace
{
// A line in Plücker coordinates: direction U = b - a and moment V = U x a for a line through a and b.
struct Pluecker
{
    mmPnt3<float> u;
    mmPnt3<float> v;
};

Pluecker Through(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    Pluecker l;
    l.u = b - a;
    mmPnt3<float>::Cross(l.v, l.u, a);
    return l;
}

// Permuted inner product: its sign tells on which side one line passes the other.
float Side(const Pluecker& a, const Pluecker& b)
{
    return mmPnt3<float>::Dot(a.u, b.v) + mmPnt3<float>::Dot(b.u, a.v);
}

float Component(const mmPnt3<float>& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }
} // namespace

bool mmIntersectLineTriangle(mmPnt3<float>& hit, const mmPnt3<float>& t0, const mmPnt3<float>& t1,
                             const mmPnt3<float>& t2, const mmLine& ray, mmPnt3<float>* normal)
{
    const mmPnt3<float>& o = ray.origin;
    const mmPnt3<float>& d = ray.direction;
    const Pluecker line = Through(o, o + d * 100000.0f);
    // The line must pass every directed edge on the same side: inside, and facing the right way.
    if (Side(line, Through(t0, t1)) < 0.0f || Side(line, Through(t1, t2)) < 0.0f ||
        Side(line, Through(t2, t0)) < 0.0f)
        return false;

    mmPnt3<float> n;
    mmPnt3<float>::Cross(n, t1 - t0, t2 - t0);
    const float along = mmPnt3<float>::Dot(d, n);
    if (along == 0.0f) // parallel to the plane
        return false;
    const float t = -mmPnt3<float>::Dot(o - t0, n) / along;
    if (!(t >= 0.0f)) // behind the origin (or not a number)
        return false;
    hit = o + d * t;
    if (normal)
        *normal = n;
    return true;
}

bool mmIntersectLineBox(mmPnt3<float>& nearHit, mmPnt3<float>& farHit, const mmAABB& box, const mmLine& ray)
{
    const mmPnt3<float>& o = ray.origin;
    const mmPnt3<float>& d = ray.direction;
    // Hits are ordered by their parameter on the first axis the line moves along.
    int orderAxis = 0;
    while (orderAxis < 3 && Component(d, orderAxis) == 0.0f)
        ++orderAxis;

    // A line through an edge or a corner meets several faces at its entry (or exit) point: every
    // face is tried and the two hits furthest apart along the line are kept, so such a point is
    // never taken for both ends.
    int hits = 0;
    float tNear = 0.0f;
    float tFar = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float dk = Component(d, k);
        if (dk == 0.0f) // parallel to this pair of faces
            continue;
        const float planes[2] = {Component(box.min, k), Component(box.max, k)};
        for (const float plane : planes)
        {
            const mmPnt3<float> p = o + d * ((plane - Component(o, k)) / dk);
            bool inside = true;
            for (int j = 0; j < 3; ++j)
                if (j != k && !(Component(box.min, j) <= Component(p, j) && Component(p, j) <= Component(box.max, j)))
                    inside = false;
            if (!inside)
                continue;
            const float t = (Component(p, orderAxis) - Component(o, orderAxis)) / Component(d, orderAxis);
            if (hits == 0)
            {
                nearHit = farHit = p;
                tNear = tFar = t;
            }
            else if (t < tNear)
            {
                nearHit = p;
                tNear = t;
            }
            else if (t > tFar)
            {
                farHit = p;
                tFar = t;
            }
            ++hits;
        }
    }
    return hits >= 2;
}
