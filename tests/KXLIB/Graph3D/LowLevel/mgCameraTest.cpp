/*
 * Tests the camera's geometry and its versioned stream format. Most cases start from one camera
 * whose numbers are easy to work out by hand, then compare directions, projected points, pick rays
 * and frustum checks with them. Project answers in fractions of the picture, with y growing
 * downwards, while GetPickRay takes pixels that include the viewport's offset. Streams are
 * shortened and relabelled to show what an older version and a damaged file do to a camera.
 */
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
mgCamera LookingNorth()
{
    // The target is 1000 away along +y with z up. The horizontal field of view is 90 degrees, so
    // at the target the picture reaches 1000 to each side and, at 4:3, 750 up and down. The
    // expected values below rest on these numbers.
    mgCamera camera;
    camera.SetName(kxString("Main"));
    camera.position = mmPnt3<float>(100, -1000, 50);
    camera.target = mmPnt3<float>(100, 0, 50);
    camera.up = mmPnt3<float>(0, 0, 1);
    camera.SetProjection(std::numbers::pi_v<float> / 2, 4.0f / 3.0f, 10.0f, 10000.0f);
    return camera;
}

void ExpectNear(const mmPnt3<float>& a, const mmPnt3<float>& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

TEST(mgViewport, SetTruncatesToWholePixels)
{
    mgViewport v;
    EXPECT_EQ(v.Width, 0u);
    // Fractions are dropped, not rounded: 640.99 gives 640. The depth range stays a float.
    v.Set(10.9f, 3.2f, 640.99f, 480.0f, 0.25f, 1.0f);
    EXPECT_EQ(v.X, 10u);
    EXPECT_EQ(v.Y, 3u);
    EXPECT_EQ(v.Width, 640u);
    EXPECT_EQ(v.Height, 480u);
    EXPECT_EQ(v.MinZ, 0.25f);
}

TEST(mgCamera, DirectionsAndFieldsOfView)
{
    mgCamera camera = LookingNorth();
    ExpectNear(camera.GetViewDirection(), mmPnt3<float>(0, 1, 0));
    ExpectNear(camera.GetSideVector(), mmPnt3<float>(-1, 0, 0)); // the camera's left
    // The stored field of view is the horizontal one. The vertical follows from tan(45 degrees) /
    // (4/3) = 0.75, about 73.7 degrees in all.
    EXPECT_NEAR(camera.GetVerticalFov(), 2 * std::atan(0.75f), 1e-6f);
    camera.aspect = 1.0f;
    EXPECT_FLOAT_EQ(camera.GetVerticalFov(), camera.fov);
}

TEST(mgCamera, ProjectAndPickAgree)
{
    mgCamera camera = LookingNorth();
    mgViewport viewport;
    viewport.Set(20, 10, 800, 600, 0, 1);
    mmPnt3<float> screen;
    camera.Project(camera.target, screen);
    EXPECT_NEAR(screen.x, 0.5f, 1e-5f);
    EXPECT_NEAR(screen.y, 0.5f, 1e-5f);

    mmLine ray;
    camera.GetPickRay(ray, mmPnt3<float>(420, 310, 0), viewport); // the viewport's centre
    ExpectNear(ray.origin, camera.position);
    ExpectNear(ray.direction, camera.GetViewDirection());

    // A point up and to the right projects up and right, and the ray through that pixel finds it.
    const mmPnt3<float> world(300, 0, 200);
    camera.Project(world, screen);
    EXPECT_GT(screen.x, 0.5f);
    EXPECT_LT(screen.y, 0.5f);
    // Fractions become pixels by size and offset: 20 + 0.6 * 800 = 500 and 10 + 0.4 * 600 = 250.
    camera.GetPickRay(ray, mmPnt3<float>(20 + screen.x * 800, 10 + screen.y * 600, 0), viewport);
    ExpectNear(ray.direction, mmNormalize(world - camera.position), 1e-4f);

    // A roll turns the picture: a quarter turn moves the point right of centre above or below it.
    camera.roll = std::numbers::pi_v<float> / 2;
    camera.Project(mmPnt3<float>(300, 0, 50), screen);
    EXPECT_NEAR(screen.x, 0.5f, 1e-4f);
    // Only the move off the centre line is checked, which leaves the sense of the roll open.
    EXPECT_NE(screen.y, 0.5f);
}

TEST(mgCamera, OrthographicProjectionSpansTheScale)
{
    mgCamera camera = LookingNorth();
    camera.orthographic = true;
    camera.orthoScale = 200.0f; // 200 high, 266.7 wide
    mmPnt3<float> screen;
    // The point is half the width (133.3) to the right and half the height (100) up, so it lands
    // exactly on the top right corner.
    camera.Project(mmPnt3<float>(100 + 4.0f / 3.0f * 100, 0, 150), screen);
    EXPECT_NEAR(screen.x, 1.0f, 1e-5f);
    EXPECT_NEAR(screen.y, 0.0f, 1e-5f);
    camera.Project(mmPnt3<float>(100, 5000, 50), screen); // distance changes no position
    EXPECT_NEAR(screen.x, 0.5f, 1e-5f);

    mmFrustum frustum;
    camera.GetFrustum(frustum);
    EXPECT_FLOAT_EQ(frustum.halfHeight, 200.0f);
    EXPECT_TRUE(frustum.IsSphereVisible(mmPnt3<float>(100, 0, 50), 1.0f));
    // This sphere is 450 above the axis, well past the half height of 200.
    EXPECT_FALSE(frustum.IsSphereVisible(mmPnt3<float>(100, 0, 500), 1.0f));
}

TEST(mgCamera, PerspectiveFrustumHoldsWhatTheCameraSees)
{
    const mgCamera camera = LookingNorth();
    mmFrustum frustum;
    camera.GetFrustum(frustum);
    EXPECT_TRUE(frustum.IsSphereVisible(mmPnt3<float>(100, 0, 50), 1.0f));
    // This sphere is 800 to the side where the edge is at 1000; the next, at 1100, is outside by
    // more than its radius.
    EXPECT_TRUE(frustum.IsSphereVisible(mmPnt3<float>(900, 0, 50), 1.0f));    // within 45 degrees
    EXPECT_FALSE(frustum.IsSphereVisible(mmPnt3<float>(1200, 0, 50), 1.0f));  // beyond
    // 650 above the axis is within the 750 seen at this distance, and the 800 of the next sphere
    // is not.
    EXPECT_TRUE(frustum.IsSphereVisible(mmPnt3<float>(100, 0, 700), 1.0f));   // vertical half angle 36.9
    EXPECT_FALSE(frustum.IsSphereVisible(mmPnt3<float>(100, 0, 850), 1.0f));
    EXPECT_FALSE(frustum.IsSphereVisible(mmPnt3<float>(100, -1200, 50), 1.0f)); // behind
}

TEST(mgCamera, StreamsKeepWhatTheirVersionLacks)
{
    mgCamera written = LookingNorth();
    written.roll = 0.5f;
    written.orthographic = true;
    written.orthoScale = 42.0f;
    // The matrices are brought up to date because the view is compared with that of the camera
    // read back.
    written.UpdateMatrices();
    kxStreamBin stream;
    stream.SetDirection(2);
    ASSERT_TRUE(written.Serialize(stream));
    const uint32_t full = stream.GetSize();

    // The same camera read back.
    {
        mgCamera read;
        // The stream has to be rewound after writing, before it can be read from the start.
        stream.Seek(0, 0);
        stream.SetDirection(1);
        ASSERT_TRUE(read.Serialize(stream));
        EXPECT_STREQ(read.GetName().GetText(), "Main");
        EXPECT_EQ(read.roll, 0.5f);
        EXPECT_TRUE(read.orthographic);
        EXPECT_EQ(read.orthoScale, 42.0f);
        EXPECT_EQ(read.farDist, 10000.0f);
        EXPECT_FALSE(read.view != written.view);
    }
    // Version 100 ends after the lens: a camera read from it keeps its own roll and projection kind.
    kxStreamBin old;
    // The nine bytes left off are the roll (4), the orthographic flag (1) and its scale (4).
    old.CopyFrom(stream.GetBuffer(), full, full - 4 - 5); // no roll, no orthographic fields
    uint32_t version = 100;
    // The version is the first field. Left unchanged, the stream would count as cut short and be
    // refused, as in the loop below.
    std::memcpy(const_cast<uint8_t*>(old.GetBuffer()), &version, 4);
    mgCamera kept;
    // Neither value matches the written 0.5 and 42, so a field read by mistake would show.
    kept.roll = 1.25f;
    kept.orthoScale = 7.0f;
    old.SetDirection(1);
    ASSERT_TRUE(kept.Serialize(old));
    EXPECT_EQ(kept.roll, 1.25f);
    EXPECT_FALSE(kept.orthographic);
    EXPECT_EQ(kept.orthoScale, 7.0f);
    // The written near distance proves that the part the old version does have was read.
    EXPECT_EQ(kept.nearDist, 10.0f);

    // Cut short, or with a name longer than the stream: nothing changes.
    for (uint32_t size : {2u, 30u, full - 1})
    {
        // Size 2 ends inside the version number and full - 1 lacks just the last byte. Both must
        // fail without a trace, so a camera is read whole or not at all, unlike a light, which
        // keeps the fields that arrived.
        SCOPED_TRACE(size);
        kxStreamBin cut;
        cut.CopyFrom(stream.GetBuffer(), full, size);
        cut.SetDirection(1);
        mgCamera untouched;
        EXPECT_FALSE(untouched.Serialize(cut));
        EXPECT_EQ(untouched.GetName().GetLength(), 0);
        // The default far distance; the stream holds 10000.
        EXPECT_EQ(untouched.farDist, 1000.0f);
    }
}
