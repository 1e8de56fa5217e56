/*
 * Follows simulation events from PushEvent through the stack to a consumer or an immediate
 * listener, and on to their removal. The fixture creates the static event object for each test and
 * checks that destroying it clears the pointer. Update ages the queued events and purges those
 * already consumed, so a test has to read an event with GetNext before it expects the count to
 * drop.
 */
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbSimuEvents.h"

#include <gtest/gtest.h>

#include <cstring>

class sbSimuEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sbSimuEvents::s_Create());
        events = sbSimuEvents::s_Get();
        ASSERT_NE(events, nullptr);
    }
    void TearDown() override
    {
        sbSimuEvents::s_Destroy();
        EXPECT_EQ(sbSimuEvents::s_Get(), nullptr);
    }

    sbSimuEvents* events = nullptr;
    cglSFrameInfo frame{0.04f, 0.04f, 0, 0.0f, 0.0f, 1.0f, 0};
};

TEST_F(sbSimuEventsTest, RemovalRequestIsSeenByTheConsumerAndPurgedAtALaterTick)
{
    const uint32_t entityManager = events->AllocConsumer();
    ASSERT_NE(entityManager, 0u);
    events->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, 5000123, "NONAME");
    events->Update(&frame); // not seen yet: kept, one tick older
    ASSERT_EQ(events->GetStack().GetCount(), 1u);
    wbEvent* e = events->GetStack().GetNext(entityManager, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, 1);
    EXPECT_EQ(e->argument1, 0);
    EXPECT_EQ(e->argument2, 5000123);
    ASSERT_NE(e->text1.GetBuffer(), nullptr);
    EXPECT_STREQ(e->text1.GetBuffer(), "NONAME");
    EXPECT_EQ(e->age, 2);
    // Passing the last event back continues the walk from it; null means this consumer has nothing
    // more to read.
    EXPECT_EQ(events->GetStack().GetNext(entityManager, e), nullptr);
    // The consumer has read the event by now, so this tick removes it, where the first one kept
    // it.
    events->Update(&frame);
    EXPECT_EQ(events->GetStack().GetCount(), 0u);
}

TEST_F(sbSimuEventsTest, EventWithoutNameKeepsEmptyTexts)
{
    events->AllocConsumer();
    events->PushEvent(3, 1, 2, nullptr);
    wbEvent* e = events->GetStack().Get(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text1.GetLength(), 0);
    EXPECT_EQ(e->text2.GetLength(), 0);
}

TEST_F(sbSimuEventsTest, DestroyDeletesEventsStillQueued)
{
    events->AllocConsumer();
    for (int i = 0; i < 3; ++i)
        events->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, i, "NONAME");
    EXPECT_EQ(events->GetStack().GetCount(), 3u); // TearDown frees them (leak detection checks it)
}

TEST_F(sbSimuEventsTest, ImmediateListenerSeesTheEventBeforeItIsQueued)
{
    struct Seen
    {
        int32_t uid = -1;
        // Neither -1 nor 99 can come from this test's push, so a listener that was not called is
        // told apart from one that saw an empty queue.
        uint32_t queuedAtCall = 99;
    } seen;
    // The lambda has no captures and its one user pointer carries the Seen record, so the event
    // object has to reach it through a static.
    static sbSimuEvents* s_events;
    s_events = events;
    events->GetStack().AddListener({[](wbEvent* e, void* user) {
                                        auto* s = static_cast<Seen*>(user);
                                        s->uid = e->argument2;
                                        s->queuedAtCall = s_events->GetStack().GetCount();
                                    },
                                    &seen});
    events->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, 77, "NONAME");
    EXPECT_EQ(seen.uid, 77);
    EXPECT_EQ(seen.queuedAtCall, 0u);
    EXPECT_EQ(events->GetStack().GetCount(), 1u);
}
