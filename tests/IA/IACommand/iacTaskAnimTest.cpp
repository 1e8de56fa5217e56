// The animation, waiting, hiding and sound tasks, on animated entities with motions made in code and
// the sound objects' label tables.
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacTaskFactory.h"
#include "IA/IACommand/iacTaskPlayAnim.h"
#include "IA/IACommand/iacTaskSound.h"
#include "IA/IACommand/iacTaskWaiting.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Builds one fireman with an animation player, adds two short motions of known length to his tags,
// and runs tasks on him that the factory creates by name. The tests follow one path: create a
// task, check the error it already carries, start it, then feed it fixed steps until it finishes
// or a limit is hit. What a task did is read back from the shared fireman: the player's current
// request and queue, or the sound object's list of plays. A task that cannot work is still
// returned, finished or with an error, so the tests look at its state and not for a null.
class iacTaskAnimTest : public sanAnimFixture
{
protected:
    void SetUp() override
    {
        sanAnimFixture::SetUp();
        context.tasks = &tasks;
        // Make finds a task by its name, so the names have to be registered before the first call
        // to it.
        names.Register(&context);
        motTestWrite("Data/Gfx/Anim/Char/second.anim", motTestLine(30, {0, 0, 0}, {0, 0, 0})); // 1000 ms
        motMotionData shorter = motTestLine(29, {0, 0, 0}, {0, 0, 0});
        // Keys are timed at 160 units a frame and 30 frames a second, so 28.5 * 160 = 4560 units
        // of 4800 give 0.95 s. The length falls between two steps of 0.1 s on purpose.
        shorter.positionKeys.back().time = 28.5f * 160.0f; // 950 ms
        motTestWrite("Data/Gfx/Anim/Char/shorter.anim", shorter);
        a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
        // Starts from the fixture's own tags and extends them, because later tests also play WALK
        // and WAIT1 on this actor.
        kxVector<sanSAnimDscr> tags = Tags();
        tags.push_back(sanTestDscr("SECOND", "Char\\second", 0, 0));
        tags.push_back(sanTestDscr("SHORTER", "Char\\shorter", 0, 0));
        a.player->SetAnimTags(tags);
    }
    void TearDown() override
    {
        // The step length is static and outlives the fixture. A value left by one test would
        // change the step counts of the next.
        iacTaskPlayAnim::s_SetStepLength(0.04f);
        sanAnimFixture::TearDown();
    }
    sbTaskOwner Make(const char* name, const sbArgList& args)
    {
        return sbTaskOwner(tasks.Create(name, args));
    }
    // Process calls until the task finishes (at most limit); the count.
    static int StepsToEnd(sbTask& task, float dt, int limit = 100)
    {
        const cglSFrameInfo step = sanTestFrame(dt);
        int calls = 0;
        // The limit ends the loop for tasks that run forever. A result equal to the limit
        // therefore doesn't tell whether the task finished, and a task already finished gives 0.
        while (!task.IsFinished() && calls < limit)
        {
            task.Process(&step);
            ++calls;
        }
        return calls;
    }

    // The context points at this factory and the registration is handed the context, so the
    // declaration order makes them go away in reverse, users first.
    sbTaskFactory tasks;
    iacTaskCreationContext context;
    iacTaskFactory names;
    sanTestActor a{};
};

TEST_F(iacTaskAnimTest, AnAnimationLastsItsDurationInWholeStepsPlusOne)
{
    struct Case
    {
        const char* tag;
        float step;
        // Whole steps in the duration, plus one: 1000 / 100 gives 10 + 1 = 11, 950 / 100 gives 9 +
        // 1 = 10, and 1000 / 40 gives 25 + 1 = 26. GHOST ends on its first call, as a length of
        // zero would.
        int calls;
    } cases[] = {{"SECOND", 0.1f, 11}, {"SHORTER", 0.1f, 10}, {"SECOND", 0.04f, 26}, {"GHOST", 0.1f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tag << " at " << c.step);
        // The same value is passed to StepsToEnd below, so the task's idea of a step and the frame
        // time agree.
        iacTaskPlayAnim::s_SetStepLength(c.step);
        const uint32_t uid = a.entity->GetUID();
        // The tag is registered as SECOND and asked for in lower case, which shows that the lookup
        // ignores case. The last argument makes the task blocking.
        auto task = Make("TskPlayAnim", sbArgList::Make(uid, uid, "SECOND" == std::string(c.tag) ? "second" : c.tag,
                                                        int32_t(0), int32_t(1)));
        ASSERT_NE(task, nullptr);
        ASSERT_EQ(task->GetError(), 0);
        EXPECT_TRUE(task->IsBlocking());
        task->Start();
        EXPECT_NE(static_cast<iacTaskPlayAnim*>(task.get())->GetRequest(), 0);
        EXPECT_EQ(StepsToEnd(*task, c.step), c.calls);
    }
}

TEST_F(iacTaskAnimTest, ATagTheOwnerDoesNotHaveFinishesAtOnceWithoutError)
{
    const uint32_t uid = a.entity->GetUID();
    auto task = Make("TskPlayAnim", sbArgList::Make(uid, uid, "NOSUCHTAG", int32_t(0), int32_t(1)));
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->IsFinished());
    EXPECT_EQ(task->GetError(), 0);
    // Starting a task that finished at creation must leave it finished and send nothing to the
    // player, whose request stays 0.
    task->Start();
    EXPECT_TRUE(task->IsFinished());
    EXPECT_EQ(a.player->GetCurrentRequest(), 0) << "nothing was asked for";
}

TEST_F(iacTaskAnimTest, AnAnimationTaskWithoutAnActorOrPlayerFailsAtCreation)
{
    weEntity* plain = MakeEntity(sbENTITY_FIREMAN);
    const uint32_t uid = a.entity->GetUID();
    struct Case
    {
        // In turn: no actor, no owner, an actor without an animation player, and a UID that
        // belongs to no entity. Unlike an unknown tag, these set error 1.
        uint32_t actor, owner;
    } cases[] = {{0, uid}, {uid, 0}, {plain->GetUID(), uid}, {uid, 5999999}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.actor << " " << c.owner);
        auto task = Make("TskPlayAnim", sbArgList::Make(c.actor, c.owner, "SECOND", int32_t(0), int32_t(1)));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->GetError(), 1);
        EXPECT_TRUE(task->IsFinished());
    }
}

TEST_F(iacTaskAnimTest, ALoopingFileNeverEndsAndStopCancelsOnlyItsOwnRequest)
{
    const uint32_t uid = a.entity->GetUID();
    auto loop = Make("TskPlayAnimFile", sbArgList::Make(uid, "Char/run", int32_t(1), int32_t(0), int32_t(0),
                                                        int32_t(0), int32_t(0)));
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(loop->GetError(), 0);
    EXPECT_FALSE(loop->IsBlocking());
    const auto* anim = static_cast<iacTaskPlayAnim*>(loop.get());
    // A file played directly has no tag of its own, so the descriptor carries this placeholder.
    EXPECT_STREQ(anim->GetDescriptor().tag.GetText(), "UNKNOW");
    EXPECT_EQ(anim->GetDescriptor().flags, 2u);
    loop->Start();
    // 500 is also the limit, so the check on the next line is what proves that the loop is still
    // running.
    EXPECT_EQ(StepsToEnd(*loop, 0.1f, 500), 500);
    EXPECT_FALSE(loop->IsFinished());
    const int32_t request = anim->GetRequest();
    ASSERT_EQ(a.player->GetCurrentRequest(), request);
    // Stop cancels when the player's current request is still the one this task got from Start.
    // Without that comparison it would cut off an animation that someone else began later.
    loop->Stop();
    EXPECT_EQ(a.player->GetCurrentRequest(), 0) << "still its own: cancelled";

    auto again = Make("TskPlayAnimFile", sbArgList::Make(uid, "Char/run", int32_t(1), int32_t(1), int32_t(1),
                                                         int32_t(0), int32_t(0)));
    again->Start();
    // Arguments 1, 0, 0 after the file gave flags 2 above; 1, 1, 1 add the lowest bit and give 3.
    EXPECT_EQ(static_cast<iacTaskPlayAnim*>(again.get())->GetDescriptor().flags, 3u);
    const int32_t other = a.player->PlayTag("WAIT1"); // someone else's animation since
    again->Stop();
    EXPECT_EQ(a.player->GetCurrentRequest(), other) << "no longer its own: left playing";
}

TEST_F(iacTaskAnimTest, AnAnimationFileThatDoesNotExistFailsAtCreation)
{
    const uint32_t uid = a.entity->GetUID();
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not compile here. Null, empty and missing names end in the same error.
    for (const char* file : {"Char/none", "", static_cast<const char*>(nullptr)})
    {
        auto task = Make("TskPlayAnimFile", sbArgList::Make(uid, file, int32_t(0), int32_t(0), int32_t(0), int32_t(0),
                                                            int32_t(1)));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->GetError(), 1);
    }
}

TEST_F(iacTaskAnimTest, WaitingEndsOnTheStepThatTakesItPastItsDuration)
{
    struct Case
    {
        double duration;
        float step;
        // Reaching the duration is not enough. With 0.25 s steps the second call stands at exactly
        // 0.5 and the third goes past it; a duration of 0 is passed by the first call.
        int calls;
    } cases[] = {{0.5, 0.25f, 3}, {0.5, 0.1f, 6}, {0.0, 0.1f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.duration);
        auto task = Make("TskWaiting", sbArgList::Make(int32_t(0), c.duration, int32_t(1)));
        ASSERT_NE(task, nullptr);
        task->Start();
        EXPECT_EQ(StepsToEnd(*task, c.step), c.calls);
        // The elapsed time is held at the duration, although the last step went beyond it.
        EXPECT_FLOAT_EQ(static_cast<iacTaskWaiting*>(task.get())->GetElapsed(), float(c.duration));
    }
    auto task = Make("TskWaiting", sbArgList::Make(int32_t(0), 0.5, int32_t(1)));
    const cglSFrameInfo step = sanTestFrame(0.25f);
    task->Start();
    task->Process(&step);
    task->Reset();
    task->Start();
    // One step of 0.25 s was kept through Reset, so the next call reaches 0.5 and the one after it
    // ends the task. A wait begun afresh would take 3.
    EXPECT_EQ(StepsToEnd(*task, 0.25f), 2) << "the time waited before the reset still counts";
}

TEST_F(iacTaskAnimTest, ASoundTaskPlaysItsTagsLabelUntilStopped)
{
    auto give = [&](weEntity* e) { return Give<snwSound3DObject>(e, weCOMP_SNW_SOUND3D_OBJECT); };
    snwSound3DObject* own = give(a.entity);
    own->SetLabelForTag("ATTACKFIRE", "HOSE_LOOP");
    const uint32_t uid = a.entity->GetUID();
    // The tag is again given in lower case and still finds the label stored under ATTACKFIRE.
    auto task = Make("TskSound", sbArgList::Make(uid, uid, "attackfire", int32_t(0)));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetError(), 0);
    task->Start();
    EXPECT_EQ(StepsToEnd(*task, 0.1f, 50), 50) << "never ends by itself";
    ASSERT_EQ(own->GetPlayRequests().size(), 1u);
    EXPECT_STREQ(own->GetPlayRequests()[0].GetText(), "HOSE_LOOP");
    // The label is requested once and not as a looped play, yet the task stays alive until Stop,
    // which then tells the object to stop its loop.
    EXPECT_EQ(own->GetPlayLooped()[0], 0);
    task->Stop();
    EXPECT_EQ(own->GetLoopStopCount(), 1u);

    auto unknown = Make("TskSound", sbArgList::Make(uid, uid, "BREAK", int32_t(0)));
    EXPECT_TRUE(unknown->IsFinished()) << "no label: finished at once";
    EXPECT_EQ(unknown->GetError(), 0);

    // This entity has no sound object, while the second UID is still the fireman who has the
    // label. The task starts and keeps running, in contrast to the missing label above.
    weEntity* silent = MakeEntity(sbENTITY_FIREMAN);
    auto quiet = Make("TskSound", sbArgList::Make(silent->GetUID(), uid, "ATTACKFIRE", int32_t(0)));
    EXPECT_EQ(quiet->GetError(), 0) << "no sound object: silent, not an error";
    quiet->Start();
    EXPECT_TRUE(quiet->IsRunning());
}

TEST_F(iacTaskAnimTest, AHideTaskNeedsAPositionAndEndsInStart)
{
    const uint32_t uid = a.entity->GetUID();
    auto hide = Make("TskHide", sbArgList::Make(uid, int32_t(0x100), int32_t(0)));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->GetError(), 0);
    hide->Start();
    // Finished without a single Process call: the work is done in Start.
    EXPECT_TRUE(hide->IsFinished());
    weEntity* plain = MakeEntity(sbENTITY_FIREMAN);
    // UID 0 and an entity without a position are both refused at creation, before Start.
    for (uint32_t who : {0u, plain->GetUID()})
        EXPECT_EQ(Make("TskHide", sbArgList::Make(who, int32_t(1), int32_t(0)))->GetError(), 1);
}

TEST_F(iacTaskAnimTest, ResetSkinAndTransformAtFrameEndInStartAndNeedAPlayer)
{
    const uint32_t uid = a.entity->GetUID();
    // Puts something in the player's queue first, so that finding it empty after the reset means
    // something.
    a.player->PlayTag("WALK");
    auto reset = Make("TskResetSkin", sbArgList::Make(uid, "Char\\wait", int32_t(0)));
    ASSERT_EQ(reset->GetError(), 0);
    reset->Start();
    EXPECT_TRUE(reset->IsFinished());
    EXPECT_TRUE(a.player->GetEntries().empty()) << "nothing left queued";
    mmMatrix44 move;
    move.SetIdentity();
    auto transform = Make("TskTransfoAtFrame", sbArgList::Make(uid, int32_t(5), move, nullptr, int32_t(0)));
    ASSERT_EQ(transform->GetError(), 0);
    transform->Start();
    EXPECT_TRUE(transform->IsFinished());
    weEntity* plain = MakeEntity(sbENTITY_FIREMAN);
    EXPECT_EQ(Make("TskResetSkin", sbArgList::Make(plain->GetUID(), nullptr, int32_t(0)))->GetError(), 1);
    EXPECT_EQ(Make("TskTransfoAtFrame", sbArgList::Make(plain->GetUID(), int32_t(5), move, nullptr, int32_t(0)))
                  ->GetError(),
              1);
}
