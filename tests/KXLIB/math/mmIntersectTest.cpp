/*
 * Checks where a line meets a triangle and where it meets an axis-aligned box, using tables of
 * worked cases. The triangle query is one-sided, accepts hits at or ahead of the line's origin,
 * and must leave its outputs alone on a miss. The box query treats the line as endless both ways
 * and returns two crossings ordered along its direction. Directions need not be unit length in
 * either query.
 */
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmIntersect.h"
#include "mmTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// The normal is (kT1 - kT0) x (kT2 - kT0), so swapping the last two vertices turns the front face
// to -Z.
const mmPnt3<float> kT0(0, 0, 0), kT1(1, 0, 0), kT2(0, 1, 0); // normal (0, 0, 1)
} // namespace

TEST(mmIntersectLineTriangle, HitsOnlyFromTheSideTheNormalFaces)
{
    struct Case
    {
        const char* name;
        mmPnt3<float> a, b, c;
        mmLine line;
        bool hit;
        mmPnt3<float> point, normal;
    };
    // Lines are an origin and a direction. The slanted one reaches z = 0 at t = 2, giving (2 ·
    // 0.125, 2 · 0.25, 0). The normal is the raw cross product of the edges: (4, 0, 0) x (0, 2, 0)
    // = (0, 0, 8).
    const Case cases[] = {
        {"straight down onto the front", kT0, kT1, kT2, {{0.2f, 0.2f, 1}, {0, 0, -1}}, true, {0.2f, 0.2f, 0}, {0, 0, 1}},
        {"reverse winding is never hit", kT0, kT2, kT1, {{0.2f, 0.2f, 1}, {0, 0, -1}}, false, {}, {}},
        {"from behind the back face", kT0, kT1, kT2, {{0.2f, 0.2f, -1}, {0, 0, 1}}, false, {}, {}},
        {"hit would lie behind the origin", kT0, kT1, kT2, {{0.2f, 0.2f, -1}, {0, 0, -1}}, false, {}, {}},
        {"origin on the plane", kT0, kT1, kT2, {{0.25f, 0.5f, 0}, {0, 0, -1}}, true, {0.25f, 0.5f, 0}, {0, 0, 1}},
        {"far away: no upper limit", kT0, kT1, kT2, {{0.2f, 0.2f, 5000}, {0, 0, -1}}, true, {0.2f, 0.2f, 0}, {0, 0, 1}},
        {"direction need not be unit", kT0, kT1, kT2, {{0.5f, 0.25f, 4}, {0, 0, -2}}, true, {0.5f, 0.25f, 0}, {0, 0, 1}},
        {"slanted", kT0, kT1, kT2, {{0, 0, 2}, {0.125f, 0.25f, -1}}, true, {0.25f, 0.5f, 0}, {0, 0, 1}},
        {"on an edge", kT0, kT1, kT2, {{0.5f, 0, 1}, {0, 0, -1}}, true, {0.5f, 0, 0}, {0, 0, 1}},
        {"beside the hypotenuse", kT0, kT1, kT2, {{0.6f, 0.6f, 1}, {0, 0, -1}}, false, {}, {}},
        {"outside a leg", kT0, kT1, kT2, {{-0.1f, 0.5f, 1}, {0, 0, -1}}, false, {}, {}},
        {"parallel to the plane", kT0, kT1, kT2, {{-1, 0.2f, 1}, {1, 0, 0}}, false, {}, {}},
        {"lying in the plane", kT0, kT1, kT2, {{-1, 0.2f, 0}, {1, 0, 0}}, false, {}, {}},
        {"degenerate triangle", kT0, kT1, {2, 0, 0}, {{0.5f, 0, 1}, {0, 0, -1}}, false, {}, {}},
        {"scaled triangle, unnormalised normal", {0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {{1, 0.5f, 3}, {0, 0, -1}}, true,
         {1, 0.5f, 0}, {0, 0, 8}},
        {"vertical wall facing +Y", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {{0.25f, 10, 0.25f}, {0, -1, 0}}, true,
         {0.25f, 0, 0.25f}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A value that no row expects as a result, so a write to either output on a miss shows up.
        const mmPnt3<float> untouched(-7, -7, -7);
        mmPnt3<float> hit = untouched;
        mmPnt3<float> normal = untouched;
        ASSERT_EQ(mmIntersectLineTriangle(hit, c.a, c.b, c.c, c.line, &normal), c.hit);
        if (c.hit)
        {
            ExpectPointNear(hit, c.point, 1e-6f);
            ExpectPointEq(normal, c.normal);
        }
        else
        {
            ExpectPointEq(hit, untouched);
            ExpectPointEq(normal, untouched);
        }
    }
}

TEST(mmIntersectLineTriangle, NormalMayBeOmitted)
{
    mmPnt3<float> hit;
    // The normal is an optional output: passing null must still give the hit point.
    ASSERT_TRUE(mmIntersectLineTriangle(hit, kT0, kT1, kT2, {{0.2f, 0.2f, 1}, {0, 0, -1}}, nullptr));
    ExpectPointEq(hit, mmPnt3<float>(0.2f, 0.2f, 0));
}

TEST(mmIntersectLineBox, FindsBothCrossingsOrderedAlongTheLine)
{
    const mmAABB box(-1, -1, -1, 1, 1, 1);
    struct Case
    {
        const char* name;
        mmLine line;
        bool hit;
        mmPnt3<float> nearHit, farHit;
    };
    // Crossings are ordered by t, not by face. From (0, 2, 0) along (1, -2, 0.5) the top is met at
    // t = 0.5 and the side x = 1 at t = 1. The corner case meets the box at t = 1 alone, so both
    // outputs are that one point. A zero direction counts as a miss even from inside the box.
    const Case cases[] = {
        {"starting inside: one hit behind the origin", {{0, 0, 0}, {1, 0, 0}}, true, {-1, 0, 0}, {1, 0, 0}},
        {"starting inside, going the other way", {{0, 0, 0}, {-1, 0, 0}}, true, {1, 0, 0}, {-1, 0, 0}},
        {"entering from outside", {{-5, 0.5f, 0.5f}, {1, 0, 0}}, true, {-1, 0.5f, 0.5f}, {1, 0.5f, 0.5f}},
        {"box wholly behind the origin", {{5, 0, 0}, {1, 0, 0}}, true, {-1, 0, 0}, {1, 0, 0}},
        {"ordered on Y when X does not move", {{0.5f, 5, 0.5f}, {0, -2, 0}}, true, {0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}},
        {"through a side face and the top", {{-2, 0, -0.5f}, {2, 1, 0}}, true, {-1, 0.5f, -0.5f}, {0, 1, -0.5f}},
        {"top found after the side it precedes", {{0, 2, 0}, {1, -2, 0.5f}}, true, {0.5f, 1, 0.25f}, {1, 0, 0.5f}},
        // The entry edge lies on two faces: the second face must not be taken for the exit.
        {"entering through an edge", {{-2, 2, -2}, {0.5f, -0.5f, 1}}, true, {-1, 1, 0}, {-0.5f, 0.5f, 1}},
        {"leaving through an edge", {{0.5f, -0.5f, 3}, {-0.5f, 0.5f, -1}}, true, {-0.5f, 0.5f, 1}, {-1, 1, 0}},
        {"grazing a corner", {{-2, -2, 0}, {1, 1, 1}}, true, {-1, -1, 1}, {-1, -1, 1}},
        {"missing the box", {{-5, 2, 0}, {1, 0, 0}}, false, {}, {}},
        {"no direction", {{0, 0, 0}, {0, 0, 0}}, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmPnt3<float> nearHit, farHit;
        ASSERT_EQ(mmIntersectLineBox(nearHit, farHit, box, c.line), c.hit);
        // The outputs are compared on a hit only; what they hold after a miss is not pinned down
        // here.
        if (c.hit)
        {
            ExpectPointNear(nearHit, c.nearHit, 1e-6f);
            ExpectPointNear(farHit, c.farHit, 1e-6f);
        }
    }
}
