// The camera base (configuration, glide, horizontal moves, save block) and the free and development
// cameras.
#include "VIEW/View3D/v3CamFree.h"
#include "VIEW/View3D/v3CamPlayDev.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/VIEW/View3D/v3TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Checks the base camera through settings, moves, updates and save blocks, then what the free and
// development cameras change about them. Moves act on the destination camera, and Update brings
// the displayed one after it, so many tests read both. Written turns a camera into the bytes of
// its save block, which tests measure, damage or read into a second camera.
std::vector<uint8_t> Written(v3Camera& camera)
{
    return v3Write([&](kxStreamBin& out) { EXPECT_TRUE(camera.Serialize(out, 2)); });
}
} // namespace

TEST(v3Camera, ConstructionViewAndConfiguration)
{
    v3Camera camera;
    EXPECT_FLOAT_EQ(camera.GetCamera()->position.x, 2300.0f);
    EXPECT_FLOAT_EQ(camera.GetCamera()->position.z, 750.0f);
    EXPECT_FLOAT_EQ(camera.GetDestinationCamera()->target.x, 2962.5f);
    EXPECT_FLOAT_EQ(camera.GetCamera()->aspect, 1.3333f);
    // Set up before the load, as the missing variable is reported while the file is being read.
    kxErrorCapture capture({kxERR_FAILED});
    // "Near" is missing: its default, reported by the file as an unknown variable.
    camera.LoadConfig(*v3Config("[CAMERA]\nFov=40\nFar=30000\nInertia=4\nKeepView=1\n"));
    // The file gives degrees and the camera holds radians: 40 x pi / 180 is about 0.6981.
    EXPECT_NEAR(camera.GetCamera()->fov, 0.6981f, 1e-4f);
    EXPECT_FLOAT_EQ(camera.GetCamera()->farDist, 30000.0f);
    EXPECT_FLOAT_EQ(camera.GetCamera()->nearDist, 100.0f);
    EXPECT_FLOAT_EQ(camera.Inertia, 4.0f);
    EXPECT_EQ(camera.KeepView, 1);
    EXPECT_FLOAT_EQ(camera.AltitudeFactor, 25.0f);
    bool nearReported = false;
    for (const std::string& text : capture.Texts(kxERR_FAILED))
        nearReported |= text.find("Unknown variable [CAMERA] Near") != std::string::npos;
    EXPECT_TRUE(nearReported);
}

TEST(v3Camera, BadSettingsKeepTheirDefaultsAndNeverReachTheEngineCamera)
{
    const struct
    {
        const char* text;
        float fov, nearDist, inertia, altitudeMin, altitudeMax;
    } cases[] = {
        {"[CAMERA]\nFov=nan\n", 0.6981f, 100.0f, 10.0f, 10.0f, 5000.0f},
        {"[CAMERA]\nFov=inf\nInertia=-3\n", 0.6981f, 100.0f, 10.0f, 10.0f, 5000.0f},
        {"[CAMERA]\nNear=0\n", 0.6981f, 100.0f, 10.0f, 10.0f, 5000.0f},
        {"[CAMERA]\nNear=500\nFar=200\n", 0.6981f, 100.0f, 10.0f, 10.0f, 5000.0f},
        {"[CAMERA]\nFov=180\n", 0.6981f, 100.0f, 10.0f, 10.0f, 5000.0f},
        {"[CAMERA]\nAltitudeMin=0\nAltitudeMax=0\n", 0.6981f, 100.0f, 10.0f, 10.0f, 5000.0f},
        {"[CAMERA]\nAltitudeMin=9000\nAltitudeMax=100\nInertia=1e39\n", 0.6981f, 100.0f, 10.0f, 10.0f, 5000.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        kxErrorCapture capture({kxERR_FAILED});
        v3CamPlayDev camera;
        camera.LoadConfig(*v3Config(c.text));
        EXPECT_NEAR(camera.GetCamera()->fov, c.fov, 1e-4f);
        EXPECT_FLOAT_EQ(camera.GetCamera()->nearDist, c.nearDist);
        EXPECT_FLOAT_EQ(camera.Inertia, c.inertia);
        EXPECT_FLOAT_EQ(camera.AltitudeMin, c.altitudeMin);
        EXPECT_FLOAT_EQ(camera.AltitudeMax, c.altitudeMax);
        // Keeps zooming and turning so that a bad setting which slipped through would spread into
        // the view before the finite check.
        for (int i = 0; i < 10; ++i)
        {
            camera.Zoom(500.0f);
            camera.RotateV(300.0f);
            camera.Update(v3Frame(0.1f));
        }
        camera.GetCamera()->UpdateMatrices();
        EXPECT_TRUE(camera.IsFinite());
        EXPECT_FALSE(capture.Texts(kxERR_FAILED).empty()) << "reported";
    }
}

TEST(v3Camera, TheDisplayGlidesTowardTheDestination)
{
    v3Camera camera;
    camera.Inertia = 10.0f;
    const mmPnt3<float> eye = camera.GetCamera()->position;
    // Moves the destination by 1000 and leaves the display where it was, which opens the gap to be
    // closed.
    camera.MoveForward(1000.0f);
    const float gap = (camera.GetDestinationCamera()->position - eye).Length();
    ASSERT_NEAR(gap, 1000.0f, 0.01f);
    // The share closed in one update is 1 - exp(-Inertia x dt); with 10 x 0.1 = 1 that is 1 -
    // 0.368 = 0.632.
    camera.Update(v3Frame(0.1f));
    EXPECT_NEAR((camera.GetCamera()->position - eye).Length() / gap, 0.632f, 0.001f);
    // A glide factor that is not a number would otherwise pass into the eye and stay there in
    // later frames.
    camera.Inertia = std::nanf("");
    camera.Update(v3Frame(0.1f));
    EXPECT_TRUE(camera.IsFinite()) << "a glide that is not a number lands on the destination";
}

TEST(v3Camera, HorizontalMovesStayHorizontalLookingStraightDown)
{
    v3Camera camera;
    camera.SetView({1000.0f, 1000.0f, 3000.0f}, {1000.0f, 1000.0f, 0.0f});
    // The line of sight has no horizontal part here, so the sideways direction has to come from
    // the up vector. A step of 100 takes x from 1000 to 900 and leaves both heights alone.
    camera.GetDestinationCamera()->up = {0.0f, 1.0f, 0.0f}; // looking down, up toward +y
    camera.MoveSide(100.0f);
    EXPECT_NEAR(camera.GetPosition().x, 900.0f, 0.01f) << "left of +y is -x";
    EXPECT_FLOAT_EQ(camera.GetPosition().z, 3000.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().z, 0.0f);
}

TEST(v3Camera, SaveBlocksOfEveryVersion)
{
    v3Camera saved;
    saved.SetView({10.0f, 20.0f, 30.0f}, {40.0f, 50.0f, 60.0f});
    const std::vector<uint8_t> block = Written(saved);
    // A 4-byte BEGIN tag, 1 version byte, two points of three 4-byte floats and a 4-byte END tag:
    // 33 bytes.
    EXPECT_EQ(block.size(), 4u + 1u + 24u + 4u);
    kxStreamBin stream;
    v3Read(stream, block);
    v3Camera loaded;
    // Separates destination and display first, so loading has to overwrite both to pass.
    loaded.MoveForward(500.0f);
    ASSERT_TRUE(loaded.Serialize(stream, 2));
    EXPECT_FLOAT_EQ(loaded.GetCamera()->position.y, 20.0f);
    EXPECT_FLOAT_EQ(loaded.GetDestinationCamera()->position.y, 20.0f) << "no glide after loading";
    EXPECT_FLOAT_EQ(loaded.GetDestinationCamera()->target.z, 60.0f);

    // Versions 0 and 1: two whole engine cameras, of which only eye and target are taken.
    mgCamera displayed, destination;
    displayed.position = {1.0f, 2.0f, 3.0f};
    displayed.fov = 2.5f;
    destination.target = {7.0f, 8.0f, 9.0f};
    // Writes the old layout by hand, since saving now produces the shorter one. The assertion
    // inside works because the lambda returns nothing, as fatal assertions require.
    const std::vector<uint8_t> oldBlock = v3Write([&](kxStreamBin& out) {
        uint32_t begin = 0xFFFFAAAA, end = 0xBBBBCCCC;
        uint8_t version = 1;
        ASSERT_TRUE(out.Move(begin) && out.Move(version) && displayed.Serialize(out) && destination.Serialize(out) &&
                    out.Move(end));
    });
    kxStreamBin old;
    v3Read(old, oldBlock);
    v3Camera older;
    // The 2 passed in is not the version of this block; the version byte 1 stored in it selects
    // the old layout.
    ASSERT_TRUE(older.Serialize(old, 2));
    EXPECT_FLOAT_EQ(older.GetCamera()->position.z, 3.0f);
    // The stored field of view of 2.5 is read past and dropped; the camera keeps its own 60
    // degrees, about 1.0472 radians.
    EXPECT_NEAR(older.GetCamera()->fov, 1.0471976f, 1e-6f) << "the projection stays";
    EXPECT_FLOAT_EQ(older.GetDestinationCamera()->target.y, 8.0f);

    // A damaged BEGIN tag is reported, and reading goes on.
    std::vector<uint8_t> bad = block;
    // Flips all bits of the first byte, so the tag is wrong whatever its value was. The rest of
    // the block is intact, and reading can still succeed.
    bad[0] ^= 0xFF;
    kxStreamBin damaged;
    v3Read(damaged, bad);
    kxErrorCapture capture({kxERR_FAILED});
    v3Camera reread;
    EXPECT_TRUE(reread.Serialize(damaged, 2));
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "File Error : Invalid BEGIN Tag"));
}

TEST(v3CamFree, LookingTooSteeplyDownRisesBackToTheLimit)
{
    v3CamFree camera;
    camera.SetView({0.0f, 0.0f, 1000.0f}, {1.0f, 0.0f, 0.0f}); // almost straight down
    // The view starts at about 89.9 degrees down. The loop covers 100 s of frames, enough for the
    // slow rise to settle.
    for (int i = 0; i < 2000; ++i)
        camera.Update(v3Frame(0.05f));
    const mmPnt3<float> d = camera.GetTarget() - camera.GetPosition();
    // The z difference is negated, so looking down gives a positive pitch. The two limits below
    // demand that the camera comes back under the maximum but stops within 5 degrees of it.
    const float pitch = std::atan2(-d.z, std::sqrt(d.x * d.x + d.y * d.y)) * 180.0f / 3.14159265f;
    EXPECT_LE(pitch, v3CamFree::MAX_PITCH_DEG + 0.01f);
    EXPECT_GT(pitch, v3CamFree::MAX_PITCH_DEG - 5.0f);
}

TEST(v3CamFree, FliesWhereItLooksAndSavesNoView)
{
    v3CamFree camera;
    camera.SetView({0.0f, 0.0f, 1000.0f}, {100.0f, 0.0f, 900.0f});
    // The direction is (100, 0, -100), of length 141.42, so this step ends exactly on the target
    // at (100, 0, 900). A flattened move would have kept z at 1000.
    camera.MoveForward(141.42136f);
    EXPECT_NEAR(camera.GetPosition().x, 100.0f, 0.01f);
    EXPECT_NEAR(camera.GetPosition().z, 900.0f, 0.01f) << "not flattened";
    camera.locked = 1;
    camera.MoveForward(1000.0f);
    EXPECT_TRUE(camera.RotateH(10.0f)) << "locked: the flag";
    EXPECT_NEAR(camera.GetPosition().x, 100.0f, 0.01f);

    const std::vector<uint8_t> block = Written(camera);
    // 4 + 1 + 4 bytes with no points between them, so the camera that loads this block keeps its
    // own starting view.
    EXPECT_EQ(block.size(), 9u) << "BEGIN, version, END";
    kxStreamBin stream;
    v3Read(stream, block);
    v3CamFree other;
    ASSERT_TRUE(other.Serialize(stream, 2));
    EXPECT_FLOAT_EQ(other.GetPosition().x, 2300.0f);
}

TEST(v3CamPlayDev, ZoomStopsAtTheNearPlaneAndTheAltitudeBand)
{
    v3CamPlayDev camera;
    camera.AltitudeMin = 10.0f;
    camera.AltitudeMax = 5000.0f;
    camera.SetView({0.0f, 0.0f, 1000.0f}, {0.0f, 1000.0f, 0.0f});
    const float before = (camera.GetTarget() - camera.GetPosition()).Length();
    // The distance is about 1414.2, and a zoom by all of it would put the eye on the target,
    // leaving no direction to look in.
    camera.Zoom(before); // would reach the target: shortened
    EXPECT_GT((camera.GetTarget() - camera.GetPosition()).Length(), 0.0f);
    EXPECT_TRUE(camera.IsFinite());
    camera.SetView({0.0f, 0.0f, 4000.0f}, {0.0f, 1000.0f, 0.0f});
    // Zooming out by 5000 along this line would raise the eye by about 4851, to 8851; the altitude
    // band stops it at 5000.
    camera.Zoom(-5000.0f);
    EXPECT_FLOAT_EQ(camera.GetPosition().z, 5000.0f);
    // A quarter turn about the target keeps the distance.
    camera.SetView({0.0f, -1000.0f, 1000.0f}, {0.0f, 0.0f, 0.0f});
    // The amount is 1000 x pi / 2. Seen from above, the eye goes from (0, -1000) around the origin
    // to (1000, 0).
    camera.RotateH(-1570.79633f); // a negative amount turns counter-clockwise seen from above
    EXPECT_NEAR(camera.GetPosition().x, 1000.0f, 0.1f);
    EXPECT_NEAR(camera.GetPosition().y, 0.0f, 0.1f);
}

TEST(v3CamPlayDev, LookingStraightDownGetsATargetAhead)
{
    v3CamPlayDev camera;
    camera.SetView({500.0f, 500.0f, 1200.0f}, {500.0f, 500.0f, -100.0f});
    // Straight down gives no heading, so the up vector supplies one for the new target. The update
    // puts that target on the plane, 1200 units away horizontally, the same figure as the eye's
    // height.
    camera.GetDestinationCamera()->up = {0.0f, 1.0f, 0.0f};
    camera.Update(v3Frame(0.1f));
    const mmPnt3<float> t = camera.GetTarget();
    EXPECT_FLOAT_EQ(t.z, v3CamPlayDev::TARGET_PLANE_Z);
    EXPECT_NEAR(std::sqrt((t.x - 500.0f) * (t.x - 500.0f) + (t.y - 500.0f) * (t.y - 500.0f)), 1200.0f, 0.5f);
    // An entity that does not exist changes nothing.
    camera.GoToEntity(123456);
    EXPECT_FLOAT_EQ(camera.GetPosition().z, 1200.0f);
}
