/*
 * Checks the visibility tests of a view volume against spheres and axis-aligned boxes. Two
 * hand-built volumes share one eye, direction and depth range: one has sloping sides that meet at
 * the eye, the other parallel sides offset from it. The builders fill in normals and extents first
 * and then call UpdateAnchors, since the anchors are derived from them. Sphere tables go through
 * CheckSpheres, while the box tests call IsBoxVisible directly.
 */
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmFrustum.h"
#include "mmTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Camera at the origin looking down -Z, near 10, far 100.
mmFrustum BaseFrustum()
{
    // Side normals are left for the caller to fill in. The half extents are not set here either,
    // so a volume that does not assign them works with the defaults of mmFrustum.
    mmFrustum f;
    f.eye = mmPnt3<float>(0, 0, 0);
    f.direction = mmPnt3<float>(0, 0, -1);
    f.nearDist = 10;
    f.farDist = 100;
    return f;
}

// 90 degrees both ways: inside |x| <= -z and |y| <= -z; every side plane passes through the eye.
mmFrustum Perspective()
{
    mmFrustum f = BaseFrustum();
    // Gives the normals unit length (h² + h² = 1), so a plane distance can be compared directly
    // with a sphere radius. They point outwards: for the top plane (0, 60, -50) gives 60h - 50h =
    // 7.07, positive outside.
    const float h = std::sqrt(0.5f);
    f.sideNormal[0] = mmPnt3<float>(0, h, h);  // top
    f.sideNormal[1] = mmPnt3<float>(0, -h, h); // bottom
    f.sideNormal[2] = mmPnt3<float>(h, 0, h);  // right
    f.sideNormal[3] = mmPnt3<float>(-h, 0, h); // left
    f.UpdateAnchors();
    return f;
}

// Orthographic: inside |x| <= 4 and |y| <= 3; the side planes pass through the anchors.
mmFrustum Box()
{
    mmFrustum f = BaseFrustum();
    f.sideNormal[0] = mmPnt3<float>(0, 1, 0);
    f.sideNormal[1] = mmPnt3<float>(0, -1, 0);
    f.sideNormal[2] = mmPnt3<float>(1, 0, 0);
    f.sideNormal[3] = mmPnt3<float>(-1, 0, 0);
    f.halfWidth = 4;
    f.halfHeight = 3;
    // Must follow the extents. The anchors become (4, 3, 0) for the top and right planes and (-4,
    // -3, 0) for the bottom and left ones.
    f.UpdateAnchors();
    return f;
}

struct SphereCase
{
    const char* name;
    mmPnt3<float> centre;
    float radius;
    bool visible;
};

void CheckSpheres(const mmFrustum& f, const SphereCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        // EXPECT rather than ASSERT, so a failing row does not stop the rows after it; the trace
        // tells which row failed.
        EXPECT_EQ(f.IsSphereVisible(cases[i].centre, cases[i].radius), cases[i].visible);
    }
}
} // namespace

TEST(mmFrustum, UpdateAnchorsOffsetsTheEyeByTheHalfExtents)
{
    mmFrustum f = Box();
    f.eye = mmPnt3<float>(1, 2, 3);
    // Box() computed its anchors for an eye at the origin, so moving the eye makes them stale
    // until this call. A becomes (1 + 4, 2 + 3, 3) and B (1 - 4, 2 - 3, 3).
    f.UpdateAnchors();
    ExpectPointEq(f.anchorA, mmPnt3<float>(5, 5, 3));
    ExpectPointEq(f.anchorB, mmPnt3<float>(-3, -1, 3));
}

TEST(mmFrustum, SpheresAgainstNearAndFarPlanes)
{
    // The centres lie on the view axis, so the depth planes decide and both volumes must agree. At
    // z = -9.5 the near plane is 0.5 away: radius 0.4 falls short, and radius 0.5 just touches,
    // which counts as visible.
    const SphereCase cases[] = {
        {"radius 1, centre 0.5 in front of near: visible", {0, 0, -9.5f}, 1, true},
        {"radius 0.4, centre 0.5 in front of near: hidden", {0, 0, -9.5f}, 0.4f, false},
        {"touching the near plane: visible", {0, 0, -9.5f}, 0.5f, true},
        {"radius 1, centre 0.5 beyond far: visible", {0, 0, -100.5f}, 1, true},
        {"radius 0.4, centre 0.5 beyond far: hidden", {0, 0, -100.5f}, 0.4f, false},
        {"behind the eye: hidden", {0, 0, 20}, 5, false},
        {"inside", {0, 0, -50}, 1, true},
    };
    CheckSpheres(Perspective(), cases, std::size(cases));
    CheckSpheres(Box(), cases, std::size(cases));
}

TEST(mmFrustum, SpheresAgainstPerspectiveSidePlanes)
{
    // Distance of (x, 0, -50) outside the right plane: (x - 50) · sqrt(1/2).
    const SphereCase cases[] = {
        {"right, 7.07 out, radius 5", {60, 0, -50}, 5, false},
        {"right, 7.07 out, radius 8", {60, 0, -50}, 8, true},
        {"left, 7.07 out, radius 5", {-60, 0, -50}, 5, false},
        {"top, 7.07 out, radius 5", {0, 60, -50}, 5, false},
        {"bottom, 7.07 out, radius 8", {0, -60, -50}, 8, true},
        {"centre on the plane, radius 0", {50, 0, -50}, 0, true},
    };
    CheckSpheres(Perspective(), cases, std::size(cases));
}

TEST(mmFrustum, SpheresAgainstBoxSidePlanes)
{
    // The right plane is x = 4, so a centre at x = 5 is 1 outside: radius 1 touches and is
    // visible, 0.5 is not. The bottom plane is y = -3, so y = -5 is 2 outside and radius 1.5 falls
    // short.
    const SphereCase cases[] = {
        {"exactly r outside the right plane: visible", {5, 0, -50}, 1, true},
        {"beyond r outside the right plane: hidden", {5, 0, -50}, 0.5f, false},
        {"beside the box, nearer than r to the plane through A", {4.5f, 0, -50}, 1, true},
        {"exactly r above the top plane: visible", {0, 5, -50}, 2, true},
        {"beyond r below the bottom plane: hidden", {0, -5, -50}, 1.5f, false},
        {"beyond r left of the left plane: hidden", {-6, 0, -50}, 1.5f, false},
        {"inside", {3, 2, -50}, 0.1f, true},
    };
    CheckSpheres(Box(), cases, std::size(cases));
}

TEST(mmFrustum, BoxesAreHiddenOnlyWhenOnePlaneHasEveryCornerOutside)
{
    struct Case
    {
        const char* name;
        mmAABB box;
        bool visible;
    };
    // Boxes are given as minimum corner, then maximum corner. In the last row, x = 101 is inside
    // the right plane at z = -103 (101 < 103) and z = -98 is inside the far plane, so neither
    // plane rejects the box, although the volume ends at x = 100.
    const Case cases[] = {
        {"inside", {-1, -1, -60, 1, 1, -40}, true},
        {"containing the whole volume", {-500, -500, -500, 500, 500, 500}, true},
        {"straddling the near plane", {-1, -1, -11, 1, 1, -9}, true},
        {"wholly before the near plane", {-1, -1, -9, 1, 1, -1}, false},
        {"wholly beyond the far plane", {-1, -1, -200, 1, 1, -101}, false},
        {"wholly right of the right plane", {60, -1, -55, 70, 1, -45}, false},
        {"wholly above the top plane", {-1, 60, -55, 1, 70, -45}, false},
        // Beyond the corner of the far and right planes: outside the volume, but each plane has
        // corners on its inner side.
        {"outside by the far right corner", {101, -1, -103, 110, 1, -98}, true},
    };
    const mmFrustum f = Perspective();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.IsBoxVisible(c.box), c.visible);
    }
}

TEST(mmFrustum, BoxesInABoxShapedVolumeUseTheAnchors)
{
    // Were the side planes taken through the eye, the right one would be x = 0 and the first box,
    // from x = 3 to 6, would be wrongly hidden.
    const mmFrustum f = Box();
    EXPECT_TRUE(f.IsBoxVisible(mmAABB(3, -1, -60, 6, 1, -40)));   // straddles x = 4
    EXPECT_FALSE(f.IsBoxVisible(mmAABB(4.5f, -1, -60, 6, 1, -40))); // wholly right of x = 4
    EXPECT_TRUE(f.IsBoxVisible(mmAABB(4, -3, -60, 6, 1, -40)));   // touching x = 4 counts inside
    EXPECT_FALSE(f.IsBoxVisible(mmAABB(-1, -9, -60, 1, -3.5f, -40))); // wholly below y = -3
}
