/*
 * Rejects spheres and boxes that lie wholly beyond one plane of a view volume: near, far, then the
 * four sides. Both tests measure depth along direction from the eye and side distances from
 * SideOrigin, which switches to the anchors in a box-shaped volume. Such a volume therefore needs
 * UpdateAnchors after a change of eye, normals or half sizes, or its sides are tested at the old
 * place.
 */
#include "KXLIB/math/mmFrustum.h"

#include "KXLIB/math/mmAABB.h"

namespace
{
// The point the side plane i passes through.
const mmPnt3<float>& SideOrigin(const mmFrustum& f, int i)
{
    if (f.halfWidth > 0.0f) // box-shaped: parallel side planes offset from the eye
        return (i == 0 || i == 2) ? f.anchorA : f.anchorB;
    return f.eye;
}
} // namespace

mmFrustum::mmFrustum() : nearDist(0), farDist(0), halfWidth(0), halfHeight(0) {}

bool mmFrustum::TestSphere(const mmPnt3<float>& c, float r) const
{
    const float d = mmPnt3<float>::Dot(c - eye, direction);
    // Near 10 and r 3 reject a centre at depth 6 but keep one at 7.
    if (nearDist - r > d) // wholly in front of the near plane
        return false;
    if (d > farDist + r) // wholly beyond the far plane
        return false;
    for (int i = 0; i < 4; ++i)
        if (mmPnt3<float>::Dot(c - SideOrigin(*this, i), sideNormal[i]) > r)
            return false;
    return true;
}

bool mmFrustum::IsBoxVisible(const mmAABB& box) const
{
    mmPnt3<float> corners[8];
    box.GetCorners(corners);

    int outside = 0;
    for (const mmPnt3<float>& p : corners)
        if (mmPnt3<float>::Dot(p - eye, direction) < nearDist)
            ++outside;
    if (outside == 8)
        return false;
    // The count restarts for each plane: corners split between two planes must not add up to
    // eight.
    outside = 0;
    for (const mmPnt3<float>& p : corners)
        if (mmPnt3<float>::Dot(p - eye, direction) > farDist)
            ++outside;
    if (outside == 8)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        const mmPnt3<float>& origin = SideOrigin(*this, i);
        outside = 0;
        for (const mmPnt3<float>& p : corners)
            if (mmPnt3<float>::Dot(p - origin, sideNormal[i]) > 0.0f)
                ++outside;
        if (outside == 8)
            return false;
    }
    return true;
}

void mmFrustum::UpdateAnchors()
{
    anchorA = eye + sideNormal[0] * halfHeight + sideNormal[2] * halfWidth;
    anchorB = eye + sideNormal[1] * halfHeight + sideNormal[3] * halfWidth;
}
