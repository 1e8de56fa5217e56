/*
 * Exercises an event queue that up to 32 consumers read independently, each known by one bit. A
 * pushed event first goes to the listeners, and one that a listener consumes is deleted without
 * being queued. GetNext marks an event with the reader's bit, and Purge deletes the events marked
 * by all consumers registered at that moment; Update purges and then ages the rest. The stack owns
 * what is pushed, so a pointer to an event is good only until the event is consumed or purged.
 * Counting deletions in the event's destructor makes that ownership visible.
 */
#include "WORLD/WorldBase/wbEventStack.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// An event that counts its deletions, so that the tests see when the stack deletes it.
struct CountedEvent : wbEvent
{
    CountedEvent(int32_t type, int* deletions) : wbEvent(type, 0, 0), deletions(deletions) {}
    ~CountedEvent() override { ++*deletions; }
    int* deletions;
};

// Types of every event a consumer reads with the GetNext loop.
std::vector<int32_t> ReadAll(wbEventStack& stack, uint32_t bit)
{
    std::vector<int32_t> types;
    // Handing the last event back continues behind it. Each step marks the event for this bit, so
    // a second pass returns nothing, and no purge may run in between.
    for (wbEvent* e = stack.GetNext(bit, nullptr); e; e = stack.GetNext(bit, e))
        types.push_back(e->type);
    return types;
}

// Walks by index and leaves the marks alone, so a test can look at the queue without changing what
// Purge will do.
std::vector<int32_t> Queued(const wbEventStack& stack)
{
    std::vector<int32_t> types;
    for (uint32_t i = 0; i < stack.GetCount(); ++i)
        types.push_back(stack.Get(i)->type);
    return types;
}

class wbEventStackTest : public ::testing::Test
{
protected:
    // The returned pointer is for comparing and inspecting; the stack deletes the event. After a
    // listener has consumed it, the pointer is already dead on return.
    wbEvent* Push(int32_t type)
    {
        wbEvent* e = new CountedEvent(type, &deletions);
        stack.Push(e);
        return e;
    }

    // Declared before the stack so that it is still alive when the stack's destructor deletes the
    // remaining events, whose destructors write to it.
    int deletions = 0;
    wbEventStack stack;
};
} // namespace

TEST(wbEventTest, StartsAtAgeOneWithNothingSeen)
{
    wbEvent e(7, 11, -3);
    EXPECT_EQ(e.type, 7);
    EXPECT_EQ(e.argument1, 11);
    EXPECT_EQ(e.argument2, -3);
    EXPECT_EQ(e.age, 1);
    EXPECT_FALSE(e.consumed);
    EXPECT_EQ(e.seenMask, 0u);
    EXPECT_EQ(e.data1, 0);
    EXPECT_EQ(e.data2, 0);
    EXPECT_TRUE(e.text1.IsEmpty());
    EXPECT_TRUE(e.text2.IsEmpty());
}

TEST_F(wbEventStackTest, ConsumersTakeTheLowestFreeBitUntilAllThirtyTwoAreTaken)
{
    // Hand out bits 1 and 4 by taking 1, 2, 4 and giving 2 back: the mask is 0x5.
    EXPECT_EQ(stack.AllocConsumer(), 0x1u);
    EXPECT_EQ(stack.AllocConsumer(), 0x2u);
    EXPECT_EQ(stack.AllocConsumer(), 0x4u);
    // Giving back 0x2 turns the mask 0x7 into 0x5, and the next request fills that gap instead of
    // taking 0x8.
    EXPECT_TRUE(stack.FreeConsumer(0x2));
    ASSERT_EQ(stack.GetConsumerMask(), 0x5u);
    EXPECT_EQ(stack.AllocConsumer(), 0x2u);
    EXPECT_EQ(stack.GetConsumerMask(), 0x7u);

    // Bits 0 to 2 are taken, so these requests fill 3 to 31. The shift uses an unsigned 1 because
    // i reaches 31.
    for (int i = 3; i < 32; ++i)
        EXPECT_EQ(stack.AllocConsumer(), 1u << i);
    EXPECT_EQ(stack.GetConsumerMask(), 0xFFFFFFFFu);
    // Zero means that no bit was free. PeekNext treats a zero bit as "show every event", so a
    // caller has to check the result before reading with it.
    EXPECT_EQ(stack.AllocConsumer(), 0u) << "all 32 bits taken";
}

TEST_F(wbEventStackTest, AnEventLivesUntilEveryConsumerHasReadIt)
{
    const uint32_t first = stack.AllocConsumer();
    const uint32_t second = stack.AllocConsumer();
    Push(1);

    EXPECT_EQ(ReadAll(stack, first), std::vector<int32_t>{1});
    EXPECT_TRUE(ReadAll(stack, first).empty()) << "a consumer reads each event once";
    // The consumer mask is 0x3 and the event carries 0x1, so it stays until the second reader adds
    // 0x2.
    stack.Purge();
    EXPECT_EQ(stack.GetCount(), 1u) << "consumer 2 has not read it";
    EXPECT_EQ(deletions, 0);

    EXPECT_EQ(ReadAll(stack, second), std::vector<int32_t>{1});
    stack.Purge();
    EXPECT_EQ(stack.GetCount(), 0u);
    EXPECT_EQ(deletions, 1);
}

TEST_F(wbEventStackTest, PurgeKeepsTheOrderOfTheEventsItLeaves)
{
    const uint32_t bit = stack.AllocConsumer();
    for (int32_t type = 1; type <= 5; ++type)
        Push(type);
    // Read 2 and 4 only: GetNext marks the first unread, so peek past the others.
    stack.GetNext(bit, stack.Get(0));
    // Index 2 holds event 3, so the search starts behind it and marks event 4. Both reads come
    // before the purge, which would shift the indexes.
    stack.GetNext(bit, stack.Get(2));
    stack.Purge();
    EXPECT_EQ(Queued(stack), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(deletions, 2);
}

TEST_F(wbEventStackTest, WithoutConsumersPurgeDeletesEverything)
{
    Push(1);
    Push(2);
    // With an empty consumer mask there is no reader left to wait for, so unread events go as
    // well.
    stack.Purge();
    EXPECT_EQ(stack.GetCount(), 0u);
    EXPECT_EQ(deletions, 2);
}

TEST_F(wbEventStackTest, FreeingAConsumerThatNeverReadMakesTheEventPurgeable)
{
    const uint32_t reader = stack.AllocConsumer();
    const uint32_t idle = stack.AllocConsumer();
    Push(1);
    ReadAll(stack, reader);
    stack.Purge();
    ASSERT_EQ(stack.GetCount(), 1u);
    // The mask shrinks from 0x3 to 0x1, which the event already carries. A consumer that stops
    // reading has to be freed, or it holds back the events it has not read.
    stack.FreeConsumer(idle);
    stack.Purge();
    EXPECT_EQ(stack.GetCount(), 0u);
}

TEST_F(wbEventStackTest, AConsumerGivenAFreedBitSeesTheEventsItsPredecessorRead)
{
    const uint32_t keeper = stack.AllocConsumer();
    const uint32_t leaver = stack.AllocConsumer();
    Push(1);
    ReadAll(stack, leaver);
    // Freeing also clears this bit in the queued events. Otherwise the newcomer, which gets the
    // same bit, would pass over event 1 as already read.
    stack.FreeConsumer(leaver);
    const uint32_t newcomer = stack.AllocConsumer();
    ASSERT_EQ(newcomer, leaver);
    EXPECT_EQ(ReadAll(stack, newcomer), std::vector<int32_t>{1});
    (void)keeper;
}

TEST_F(wbEventStackTest, ALateConsumerSeesEventsPushedBeforeItCame)
{
    const uint32_t early = stack.AllocConsumer();
    Push(1);
    const uint32_t late = stack.AllocConsumer();
    Push(2);
    // Registering marks nothing as read, so events still queued from earlier are new to the late
    // consumer.
    EXPECT_EQ(ReadAll(stack, late), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ReadAll(stack, early), (std::vector<int32_t>{1, 2}));
}

TEST_F(wbEventStackTest, GetNextAfterAPurgedEventRestartsFromTheOldest)
{
    const uint32_t a = stack.AllocConsumer();
    const uint32_t b = stack.AllocConsumer();
    wbEvent* gone = Push(1);
    Push(2);
    Push(3);
    // Both read event 1; b reads everything.
    ASSERT_EQ(stack.GetNext(a, nullptr), gone);
    ReadAll(stack, b);
    // A stale pointer must not be dereferenced: remember its address as a plain value.
    const wbEvent* stale = gone;
    stack.Purge();
    ASSERT_EQ(Queued(stack), (std::vector<int32_t>{2, 3}));
    // The old pointer is merely compared with the queued addresses. It matches none, so the search
    // begins at the oldest event, and a has not read event 2 yet.
    wbEvent* next = stack.GetNext(a, stale);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->type, 2);
}

TEST_F(wbEventStackTest, PeekNextDoesNotMarkAndBitZeroSeesEveryEvent)
{
    const uint32_t bit = stack.AllocConsumer();
    wbEvent* first = Push(1);
    wbEvent* second = Push(2);
    EXPECT_EQ(stack.PeekNext(bit, nullptr), first);
    EXPECT_EQ(stack.PeekNext(bit, nullptr), first) << "peeking marks nothing";
    EXPECT_EQ(first->seenMask, 0u);

    ASSERT_EQ(stack.GetNext(bit, nullptr), first);
    EXPECT_EQ(stack.PeekNext(bit, nullptr), second) << "the read event is passed over";
    EXPECT_EQ(stack.PeekNext(0, nullptr), first) << "bit 0 returns the next event whatever its mask";
    // Passing the first event moves on by position, since bit 0 has no marks to skip by; after the
    // last event the result is null.
    EXPECT_EQ(stack.PeekNext(0, first), second);
    EXPECT_EQ(stack.PeekNext(0, second), nullptr);
}

TEST_F(wbEventStackTest, UpdatePurgesThenAgesTheSurvivors)
{
    const uint32_t bit = stack.AllocConsumer();
    wbEvent* kept = Push(1);
    Push(2);
    stack.GetNext(bit, kept); // reads event 2 only
    stack.Update();
    ASSERT_EQ(Queued(stack), std::vector<int32_t>{1});
    // Events start at age 1 and gain one in each Update they survive, so this one goes from 1 to 2
    // and then to 3.
    EXPECT_EQ(kept->age, 2);
    stack.Update();
    EXPECT_EQ(kept->age, 3);
}

namespace
{
void ConsumeType5(wbEvent* event, void* /*user*/)
{
    if (event->type == 5)
        event->consumed = true;
}

struct ListenerLog
{
    std::vector<int> calls;
    wbEventStack* stack = nullptr;
    // A null callback switches the removal off, so the same listener can serve rounds with and
    // without it.
    wbEventObserver removeDuringCall{nullptr, nullptr};
};

void LogFirst(wbEvent* /*event*/, void* user)
{
    auto* log = static_cast<ListenerLog*>(user);
    log->calls.push_back(1);
    // Removes a listener while the stack is still calling its list, the case in which walking the
    // live list could skip or lose an entry.
    if (log->removeDuringCall.callback)
        log->stack->RemoveListener(log->removeDuringCall);
}

void LogSecond(wbEvent* /*event*/, void* user)
{
    static_cast<ListenerLog*>(user)->calls.push_back(2);
}
} // namespace

TEST_F(wbEventStackTest, AListenerThatConsumesAnEventKeepsItOutOfTheQueue)
{
    stack.AddListener({&ConsumeType5, nullptr});
    stack.AllocConsumer();
    Push(5);
    Push(6);
    EXPECT_EQ(Queued(stack), std::vector<int32_t>{6});
    EXPECT_EQ(deletions, 1) << "the consumed event is deleted at once";
}

TEST_F(wbEventStackTest, ListenersAreCalledInOrderAndMayRemoveOthersDuringTheCall)
{
    ListenerLog log;
    log.stack = &stack;
    stack.AddListener({&LogFirst, &log});
    stack.AddListener({&LogSecond, &log});
    // The first listener removes the second before its turn. The second is still called in this
    // round and is missing from the next.
    log.removeDuringCall = {&LogSecond, &log};
    Push(1);
    EXPECT_EQ(log.calls, (std::vector<int>{1, 2})) << "the round runs on the list as it was";
    EXPECT_EQ(stack.GetListenerCount(), 1u);
    log.calls.clear();
    // Cleared so that the second push tests the shortened list without another removal.
    log.removeDuringCall = {nullptr, nullptr};
    Push(2);
    EXPECT_EQ(log.calls, std::vector<int>{1});
}

TEST_F(wbEventStackTest, RemoveListenerNeedsTheSameCallbackAndUser)
{
    int user = 0;
    stack.AddListener({&ConsumeType5, &user});
    // Callback and user pointer must both match, so one function can be registered for several
    // users and removed for one of them. The last call fails because the entry is already gone.
    EXPECT_FALSE(stack.RemoveListener({&ConsumeType5, nullptr}));
    EXPECT_FALSE(stack.RemoveListener({&LogSecond, &user}));
    EXPECT_TRUE(stack.RemoveListener({&ConsumeType5, &user}));
    EXPECT_FALSE(stack.RemoveListener({&ConsumeType5, &user}));
}

TEST(wbEventStackLifetimeTest, DestroyingTheStackDeletesTheQueuedEvents)
{
    int deletions = 0;
    {
        // The inner scope ends the stack's life before the counter is checked. The consumer has
        // read neither event, and both are deleted all the same.
        wbEventStack stack;
        stack.AllocConsumer();
        stack.Push(new CountedEvent(1, &deletions));
        stack.Push(new CountedEvent(2, &deletions));
        stack.Push(nullptr); // ignored
        EXPECT_EQ(stack.GetCount(), 2u);
    }
    EXPECT_EQ(deletions, 2);
}
