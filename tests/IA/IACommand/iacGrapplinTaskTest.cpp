// "TskGrapplin": the scout's rope steps driven on a real scout (kind 7, its rope dummies in its
// model), their durations taken from the scout's simulated pose and the dummies' rest pose, and a
// whole "CmdGrapplin" climb run with the real rope task.
#include "IA/IACommand/iacCommandGrapplin.h"
#include "IA/IACommand/iacTaskGrapplin.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacUnitScout.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "iacFireTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
class iacGrapplinTaskTest : public iacFireFixture
{
  protected:
    void SetUp() override
    {
        iacFireFixture::SetUp();
        // Units made with this property set are scouts and get a scout part with a rope. MakeUnit
        // without it gives a fireman that has none, which the failure test relies on.
        m_scoutClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_SCOUT);
    }
    void TearDown() override
    {
        iacFireFixture::TearDown();
        models.clear(); // after the units: a bound rope is the model's child
    }
    // A scout at (x, y) with heading `heading`, its hand dummy at (0, 30, 150) and its hook dummy at
    // (0, 40, 200) in its model; the model is bound to the unit (the rope hangs under it) unless told.
    weEntity* MakeScout(float x, float y, float heading, bool withDummies = true, bool bind = true)
    {
        weEntity* scout = MakeUnit(sbENTITY_FIREMAN, x, y, &m_scoutClass);
        auto* position = static_cast<sbCoSimplePosition*>(scout->GetComponent(weCOMP_SB_ENTITY_POSITION));
        sbSPosition pose;
        // Reads the placed pose first and changes just its angles, so Place keeps the position
        // MakeUnit gave. The heading is stored twice, and both copies are set to agree.
        position->GetPosition(pose);
        pose.heading = heading;
        pose.rotation.z = heading;
        position->Place(pose);
        auto* commun = dynamic_cast<sbCoCommunEntity*>(scout->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        // The dummies live in this component, so one is added when the entity came without it. The
        // entity gets a plain pointer, and extras keeps the ownership.
        if (!commun)
        {
            auto made = std::make_unique<sbCoCommunEntity>();
            made->Init(scout, scout->GetPropertySet(), weCOMP_SB_COMMUN_ENTITY);
            scout->AddComponent(made.get());
            commun = made.get();
            extras.emplace_back(scout, std::move(made));
        }
        auto model = std::make_unique<sgGraphic>();
        if (withDummies)
            for (const auto& [name, at] : std::vector<std::pair<const char*, mmPnt3<float>>>{
                     {"Dum_Corde1", mmPnt3<float>(0.0f, 30.0f, 150.0f)},
                     {"Dum_Corde2", mmPnt3<float>(0.0f, 40.0f, 200.0f)}})
            {
                auto* node = new sgGraphic; // owned by the model
                node->SetName(name);
                node->SetLocalPosition(at);
                node->SetParent(model.get());
            }
        // Comes after the nodes are parented, since the dummies are looked up in the model as it
        // is now. Without the nodes the scout has no rope dummies.
        commun->BuildDummies(model.get(), scout);
        if (bind) Unit(scout)->GetScoutPart()->BindToModel(model.get());
        // Moving the owner into the list leaves the model at the same address, so the dummies and
        // the bound rope keep valid pointers.
        models.push_back(std::move(model));
        return scout;
    }
    static sbDummy* Dummy(const weEntity* e, const char* nodeName)
    {
        auto* commun = dynamic_cast<sbCoCommunEntity*>(e->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        // A missing component ends the loop at once, so it gives null just as an unknown name
        // does. Names are compared without regard to case.
        for (uint32_t i = 0; commun && i < commun->GetDummyCount(); ++i)
            if (commun->GetDummy(i)->GetNodeName().EqualsNoCase(nodeName)) return commun->GetDummy(i);
        return nullptr;
    }
    sbTaskOwner Task(const weEntity* e, int32_t step, const mmPnt3<float>& point)
    {
        // The step is one of the iacTaskGrapplin::STEP_ values and the point is where the rope is
        // fixed. The task is returned unstarted, and a failed creation still yields a task, with
        // its error set.
        return sbTaskOwner(simu->GetTaskFactory()->Create(
            "TskGrapplin", sbArgList::Make(e->GetUID(), step, point, int32_t(1))));
    }
    static float Distance(const mmPnt3<float>& a, const mmPnt3<float>& b)
    {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    // Steps until the task ends (at most `limit` steps of dt); the count of steps run.
    static int32_t RunOut(sbTask* task, float dt, int32_t limit = 1000)
    {
        const cglSFrameInfo step = iawTestStep(dt);
        int32_t n = 0;
        // The limit keeps a step that never ends from hanging the test. A result equal to the
        // limit can therefore mean "still running", which the anchor test uses.
        while (!task->IsFinished() && n < limit)
        {
            task->Process(&step);
            ++n;
        }
        return n;
    }

    wpPropertySet m_scoutClass;
    // Holds the added components for the fixture's lifetime, so they are still alive while
    // TearDown takes the world apart.
    std::vector<std::pair<weEntity*, std::unique_ptr<weComponent>>> extras;
    std::vector<std::unique_ptr<sgGraphic>> models;
};
} // namespace

TEST_F(iacGrapplinTaskTest, ThrowAndRetractLastTheSimulatedFlightEvenWhileTheModelAnimates)
{
    struct Case
    {
        float heading;
        int32_t step;
        const char* dummy;
        float speed;
    };
    // Throwing is timed from the hook dummy and retracting from the hand dummy, each with its own
    // speed. The turned headings show that the dummy's offset is rotated with the scout.
    const Case cases[] = {
        {0.0f, iacTaskGrapplin::STEP_THROW, "Dum_Corde2", geRope::THROW_SPEED},
        {1.5707964f, iacTaskGrapplin::STEP_THROW, "Dum_Corde2", geRope::THROW_SPEED},
        {0.0f, iacTaskGrapplin::STEP_RETRACT, "Dum_Corde1", geRope::RETRACT_SPEED},
        {-2.0f, iacTaskGrapplin::STEP_RETRACT, "Dum_Corde1", geRope::RETRACT_SPEED},
    };
    const mmPnt3<float> anchor(450.0f, 150.0f, 500.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " heading " << c.heading);
        weEntity* scout = MakeScout(150.0f, 150.0f, c.heading);
        sbDummy* dummy = Dummy(scout, c.dummy);
        ASSERT_NE(dummy, nullptr);
        mmPnt3<float> from;
        dummy->GetWorldPosition(from); // the rest pose: the model has not moved yet
        // The flight time is the straight distance from the dummy to the anchor divided by the
        // speed, with no allowance for a curve.
        const float expected = Distance(anchor, from) / c.speed;
        // The drawn model plays an animation: the dummy's node moves, the simulated timing must not.
        dummy->GetNode()->SetLocalPosition(mmPnt3<float>(500.0f, -300.0f, 0.0f));

        geRope* rope = Unit(scout)->GetScoutPart()->GetRope();
        // A retraction starts from a rope that is already fixed. Starting the anchor step is
        // enough to fix it, with no Process call.
        if (c.step == iacTaskGrapplin::STEP_RETRACT)
        {
            sbTaskOwner anchored = Task(scout, iacTaskGrapplin::STEP_ANCHOR, anchor);
            ASSERT_FALSE(anchored->HasError());
            anchored->Start();
        }
        sbTaskOwner task = Task(scout, c.step, anchor);
        ASSERT_FALSE(task->HasError());
        task->Start();
        EXPECT_TRUE(task->IsRunning());
        // The full time is known as soon as the task starts, before any step has been processed.
        EXPECT_NEAR(static_cast<iacTaskGrapplin*>(task.get())->GetRemainingTime(), expected, 1e-4f);
        if (c.step == iacTaskGrapplin::STEP_THROW)
        {
            EXPECT_TRUE(rope->IsShown());
            EXPECT_EQ(rope->GetSource(), Dummy(scout, "Dum_Corde2")->GetNode())
                << "thrown from the hook dummy";
        }
        else
            EXPECT_TRUE(rope->IsRetracting());
        // The condition concerns throws alone: for a retraction its second half is false, so the
        // check passes whatever the rope's state.
        EXPECT_FALSE(rope->IsAtRest() && c.step == iacTaskGrapplin::STEP_THROW)
            << "the drawn rope has not moved";
        const float dt = 0.01f;
        const int32_t steps = RunOut(task.get(), dt);
        EXPECT_TRUE(task->IsFinished());
        EXPECT_FALSE(task->HasError());
        // The end falls on a whole step, so the run may last up to one dt longer. A flight of
        // 0.425 s at dt 0.01 ends on step 43, after 0.43 s.
        EXPECT_NEAR(steps * dt, expected, dt + 1e-4f) << "ends once no time is left";
    }
}

TEST_F(iacGrapplinTaskTest, AnchorHoldsUntilStoppedAndHideEndsAtOnce)
{
    weEntity* scout = MakeScout(150.0f, 150.0f, 0.0f);
    geRope* rope = Unit(scout)->GetScoutPart()->GetRope();
    const mmPnt3<float> anchor(350.0f, 150.0f, 500.0f);
    sbTaskOwner anchored = Task(scout, iacTaskGrapplin::STEP_ANCHOR, anchor);
    ASSERT_FALSE(anchored->HasError());
    anchored->Start();
    // 200 steps of 0.5 s make 100 s. Getting the limit back means the task was unfinished
    // throughout.
    EXPECT_EQ(RunOut(anchored.get(), 0.5f, 200), 200) << "the anchor step never ends by itself";
    EXPECT_TRUE(anchored->IsRunning());
    EXPECT_TRUE(rope->IsAtRest());
    EXPECT_FLOAT_EQ(rope->GetAnchor().x, 350.0f);
    // An anchored rope uses both dummies: the hook dummy as its source and the hand dummy as its
    // second point.
    EXPECT_EQ(rope->GetSource(), Dummy(scout, "Dum_Corde2")->GetNode());
    EXPECT_EQ(rope->GetSecond(), Dummy(scout, "Dum_Corde1")->GetNode());
    // The anchor step has no duration, so it is the owner of the task that has to stop it.
    anchored->Stop();
    EXPECT_TRUE(anchored->IsFinished());

    sbTaskOwner hide = Task(scout, iacTaskGrapplin::STEP_HIDE, anchor);
    // Hiding finishes inside Start, so no Process call follows.
    hide->Start();
    EXPECT_TRUE(hide->IsFinished());
    EXPECT_FALSE(rope->IsShown());
}

TEST_F(iacGrapplinTaskTest, AUnitWithoutRopeOrRopeDummiesFailsAtCreation)
{
    struct Case
    {
        const char* what;
        bool scout, dummies;
    };
    const Case cases[] = {{"no scout part", false, true}, {"no rope dummies", true, false}};
    for (const Case& c : cases)
    {
        // The dummies value counts for scouts alone; the plain fireman is built without this model
        // at all.
        weEntity* unit =
            c.scout ? MakeScout(150.0f, 150.0f, 0.0f, c.dummies) : MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
        sbTaskOwner task = Task(unit, iacTaskGrapplin::STEP_THROW, mmPnt3<float>(0, 0, 0));
        // Failure is reported through a real task that is already finished with ERROR_FAILED, not
        // through a null pointer, so callers have to look at the error.
        ASSERT_NE(task, nullptr) << c.what;
        EXPECT_EQ(task->GetError(), iacTask::ERROR_FAILED) << c.what;
        EXPECT_TRUE(task->IsFinished()) << c.what;
    }
    sbTaskOwner unknown(simu->GetTaskFactory()->Create(
        "TskGrapplin", sbArgList::Make(424242u, 0, mmPnt3<float>(0, 0, 0), 1)));
    EXPECT_EQ(unknown->GetError(), iacTask::ERROR_FAILED) << "an unknown UID";
}

TEST_F(iacGrapplinTaskTest, AScoutClimbsAWallWithTheRealRope)
{
    // A wall along x: cells x >= 4 on a roof 500 high; (3, 1) is its grapnel edge.
    sbGridManager* grid = simu->GetCellManager();
    for (int32_t x = 4; x < 8; ++x)
        for (int32_t y = 0; y < 4; ++y)
            if (sbCell* cell = grid->GetCell(x, y)) cell->height = 500.0f;
    grid->GetCell(3, 1)->flags = sbCELL_GRAPPLIN;
    s_steps["TskPlayAnim"] = 1; // the stand-in of the closing motion ends
    weEntity* scout = MakeScout(250.0f, 150.0f, 0.0f);
    sbCommandOwner climb(simu->GetCommandFactory()->Create(
        "CmdGrapplin", sbArgList::Make(scout->GetUID(), 3, 1, 0, 0, 1, int32_t(-1))));
    ASSERT_EQ(climb->GetError(), 0);
    ASSERT_FALSE(climb->IsFinished()) << "the rope task exists: the climb is accepted";
    climb->Start();
    const cglSFrameInfo step = iawTestStep(0.04f);
    // At 0.04 s a step the cap allows 800 s of simulated time, and a climb that stalls fails the
    // assertion after the loop.
    for (int i = 0; i < 20000 && !climb->IsFinished(); ++i)
        climb->Process(&step);
    ASSERT_TRUE(climb->IsFinished());
    EXPECT_EQ(climb->GetError(), 0);
    geRope* rope = Unit(scout)->GetScoutPart()->GetRope();
    // The anchor can still be read once the climb is over, and its height is that of the roof
    // cells, 500, not of the edge cell at the foot.
    EXPECT_FLOAT_EQ(rope->GetAnchor().z, 500.0f) << "anchored on the roof";
    EXPECT_FALSE(static_cast<iapCoNavigator*>(scout->GetComponent(weCOMP_IAP_NAVIGATOR))->IsOnGrapplin());
}
