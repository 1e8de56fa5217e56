// The drawn-position timeline: how the drawn node follows the simulated steps (the wait for three
// samples after a rest, segment lengths at game speeds, pauses, long frames, turns the short way,
// degenerate durations), when its events fire, and its saved block.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wbTag.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Binary fractions, so that the segment ends fall exactly on frames.
constexpr float STEP = 0.25f;  // s, the fixed step
// A segment of one step is therefore half done after one frame, which gives the round positions
// such as 50 and 150 in the tests.
constexpr float FRAME = 0.125f; // s, two frames per step at game speed 1
// Degrees to radians, pi / 180.
constexpr float DEG = 0.017453292f;

// Simulate moves only the simulated pose, Frame lets the display catch up, and Drawn reads where
// the node ended up. The tests compare the two sides by choosing which frames carry a step.
class diCoGraphicPositionTest : public sbSpatialFixture
{
protected:
    // Each call builds a new entity and display, but the clock runs on, so tests that loop rely on
    // time differences and not on absolute times.
    void Make(const sbSPosition& pose)
    {
        weEntity* entity = nullptr;
        position = MakePositioned(sbENTITY_FIREMAN, pose, &entity);
        position->AttachNode(MakeNode(mmAABB()));
        // With teleport mode on, Move would carry the node along and leave the display nothing to
        // blend.
        position->SetTeleportMode(false);
        position->Place(pose);
        auto component = std::make_unique<diCoGraphicPosition>();
        EXPECT_TRUE(component->Setup(entity, entity->GetPropertySet()));
        entity->AddComponent(component.get());
        drawn = component.get();
        components.push_back(std::move(component));
    }

    // One frame of dt seconds; stepped: a simulation step ran in it.
    void Frame(float dt, bool stepped, float scale = 1.0f, bool paused = false)
    {
        // Real time advances by dt even in a paused frame or at another game speed; the pause and
        // the speed reach the display only through their own fields.
        now += dt;
        cglSFrameInfo frame{};
        frame.dt = dt;
        // A length of zero marks a frame in which no simulation step ran.
        frame.step = stepped ? STEP : 0.0f;
        frame.realTime = now;
        frame.clockScale = scale;
        frame.clockPaused = paused ? 1 : 0;
        drawn->Update(&frame);
    }

    // The simulation moves the entity (the node stays where the display drew it).
    void Simulate(float x, float headingDeg = 0.0f)
    {
        position->Move(sbTestPose(x, 0.0f, 0.0f, headingDeg * DEG), false);
    }

    // A step of the entity to x, with the frame that runs it.
    void Step(float x, float scale = 1.0f)
    {
        // The entity has to move before the frame, because the update of a stepped frame samples
        // the pose it finds.
        Simulate(x);
        // Only one frame passes, so two calls in a row put the steps 0.125 s apart; a test that
        // wants the regular 0.25 s adds a Frame in between.
        Frame(FRAME, true, scale);
    }

    sbSPosition Drawn() const
    {
        sbSPosition pose;
        position->GetGraphicPosition(pose);
        return pose;
    }

    // Starting well above zero keeps real sample times apart from -1, the value of an idle
    // timeline.
    float now = 10.0f;
    sbCoEntityPosition* position = nullptr;
    diCoGraphicPosition* drawn = nullptr;
};

// The callback is a plain function with no access to the test object, so it records here. The list
// outlives a test, hence the clear at the start of those that use it.
std::vector<int> s_fired;
void Fire(void* first, void*)
{
    // The pointer only carries a small number and is never dereferenced.
    s_fired.push_back(static_cast<int>(reinterpret_cast<intptr_t>(first)));
}
} // namespace

TEST_F(diCoGraphicPositionTest, AfterARestTheNodeMovesOnceThreeSamplesAreQueuedOverOneStep)
{
    Make(sbTestPose(0, 0));
    Frame(FRAME, false);
    EXPECT_EQ(drawn->GetLastSampleTime(), -1.0f) << "at rest the timeline stays idle";
    // The clock starts at 10 and one frame has passed, so the three steps run at 10.25, 10.5 and
    // 10.75 s, one STEP apart.
    Step(100);
    Frame(FRAME, false);
    Step(200);
    Frame(FRAME, false);
    EXPECT_EQ(drawn->GetSampleCount(), 2u);
    EXPECT_EQ(Drawn().position.x, 0.0f) << "two samples: still waiting";
    Step(300);
    EXPECT_EQ(drawn->GetSampleCount(), 3u);
    EXPECT_FLOAT_EQ(drawn->GetSampleDuration(0), STEP) << "the first segment lasts one step";
    EXPECT_FLOAT_EQ(drawn->GetSampleDuration(1), STEP) << "a later one the real time between its steps";
    EXPECT_EQ(Drawn().position.x, 0.0f) << "the segment starts from the drawn pose";
    // 0.125 s of a 0.25 s segment from 0 to 100 puts the node at 50.
    Frame(FRAME, false);
    EXPECT_FLOAT_EQ(Drawn().position.x, 50.0f);
    EXPECT_FLOAT_EQ(drawn->GetFrameDisplacement().x, 50.0f);
    Frame(FRAME, true); // the entity stopped at 300: the step's pose is a duplicate
    EXPECT_FLOAT_EQ(Drawn().position.x, 100.0f);
    // The first sample was consumed on arrival at 100. Had the repeated pose been queued, the
    // count would still be 3.
    EXPECT_EQ(drawn->GetSampleCount(), 2u);
    // Eight frames are 1 s, while the two segments left need 0.5 s. The odd frames carry the
    // steps, which repeat the pose at 300 and must add nothing.
    for (int i = 0; i < 8; ++i)
        Frame(FRAME, i % 2 == 1);
    EXPECT_FLOAT_EQ(Drawn().position.x, 300.0f);
    EXPECT_EQ(drawn->GetSampleCount(), 0u);
    EXPECT_EQ(drawn->GetFrameDisplacement().x, 0.0f);
    Frame(FRAME, false);
    EXPECT_EQ(drawn->GetLastSampleTime(), -1.0f) << "caught up: idle again";
}

TEST_F(diCoGraphicPositionTest, ASegmentLastsTheRealTimeOfOneStepAtTheGameSpeed)
{
    struct Case
    {
        float scale;
        // Half of STEP / scale: at speed 2 the segment lasts 0.125 s, so its middle comes after
        // 0.0625 s.
        float halfway; // real seconds to the middle of the first segment
    } cases[] = {{1.0f, 0.125f}, {2.0f, 0.0625f}, {0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        Make(sbTestPose(0, 0));
        // The steps come one frame apart at each speed, yet the first segment must last STEP /
        // scale: its length comes from the step and the speed, not from the measured interval.
        Step(100, c.scale);
        Step(200, c.scale);
        Step(300, c.scale);
        EXPECT_FLOAT_EQ(drawn->GetSampleDuration(0), STEP / c.scale);
        Frame(c.halfway, false, c.scale);
        EXPECT_FLOAT_EQ(Drawn().position.x, 50.0f);
    }
}

TEST_F(diCoGraphicPositionTest, APauseAddsItsTimeToTheLastSampleTime)
{
    Make(sbTestPose(0, 0));
    Step(100);
    Step(200);
    const float before = drawn->GetLastSampleTime();
    // Eight frames of 0.125 s make the one second by which the last sample time has to move.
    for (int i = 0; i < 8; ++i)
        Frame(FRAME, false, 1.0f, true); // one second paused
    EXPECT_FLOAT_EQ(drawn->GetLastSampleTime(), before + 1.0f);
    // This step comes 1.125 s of real time after the previous one. With the sample time moved by 1
    // s, 0.125 s is left, one frame.
    Step(300);
    EXPECT_FLOAT_EQ(drawn->GetSampleDuration(2), FRAME) << "the pause is in no segment";
}

TEST_F(diCoGraphicPositionTest, AFrameFinishingTwoSegmentsConsumesOneSampleAndCarriesTheOvershoot)
{
    Make(sbTestPose(0, 0));
    Step(100);
    Frame(FRAME, false);
    Step(200);
    Frame(FRAME, false);
    Step(300); // the first segment starts here
    // Of these 0.375 s the first segment takes 0.25 s; the other 0.125 s is half of the next one,
    // from 100 to 200.
    Frame(3.0f * FRAME, false);
    EXPECT_EQ(drawn->GetSampleCount(), 2u) << "one sample consumed";
    EXPECT_FLOAT_EQ(Drawn().position.x, 150.0f) << "half way along the next segment";
    EXPECT_FLOAT_EQ(drawn->GetFromPose().position.x, 100.0f);
}

TEST_F(diCoGraphicPositionTest, ATurnIsBlendedTheShortWayRound)
{
    Make(sbTestPose(0, 0, 0, 5.0f * DEG));
    // The plain difference from 5 to 355 degrees is +350; the blend has to use -10 instead.
    Simulate(0, 355.0f);
    Frame(FRAME, true);
    // The repeated pose shows that the entity has stopped, so the segment starts without waiting
    // for three samples.
    Frame(FRAME, true); // a duplicate: the timeline runs at once
    Frame(FRAME, false);
    EXPECT_NEAR(drawn->GetTurnBlend().z, -5.0f * DEG, 1e-5f);
    // The angle may come out just above 0 or just below a full turn, so the distance to the nearer
    // of the two is tested.
    const float z = Drawn().rotation.z;
    EXPECT_LT(std::min(z, 2.0f * 3.14159265f - z), 1e-3f) << "half way from 5 to -10 degrees: 0";
    Frame(FRAME, false);
    EXPECT_NEAR(drawn->GetTurnBlend().z, -10.0f * DEG, 1e-5f) << "350 degrees turn as -10";
    // The drawn angle ends as 355 degrees, not as -5, although the blend itself is negative.
    EXPECT_NEAR(Drawn().rotation.z, 355.0f * DEG, 1e-5f);
}

TEST_F(diCoGraphicPositionTest, AZeroOrInfiniteSegmentLengthPutsTheNodeOnTheSample)
{
    // 1e-45f becomes the smallest positive float, about 1.4e-45. 0.25 divided by it is about
    // 1.8e44, past the float limit of about 3.4e38, so the length becomes infinite.
    const float scales[] = {0.0f, 1e-45f}; // a stopped clock; a step length that overflows
    for (float scale : scales)
    {
        SCOPED_TRACE(scale);
        Make(sbTestPose(0, 0));
        Simulate(100);
        Frame(FRAME, true, scale);
        Frame(FRAME, true, scale); // starts the segment at t = 0
        EXPECT_EQ(Drawn().position.x, 0.0f);
        // One frame after the start the node must be on the sample: an infinite segment would
        // otherwise never end, and a zero one could give 0 / 0, which the isfinite check would
        // catch in the rotation.
        Frame(FRAME, true, scale);
        EXPECT_EQ(Drawn().position.x, 100.0f);
        EXPECT_TRUE(std::isfinite(Drawn().rotation.z));
    }
}

TEST_F(diCoGraphicPositionTest, EventsFireWhenTheDrawnNodeCompletesTheSegmentOfTheirSample)
{
    s_fired.clear();
    Make(sbTestPose(0, 0));
    Step(100);
    // Posted right after the step to 100, the event belongs to that sample and waits for the node
    // to get there, not for the simulation.
    drawn->PostEvent(&Fire, reinterpret_cast<void*>(1), nullptr);
    Frame(FRAME, false);
    Step(200);
    drawn->PostEvent(&Fire, reinterpret_cast<void*>(2), nullptr);
    Step(300); // the first segment starts
    // Event 2 hasn't fired yet, so this isn't the number of events still to come. An event counts
    // as pending only until it has a sample to wait for.
    EXPECT_EQ(drawn->GetPendingEvents(), 0u);
    Frame(FRAME, false);
    Frame(FRAME, false); // at 100
    EXPECT_EQ(s_fired, std::vector<int>{1});
    // The node is half way to 200 here, so event 2 must hold back.
    Frame(FRAME, false);
    EXPECT_EQ(s_fired, std::vector<int>{1});
    Frame(FRAME, false); // at 200
    EXPECT_EQ(s_fired, (std::vector<int>{1, 2}));
    EXPECT_EQ(drawn->GetEventCount(), 0u);
}

TEST_F(diCoGraphicPositionTest, AnEventPostedAtRestFiresInTheUpdateOfTheSecondStepAfter)
{
    s_fired.clear();
    Make(sbTestPose(0, 0));
    // The entity never moves in this test, so there is no segment whose end could fire the event;
    // the steps alone have to release it.
    drawn->PostEvent(&Fire, reinterpret_cast<void*>(7), nullptr);
    EXPECT_EQ(drawn->GetPendingEvents(), 1u);
    Frame(FRAME, false);
    Frame(FRAME, true);
    Frame(FRAME, false);
    EXPECT_TRUE(s_fired.empty());
    Frame(FRAME, true);
    EXPECT_EQ(s_fired, std::vector<int>{7});
    EXPECT_EQ(drawn->GetPendingEvents(), 0u);
}

TEST_F(diCoGraphicPositionTest, InTeleportModeEventsFireAtOnceAndNoSampleIsQueued)
{
    s_fired.clear();
    Make(sbTestPose(0, 0));
    position->SetTeleportMode(true);
    drawn->PostEvent(&Fire, reinterpret_cast<void*>(3), nullptr);
    // No frame runs between the post and this check, so the callback is called inside PostEvent.
    EXPECT_EQ(s_fired, std::vector<int>{3});
    position->Move(sbTestPose(500, 0), false); // teleport mode: the node follows
    Frame(FRAME, true);
    EXPECT_EQ(drawn->GetSampleCount(), 0u);
    EXPECT_EQ(drawn->GetLastSampleTime(), -1.0f);
    EXPECT_EQ(Drawn().position.x, 500.0f);
}

TEST_F(diCoGraphicPositionTest, TheBlockHoldsTheComponentBlockAndReadingStartsFromTheDrawnPose)
{
    // Written at 40 but read back by displays placed at 70, so a start pose of 70 can't have come
    // from the block.
    Make(sbTestPose(40, 0));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(drawn->Serialize(out, 18));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], diCoGraphicPosition::VERSION);

    struct Case
    {
        const char* name;
        uint8_t version;
        bool reported;
    } cases[] = {{"own version", 1, false}, {"newer version", 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bytes[4] = c.version;
        // A new display for each version, so that nothing is left over from the previous read.
        Make(sbTestPose(70, 0));
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        capture.Clear();
        // A newer version is reported as a failure, but the read itself still succeeds.
        EXPECT_TRUE(drawn->Serialize(in, 18));
        EXPECT_EQ(!Reports(kxERR_FAILED).empty(), c.reported);
        EXPECT_EQ(drawn->GetFromPose().position.x, 70.0f);
    }
    // Six bytes take in the version byte at index 4 but end soon after it, so the read runs out of
    // data and must return false.
    kxStreamBin cut;
    cut.CopyFrom(bytes.data(), 6, 0);
    cut.SetDirection(kxSTREAM_READ);
    EXPECT_FALSE(drawn->Serialize(cut, 18)) << "a block cut short";
}
