// The tasks that place a unit without a path: climbing, turning and teleporting, created by name as
// commands create them and run over whole simulation steps.
#include "SIMU/SimuBase/sbTask.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "tests/IA/IAWorld/iawTestWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Creates single tasks by name through the simulation's task factory and drives them by hand with
// Start, Process and Stop, without any command around them. Results are read back from the
// entity's position component through Pose. Climbs move a little in each Process call, here with
// steps of one second so that the speed equals the distance covered per step. Turning and
// teleporting are expected to finish inside Start, so those tests never call Process.
class iacMovementTaskTest : public iawWorldFixture
{
protected:
    // A name the factory does not know is reported here, with that name in the message. The check
    // does not stop the test, so callers would go on with an empty owner.
    sbTaskOwner Task(const char* name, const sbArgList& args)
    {
        sbTaskOwner task(simu->GetTaskFactory()->Create(name, args));
        EXPECT_NE(task, nullptr) << name;
        return task;
    }
    // The cast is unchecked, so the entity must have a simple position component. The pose is
    // returned by value and does not follow later moves.
    static sbSPosition Pose(const weEntity* e)
    {
        sbSPosition pose;
        static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
        return pose;
    }
    // The target is absolute, not an offset. The up and vertical words choose the direction and
    // the kind of climb.
    sbTaskOwner Climb(weEntity* man, double x, double y, double z, double speed, int up, int vertical)
    {
        return Task("TskClimb", sbArgList::Make(man->GetUID(), x, y, z, speed, up, vertical, 1));
    }
};

TEST_F(iacMovementTaskTest, AVerticalClimbReachesItsTargetOnTheStepThatWouldPassIt)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 150.0f, 150.0f);
    // 300 units at 100 per second take three steps: 100, 200, then the target.
    auto climb = Climb(man, 150.0, 150.0, 300.0, 100.0, 1, 1);
    ASSERT_EQ(climb->GetError(), 0);
    climb->Start();
    const cglSFrameInfo second = iawTestStep(1.0f);
    for (float expected : {100.0f, 200.0f})
    {
        climb->Process(&second);
        EXPECT_FLOAT_EQ(Pose(man).position.z, expected);
        EXPECT_FALSE(climb->IsFinished());
    }
    // The third step lands exactly on 300 and must also finish the task, with no extra step needed
    // to notice the arrival.
    climb->Process(&second);
    EXPECT_FLOAT_EQ(Pose(man).position.z, 300.0f);
    EXPECT_TRUE(climb->IsFinished());
    EXPECT_EQ(climb->GetError(), 0);
}

TEST_F(iacMovementTaskTest, AClimbStoppedBeforeItsTargetFails)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 150.0f, 150.0f);
    auto climb = Climb(man, 150.0, 150.0, 300.0, 100.0, 1, 1);
    climb->Start();
    const cglSFrameInfo second = iawTestStep(1.0f);
    climb->Process(&second);
    // Stopped at 100 of 300. Breaking off a climb counts as a failure, so a command can tell it
    // from an arrival.
    climb->Stop();
    EXPECT_EQ(climb->GetError(), 1);
}

TEST_F(iacMovementTaskTest, ASlopedClimbGoesStraightToItsTargetAndDownwardIsDownward)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 100.0f, 100.0f);
    // From (100, 100) the way is 300 along x and 400 along y, a 3-4-5 triangle of 500. At 250 per
    // second the first step covers half, ending at (250, 300), and the second arrives.
    auto climb = Climb(man, 400.0, 500.0, 0.0, 250.0, 1, 0); // 500 cm away
    climb->Start();
    const cglSFrameInfo second = iawTestStep(1.0f);
    climb->Process(&second);
    EXPECT_NEAR(Pose(man).position.x, 250.0f, 1e-3f);
    EXPECT_NEAR(Pose(man).position.y, 300.0f, 1e-3f);
    climb->Process(&second);
    EXPECT_TRUE(climb->IsFinished());
    EXPECT_FLOAT_EQ(Pose(man).position.x, 400.0f);
    EXPECT_FLOAT_EQ(Pose(man).position.y, 500.0f);

    // Starts from z = 0, where the slope ended. One second at 100 gives -100, still short of the
    // target at -150, so the value shows the direction and not a snap to the end.
    auto down = Climb(man, 400.0, 500.0, -150.0, 100.0, 0, 1);
    down->Start();
    down->Process(&second);
    EXPECT_FLOAT_EQ(Pose(man).position.z, -100.0f);
}

TEST_F(iacMovementTaskTest, ClimbingTurningAndTeleportingNeedAnEntityWithAPosition)
{
    // No entity is created in this test, so 999 matches nothing. The error must be set on creation
    // already, as none of these tasks is started.
    EXPECT_EQ(Task("TskClimb", sbArgList::Make(999u, 0.0, 0.0, 0.0, 1.0, 1, 1, 1))->GetError(), 1);
    EXPECT_EQ(Task("TskRotate", sbArgList::Make(999u, 0.0f, 0.0f, 0.0f, 4, 0, 1))->GetError(), 1);
    EXPECT_EQ(Task("TskRotateToEntity", sbArgList::Make(999u, 999u, 1))->GetError(), 1);
    EXPECT_EQ(Task("TskTeleport", sbArgList::Make(999u, sbSPosition(), 0, 1))->GetError(), 1);
}

TEST_F(iacMovementTaskTest, RotateChangesOnlyTheChosenAxes)
{
    weEntity* man = Make(sbENTITY_FIREMAN);
    // All three angles are given, yet with the selector 4 only the z angle of 1.5 may be applied.
    // The 0.5 and 0.25 show that the other axes are left alone.
    auto rotate = Task("TskRotate", sbArgList::Make(man->GetUID(), 0.5f, 0.25f, 1.5f, 4, 0, 1));
    rotate->Start();
    EXPECT_TRUE(rotate->IsFinished());
    const sbSPosition pose = Pose(man);
    EXPECT_FLOAT_EQ(pose.rotation.x, 0.0f);
    EXPECT_FLOAT_EQ(pose.rotation.y, 0.0f);
    EXPECT_FLOAT_EQ(pose.rotation.z, 1.5f);
    // The heading is stored apart from the rotation and must be kept equal to its z angle.
    EXPECT_FLOAT_EQ(pose.heading, 1.5f);
}

TEST_F(iacMovementTaskTest, RotateToEntityFacesTheTargetAndKeepsTheHeadingForOneRightAbove)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 500.0f, 500.0f);
    weEntity* east = Make(sbENTITY_FIREMAN, 900.0f, 500.0f);
    weEntity* above = Make(sbENTITY_FIREMAN, 900.0f, 500.0f);
    auto face = Task("TskRotateToEntity", sbArgList::Make(man->GetUID(), east->GetUID(), 1));
    face->Start();
    EXPECT_TRUE(face->IsFinished());
    EXPECT_NEAR(Pose(man).heading, 3.14159265f / 2.0f, 1e-5f); // atan2(dx, -dy): +x is a quarter turn

    // Both stand at (900, 500), so dx and dy are 0 and no direction exists. The task must succeed
    // without touching the heading, not turn the unit to a default angle.
    auto same = Task("TskRotateToEntity", sbArgList::Make(east->GetUID(), above->GetUID(), 1));
    const float before = Pose(east).heading;
    same->Start();
    EXPECT_TRUE(same->IsFinished());
    EXPECT_EQ(same->GetError(), 0);
    EXPECT_FLOAT_EQ(Pose(east).heading, before);

    // The turning unit exists and only its target is missing. The error is checked after Start,
    // which looks for the target.
    auto gone = Task("TskRotateToEntity", sbArgList::Make(man->GetUID(), 4242u, 1));
    gone->Start();
    EXPECT_EQ(gone->GetError(), 1);
}

TEST_F(iacMovementTaskTest, TeleportPutsTheEntityAtThePoseAtOnce)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 150.0f, 150.0f);
    sbSPosition to;
    // A pose holds its place twice, as x and y and as a position vector. Both are filled with the
    // same values so that the result does not depend on which one is read.
    to.x = 1234.0f;
    to.y = 567.0f;
    to.position = mmPnt3<float>(1234.0f, 567.0f, 80.0f);
    auto jump = Task("TskTeleport", sbArgList::Make(man->GetUID(), to, 1, 1));
    jump->Start();
    EXPECT_TRUE(jump->IsFinished());
    EXPECT_FLOAT_EQ(Pose(man).position.x, 1234.0f);
    EXPECT_FLOAT_EQ(Pose(man).position.z, 80.0f);
}
} // namespace
