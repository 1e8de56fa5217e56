// The play camera over a small grid: the altitude band, the tilt, roofs and steps, the level's edge,
// the shake and the placing operations.
#include "VIEW/View3D/v3CamPlay.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/VIEW/View3D/v3TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float DEG = 3.14159265f / 180.0f;

class v3CamPlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid = v3Grid(100, 100); // height 0 everywhere, as on the demo level
        camera.LoadConfig(*v3Config(v3PlayConfigText()));
        camera.SetGrid(grid.get());
        camera.Inertia = 1000.0f;
    }

    // The camera at the height above ground h, looking north at its tilt, over (x, y).
    void Hover(float x, float y, float h)
    {
        camera.SetHeightAboveGround(h);
        camera.SetView({x, y, h}, {x, y + 10.0f, 0.0f});
        camera.OnActivated();
        camera.SnapToDestination();
    }

    float Tilt() const
    {
        const mmPnt3<float> d = camera.GetTarget() - camera.GetPosition();
        return std::atan2(std::sqrt(d.x * d.x + d.y * d.y), -d.z) / DEG;
    }

    std::unique_ptr<sbCellManager> grid;
    v3CamPlay camera;
};
} // namespace

TEST_F(v3CamPlayTest, TheTiltFollowsTheHeight)
{
    const struct
    {
        float height;
        float degrees;
    } cases[] = {{500.0f, 25.0f}, {5000.0f, 45.0f}, {100.0f, 25.0f}, {2750.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        camera.SetHeightAboveGround(c.height);
        const float angle = camera.GetDirectionAngle(0.0f) / DEG;
        if (c.degrees > 0.0f)
            EXPECT_NEAR(angle, c.degrees, 0.01f);
        else
            EXPECT_GT(angle, 35.0f) << "rising fastest near the ground";
    }
    // Without FOLLOWGROUND the eye's height above GROUND_HEIGHT decides, not the remembered height.
    camera.FOLLOWGROUND = 0;
    camera.GROUND_HEIGHT = 1000.0f;
    camera.SetHeightAboveGround(5000.0f);
    EXPECT_NEAR(camera.GetDirectionAngle(1500.0f) / DEG, 25.0f, 0.01f);
    EXPECT_NEAR(camera.GetDirectionAngle(6000.0f) / DEG, 45.0f, 0.01f);
    EXPECT_FLOAT_EQ(camera.GetRotationDuration(1.5707964f), 1.5707964f / 0.001f);
}

TEST_F(v3CamPlayTest, ZoomStaysInTheAltitudeBand)
{
    Hover(5000.0f, 2000.0f, 500.0f);
    ASSERT_FLOAT_EQ(camera.GetHeightAboveGround(), 500.0f);
    const mmPnt3<float> eye = camera.GetPosition();
    camera.Zoom(300.0f); // in, at AltitudeMin
    EXPECT_FLOAT_EQ(camera.GetPosition().z, eye.z);
    camera.Zoom(-600.0f); // out
    EXPECT_GT(camera.GetPosition().z, eye.z);
    EXPECT_NEAR(Tilt(), camera.GetDirectionAngle(0.0f) / DEG, 0.5f) << "the view tilts with the height";
    Hover(5000.0f, 2000.0f, 5000.0f);
    const float top = camera.GetPosition().z;
    camera.Zoom(-300.0f); // out, at AltitudeMax
    EXPECT_FLOAT_EQ(camera.GetPosition().z, top);
}

// Zooming out by the level's northern edge while looking north: the higher view would aim past the
// edge, so the zoom is refused and the camera keeps its eye, its look-at point and its height.
TEST_F(v3CamPlayTest, ARefusedZoomLeavesTheCameraAsItWas)
{
    Hover(5000.0f, 9500.0f, 1500.0f);
    const mmPnt3<float> eye = camera.GetPosition(), target = camera.GetTarget();
    camera.Zoom(-3000.0f);
    camera.SnapToDestination();
    ASSERT_FLOAT_EQ(camera.GetPosition().z, eye.z) << "the zoom is refused";
    EXPECT_FLOAT_EQ(camera.GetPosition().y, eye.y);
    EXPECT_FLOAT_EQ(camera.GetTarget().y, target.y);
    EXPECT_FLOAT_EQ(camera.GetHeightAboveGround(), 1500.0f);
    // A later move starts from the height the camera has.
    camera.MoveForward(-1000.0f);
    camera.SnapToDestination();
    EXPECT_FLOAT_EQ(camera.GetPosition().z, eye.z);
    EXPECT_FLOAT_EQ(camera.GetHeightAboveGround(), 1500.0f);
}

TEST_F(v3CamPlayTest, MovesOverGroundAtHeightZeroAndRefusedPastTheEdge)
{
    Hover(5000.0f, 2000.0f, 1500.0f);
    camera.MoveForward(1000.0f);
    EXPECT_NEAR(camera.GetPosition().y, 3000.0f, 1.0f) << "cells of height 0 lie inside the level";
    camera.MoveSide(1000.0f);
    EXPECT_NEAR(camera.GetPosition().x, 4000.0f, 1.0f);
    EXPECT_TRUE(camera.RotateH(500.0f));
    // Toward the edge: the eye over cell 0 stays; beyond the grid the move is refused.
    Hover(150.0f, 5000.0f, 1500.0f);
    const mmPnt3<float> eye = camera.GetPosition();
    camera.MoveSide(1000.0f); // west, off the grid
    EXPECT_FLOAT_EQ(camera.GetPosition().x, eye.x);
    EXPECT_TRUE(camera.IsFinite());
}

TEST_F(v3CamPlayTest, RoofsWithinTheJumpLiftTheCameraHigherStepsRefuse)
{
    const struct
    {
        float roof;
        bool taken;
    } cases[] = {{900.0f, true}, {1400.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.roof);
        for (int32_t y = 30; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x)
                grid->GetCell(x, y)->height = c.roof;
        Hover(5000.0f, 2950.0f, 500.0f); // just south of the block, 5 m up
        const mmPnt3<float> eye = camera.GetPosition();
        camera.MoveForward(100.0f);
        if (c.taken)
        {
            EXPECT_GT(camera.GetPosition().y, eye.y);
            EXPECT_GE(camera.GetPosition().z, c.roof + camera.AltitudeMin) << "lifted over the roof";
            EXPECT_FLOAT_EQ(camera.GetHeightAboveGround(), 500.0f + c.roof) << "raised by the step";
        }
        else
        {
            EXPECT_FLOAT_EQ(camera.GetPosition().y, eye.y);
            EXPECT_FLOAT_EQ(camera.GetPosition().z, eye.z);
            EXPECT_FLOAT_EQ(camera.GetHeightAboveGround(), 500.0f) << "a refused move changes nothing";
        }
        for (int32_t y = 30; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x)
                grid->GetCell(x, y)->height = 0.0f;
    }
}

TEST_F(v3CamPlayTest, AnExplosionShakesAndDiesOut)
{
    const struct
    {
        bool horizontal, vertical;
    } cases[] = {{true, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vertical);
        Hover(5000.0f, 2000.0f, 1500.0f);
        camera.ExplodeHorizontal = c.horizontal;
        camera.ExplodeVertical = c.vertical;
        camera.Update(v3Frame(0.0f, 10.0f));
        ASSERT_TRUE(camera.StartShake(camera.GetCamera()->position + mmPnt3<float>(3000.0f, 4000.0f, 0.0f)));
        EXPECT_FLOAT_EQ(camera.GetShakeAmplitude(), 20.0f);
        camera.Inertia = 0.0f; // the offsets stay on the display
        const mmPnt3<float> eye = camera.GetCamera()->position;
        const mmPnt3<float> side = mmNormalize(mmPnt3<float>(1.0f, 0.0f, 0.0f)); // looking north: left is -x
        float largest = 0.0f;
        for (int i = 1; i <= 20; ++i)
        {
            const mmPnt3<float> before = camera.GetCamera()->position;
            camera.Update(v3Frame(0.01f, 10.0f + 0.01f * i));
            const mmPnt3<float> step = camera.GetCamera()->position - before;
            largest = std::fmax(largest, step.Length());
            if (c.vertical)
                EXPECT_NEAR(mmPnt3<float>::Dot(step, side), 0.0f, 1e-3f) << "vertical only";
            else
                EXPECT_NEAR(step.z, 0.0f, 1e-3f);
        }
        EXPECT_GT(largest, 1.0f);
        EXPECT_LT(largest, 20.0f * 1.3f + 0.01f);
        camera.Update(v3Frame(0.01f, 11.6f));
        EXPECT_FALSE(camera.IsShaking()) << "over after 1.5 s";
        const mmPnt3<float> still = camera.GetCamera()->position;
        camera.Update(v3Frame(0.01f, 11.7f));
        EXPECT_FLOAT_EQ(camera.GetCamera()->position.x, still.x);
        (void)eye;
        camera.Inertia = 1000.0f;
    }
    EXPECT_FALSE(camera.StartShake(camera.GetCamera()->position)) << "no distance, no shake";
    v3CamPlay::s_OnExplosion(424242, &camera); // no such entity
    EXPECT_FALSE(camera.IsShaking());
}

TEST_F(v3CamPlayTest, PlacingOperationsLookAtTheirPoint)
{
    Hover(5000.0f, 2000.0f, 1500.0f);
    camera.MoveToPoint(3000.0f, 6000.0f);
    EXPECT_NEAR(camera.GetTarget().x, 3000.0f, 2.0f);
    EXPECT_NEAR(camera.GetTarget().y, 6000.0f, 2.0f);
    EXPECT_NEAR(camera.GetPosition().z, 1500.0f, 2.0f);
    camera.MoveToPointOriented(5000.0f, 5000.0f, 2000.0f, 3.14159265f); // heading pi: looking toward +y
    // The aim is taken again at the height the new eye gives: near the point, not on it.
    EXPECT_NEAR(camera.GetTarget().x, 5000.0f, 2.0f);
    EXPECT_NEAR(camera.GetTarget().y, 5000.0f, 50.0f);
    EXPECT_LT(camera.GetPosition().y, 4000.0f);
    const mmPnt3<float> eye = camera.GetPosition();
    camera.MoveToPoint(-500.0f, 100.0f); // off the level
    EXPECT_FLOAT_EQ(camera.GetPosition().x, eye.x);
    EXPECT_FALSE(camera.MoveToEntity(999)) << "no such entity";
}

TEST_F(v3CamPlayTest, BadSettingsAreRefused)
{
    kxErrorCapture capture({kxERR_FAILED});
    const char* texts[] = {"[PLAY]\nDirectionFactor=1\n", "[PLAY]\nDirectionFactor=-2\n",
                           "[PLAY]\nDirectionMaxAlt=90\n", "[PLAY]\nExplodeDuration=0\n"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        v3CamPlay fresh;
        fresh.LoadConfig(*v3Config(text));
        EXPECT_FLOAT_EQ(fresh.DirectionFactor, 25.0f);
        EXPECT_FLOAT_EQ(fresh.DirectionMaxAlt, 45.0f);
        EXPECT_FLOAT_EQ(fresh.ExplodeDuration, 1.5f);
        fresh.SetGrid(grid.get());
        fresh.OnActivated();
        fresh.Zoom(100.0f);
        fresh.Update(v3Frame(0.1f, 1.0f));
        EXPECT_TRUE(fresh.IsFinite());
    }
    // A mission without CAMERA keys gives an empty band: refused, the band kept.
    EXPECT_FALSE(camera.SetMissionLimits(0.0f, 0.0f, 0.0f, false, 0.0f));
    EXPECT_FLOAT_EQ(camera.AltitudeMin, 500.0f);
    EXPECT_FLOAT_EQ(camera.AltitudeMax, 5000.0f);
    EXPECT_TRUE(camera.SetMissionLimits(800.0f, 6000.0f, 300.0f, true, 0.0f));
    EXPECT_FLOAT_EQ(camera.JUMPMAXDISTANCE, 300.0f);
    EXPECT_FALSE(capture.Texts(kxERR_FAILED).empty());
}
