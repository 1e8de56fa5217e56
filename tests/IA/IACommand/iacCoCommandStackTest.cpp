// The command stack: its limit of ten, the uninterruptible head, insertion in front of a running
// head, clearing, the one-step pause between commands, the history, the published names and the
// empty save block.
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/IA/IACommand/iacTestSupport.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// The test commands are given a number of steps, so the tests count Process calls; each call gets
// this same frame.
const cglSFrameInfo STEP = iacTestStep(0.1f);

// Matches a whole line such as "a:stop" and says nothing of its place or how often it occurs;
// tests that care about order compare the complete log instead.
bool Logged(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}
} // namespace

// Gives each test a stack bound to a fresh entity. The test commands write "name:event" lines to
// the log, which is how the tests see starts, steps, stops and deletions.
class iacCoCommandStackTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        entity = std::make_unique<weEntity>();
        stack = std::make_unique<iacCoCommandStack>();
        stack->Init(entity.get(), entity->GetPropertySet(), weCOMP_IAC_COMMAND_STACK);
    }
    void TearDown() override
    {
        // The stack goes before the entity whose pointer it was given in Init. Commands still held
        // here log their deletion, so the log has to be alive at this point.
        stack.reset();
        entity.reset();
        weWorldFixture::TearDown();
    }
    // Reads the published slot, not the command. Slots beyond the queue hold an empty string, so
    // any index from 0 to 9 can be asked for whatever the count.
    std::string Name(uint32_t i) const { return stack->GetNames()[i].GetText(); }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->Process(&STEP);
    }

    // Declared ahead of the stack because the commands keep its address and write to it up to
    // their own deletion.
    std::vector<std::string> log;
    std::unique_ptr<weEntity> entity;
    std::unique_ptr<iacCoCommandStack> stack;
};

TEST_F(iacCoCommandStackTest, TheEleventhCommandIsRefusedAndDeleted)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "c" + std::to_string(i), 1)));
    // The call takes ownership even when it refuses. Nothing else holds the command then, so it is
    // deleted at once and logs "extra:gone".
    EXPECT_FALSE(stack->PushBack(iacTestCommand(&log, "extra", 1)));
    EXPECT_TRUE(Logged(log, "extra:gone"));
    ASSERT_EQ(stack->GetCount(), 10u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(Name(i), "c" + std::to_string(i));
    EXPECT_FALSE(stack->InsertAt(iacTestCommand(&log, "front", 1), 0)) << "full for an insertion too";
    // Index 11 is beyond the end of a stack of ten as well, so this call must fail without
    // disturbing the ten names.
    EXPECT_FALSE(stack->InsertAt(iacTestCommand(&log, "far", 1), 11));
    EXPECT_EQ(stack->GetCount(), 10u);
}

TEST_F(iacCoCommandStackTest, AnUninterruptibleHeadRefusesNewCommandsAndSurvivesClear)
{
    // A step count of 0 makes a task that never ends by itself, so the head is still running at
    // every check below.
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "ladder", 0, sbTASK_UNINTERRUPTIBLE)));
    Steps(1); // started: its task is now running and uninterruptible
    EXPECT_FALSE(stack->PushBack(iacTestCommand(&log, "late", 1)));
    EXPECT_FALSE(stack->InsertAt(iacTestCommand(&log, "urgent", 1), 0));
    EXPECT_TRUE(Logged(log, "late:gone") && Logged(log, "urgent:gone"));
    stack->Clear();
    ASSERT_EQ(stack->GetCount(), 1u);
    EXPECT_EQ(Name(0), "ladder");
    EXPECT_TRUE(stack->GetCurrent()->IsRunning());
    // Remove hands back an empty owner here: a running uninterruptible head cannot be taken out
    // this way either.
    EXPECT_FALSE(stack->Remove(stack->GetCurrent()));
}

TEST_F(iacCoCommandStackTest, AnInsertionInFrontPushesTheRunningHeadBackToRunAgainFromItsStart)
{
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "walk", 3)));
    Steps(2); // started, one step
    // The raw pointer stays good after the insertion because the stack keeps owning the command
    // and only moves it from slot 0 to slot 1.
    sbCommand* walk = stack->GetCurrent();
    ASSERT_TRUE(stack->InsertAt(iacTestCommand(&log, "urgent", 1), 0));
    EXPECT_EQ(walk->GetError(), 0) << "reset after its error 127";
    EXPECT_FALSE(walk->IsRunning());
    EXPECT_FALSE(walk->IsFinished());
    EXPECT_EQ(Name(0), "urgent");
    EXPECT_EQ(Name(1), "walk");
    log.clear();
    Steps(4); // urgent: start, step (finishes), leaves; walk: start
    EXPECT_EQ(log, (std::vector<std::string>{"urgent:start", "urgent:step", "urgent:stop", "walk:start"}));
    EXPECT_EQ(stack->GetCurrent(), walk);
    log.clear();
    // The walk had already done one of its three steps before it was pushed back. Had it resumed,
    // two steps would end it; three show that its progress was dropped.
    Steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"walk:step", "walk:step", "walk:step", "walk:stop"}))
        << "the whole walk again, three steps";
}

// The error is back to 0 by the time InsertAt returns, so it can only be seen from inside the
// task's Stop, which runs between the setting of the error and the reset.
TEST_F(iacCoCommandStackTest, InsertingInFrontOfARunningHeadGivesItError127)
{
    // A task that remembers the error its command had when it was stopped.
    struct Watch : sbTask
    {
        sbCommand* owner = nullptr;
        // Starts at -1 so that a Stop that never ran cannot be mistaken for error 0.
        int32_t seen = -1;
        void Stop() override
        {
            seen = owner->GetError();
            sbTask::Stop();
        }
    };
    iacCommandOwner command(new sbCommand);
    // The command takes ownership of the task below and the stack then takes the command; this
    // plain pointer remains to read the result.
    auto* watch = new Watch;
    watch->owner = command.get();
    command->AddTask(sbTaskOwner(watch));
    ASSERT_TRUE(stack->PushBack(std::move(command)));
    // The command must have started, otherwise its task would have nothing to stop and the error
    // would go unseen.
    Steps(1);
    ASSERT_TRUE(stack->InsertAt(iacTestCommand(&log, "urgent", 1), 0));
    EXPECT_EQ(watch->seen, iacERROR_PUSHED_BACK);
}

TEST_F(iacCoCommandStackTest, TheNextCommandStartsOneStepAfterThePreviousFinished)
{
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "a", 1)));
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "b", 1)));
    // One log per step, so that a step in which nothing happens shows up as an empty entry instead
    // of vanishing.
    std::vector<std::vector<std::string>> perStep;
    for (int i = 0; i < 5; ++i)
    {
        log.clear();
        stack->Process(&STEP);
        perStep.push_back(log);
    }
    using L = std::vector<std::string>;
    // The third step only takes the finished "a" out of the queue; "b" starts on the fourth.
    EXPECT_EQ(perStep, (std::vector<L>{{"a:start"}, {"a:step", "a:stop"}, {}, {"b:start"}, {"b:step", "b:stop"}}));
    EXPECT_FALSE(stack->IsEmpty()) << "b leaves at the next step";
    stack->Process(&STEP);
    EXPECT_TRUE(stack->IsEmpty());
    ASSERT_EQ(stack->GetHistory().size(), 2u);
    EXPECT_STREQ(stack->GetHistory()[0]->GetName().GetText(), "b") << "newest first";
}

TEST_F(iacCoCommandStackTest, TheHistoryKeepsTheTenMostRecent)
{
    for (int i = 0; i < 11; ++i)
    {
        ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "c" + std::to_string(i), 1)));
        // Three steps see a one-step command through: start, step and finish, leave. Each command
        // therefore enters an empty queue and reaches the history before the next one.
        Steps(3);
    }
    EXPECT_TRUE(stack->IsEmpty());
    // Eleven commands passed through. The last one, c10, pushed out and deleted c0, which leaves
    // c10 to c1 from front to back.
    ASSERT_EQ(stack->GetHistory().size(), 10u);
    EXPECT_TRUE(Logged(log, "c0:gone"));
    EXPECT_FALSE(Logged(log, "c1:gone"));
    EXPECT_STREQ(stack->GetHistory().back()->GetName().GetText(), "c1");
}

TEST_F(iacCoCommandStackTest, ClearStopsTheRunningCommandWithError128AndEmptiesTheNames)
{
    for (const char* n : {"a", "b", "c"})
        ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, n, 0)));
    Steps(2);
    // Still usable after Clear because the history takes over the ownership of cleared commands.
    sbCommand* running = stack->GetCurrent();
    stack->Clear();
    EXPECT_TRUE(stack->IsEmpty());
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(Name(i), "");
    EXPECT_EQ(running->GetError(), iacERROR_CLEARED);
    EXPECT_TRUE(Logged(log, "a:stop")) << "its task gives back what it holds";
    EXPECT_FALSE(Logged(log, "b:stop")) << "the waiting ones never ran";
    ASSERT_EQ(stack->GetHistory().size(), 3u);
    // The history is newest first, so index 2 of 3 means the running head was moved there before
    // the waiting ones.
    EXPECT_EQ(stack->GetHistory()[2].get(), running);
}

TEST_F(iacCoCommandStackTest, RemoveTakesOutOnlyAQueuedCommandAndKeepsItAlive)
{
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "a", 1)));
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "b", 1)));
    // Never queued, so Remove must find nothing and leave the count at 2.
    iacCommandOwner stranger = iacTestCommand(&log, "x", 1);
    EXPECT_FALSE(stack->Remove(stranger.get()));
    EXPECT_EQ(stack->GetCount(), 2u);
    sbCommand* head = stack->GetCurrent();
    // The owner returned here keeps the command alive to the end of the test, hence no "a:gone"
    // line. The names close up: "b" moves from slot 1 to slot 0 and slot 1 becomes empty.
    iacCommandOwner a = stack->Remove(head);
    EXPECT_EQ(a.get(), head) << "handed back to the caller";
    EXPECT_EQ(Name(0), "b");
    EXPECT_EQ(Name(1), "");
    EXPECT_FALSE(Logged(log, "a:gone"));
}

TEST_F(iacCoCommandStackTest, ARunningCommandDeletedWithTheStackIsStoppedFirst)
{
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "hose", 0)));
    Steps(2);
    stack.reset();
    // With the deletion as the last line, the "hose:stop" found next must have come before it.
    EXPECT_EQ(log.back(), "hose:gone");
    EXPECT_TRUE(Logged(log, "hose:stop"));
}

TEST_F(iacCoCommandStackTest, TheSaveBlockIsOnlyFromVersionTwoAndLeavesOutCommandsMadeWithoutTheFactory)
{
    ASSERT_TRUE(stack->PushBack(iacTestCommand(&log, "a", 1)));
    struct Case
    {
        // The version passed to Serialize decides whether there is a block at all: version 1
        // writes no byte, 2 and 7 write the same 13.
        uint32_t version;
        uint32_t bytes;
    } cases[] = {{1, 0}, {2, 13}, {7, 13}}; // BEGIN, version 2, no command (u32 0), END
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(stack->Serialize(out, c.version));
        EXPECT_EQ(out.GetPosition(), c.bytes);
        if (c.bytes == 0)
            continue;
        iacCoCommandStack loaded;
        kxStreamBin in;
        in.CopyFrom(out.GetBuffer(), out.GetPosition(), 0);
        EXPECT_TRUE(loaded.Serialize(in, c.version));
        // The reader must use up exactly what was written, even with no command in it, or whatever
        // follows in a save would be read from the wrong place.
        EXPECT_EQ(in.GetPosition(), 13u);
        EXPECT_TRUE(loaded.IsEmpty());
    }
    // A block marked with a newer version than the stack writes. Serialize still returns true; the
    // refusal shows only in the reported error.
    const uint8_t newer[] = {0xAA, 0xAA, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0xCC, 0xCC, 0xBB, 0xBB};
    kxStreamBin in;
    in.CopyFrom(newer, sizeof newer, 0);
    EXPECT_TRUE(stack->Serialize(in, 2));
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"Incompatible file version. Unable to load file"});
}
