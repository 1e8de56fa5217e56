// The view-state manager: when a request re-enters a state, where a reset leads, and the change-state
// events it carries out in order.
#include "VIEW/ViewWorld/vwStateManager.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "KXLIB/Core/kxPerformanceClock.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

#include <gtest/gtest.h>

// One manager takes all the rows in turn, so each row's expected values depend on the rows before
// it and the rows cannot be reordered on their own.
TEST(vwStateManager, OnlyNewStatesPagesAndArgumentsAreEntered)
{
    vwStateManager states;
    EXPECT_EQ(states.GetState(), vbaSTATE_NONE);
    const struct
    {
        int32_t index;
        const char* page;
        int32_t argument;
        int32_t state;
        // A running total, not a per-row flag: the second row keeps it at 1 because nothing was
        // entered, while repeating PAGE_HOME raises it from 3 to 4. Requesting 8 changes the state
        // yet leaves the total at 4, and 9 changes neither.
        uint32_t enters; // states entered so far
    } requests[] = {{0, nullptr, 0, 0, 1},          {0, nullptr, 0, 0, 1}, // the same state: nothing
                    {0, nullptr, 4, 0, 2},                                  // an argument re-enters it
                    {5, "PAGE_HOME", 0, 5, 3},      {5, "PAGE_HOME", 0, 5, 4}, // a page always
                    {8, nullptr, 0, 8, 4},          {9, nullptr, 0, 8, 4},  {3, nullptr, 0, 3, 5}};
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.enters);
        // The call returns true even for a request that enters nothing, so the result cannot tell
        // whether a state was entered; the count below does that.
        EXPECT_TRUE(states.SetState(r.index, r.page, r.argument));
        EXPECT_EQ(states.GetState(), r.state);
        EXPECT_EQ(states.GetEnterCount(), r.enters);
    }
    // The 4 comes from the third row. The later rows all pass 0, which leaves the stored argument
    // as it was.
    EXPECT_EQ(states.GetArgument(), 4);
}

TEST(vwStateManager, AResetLeadsBackToTheDefaultStateButKeepsTheLoadingPage)
{
    // A page over a game gives way to the game's state, not to the menu's home page; a network game
    // resets to the play state, since the buy state would stop and edit this peer's game alone.
    const struct
    {
        int32_t state;
        const char* page;
        bool game, network;
        int32_t after;
        // The page name left after the reset. It can outlast its state: PAGE_OPTION over a game
        // ends in the buy state with the name still stored, and without a game it becomes
        // PAGE_HOME.
        const char* afterPage;
    } cases[] = {{vbaSTATE_PLAY, nullptr, true, false, vbaSTATE_PLAY, ""},
                 {vbaSTATE_NONE, nullptr, false, false, vbaSTATE_NONE, ""},
                 {vbaSTATE_GENERIC_PAGE, "page_loading", false, false, vbaSTATE_GENERIC_PAGE, "page_loading"},
                 {vbaSTATE_GENERIC_PAGE, "page_loading", true, true, vbaSTATE_GENERIC_PAGE, "page_loading"},
                 {vbaSTATE_GENERIC_PAGE, "PAGE_OPTION", false, false, vbaSTATE_GENERIC_PAGE, "PAGE_HOME"},
                 {vbaSTATE_GENERIC_PAGE, "PAGE_OPTION", true, false, vbaSTATE_BUY, "PAGE_OPTION"},
                 {vbaSTATE_GENERIC_PAGE, "PAGE_LOADGAME", true, true, vbaSTATE_PLAY, "PAGE_LOADGAME"},
                 {vbaSTATE_STORY, nullptr, true, false, vbaSTATE_BUY, ""},
                 {vbaSTATE_CINEMATICS, nullptr, true, false, vbaSTATE_BUY, ""},
                 {vbaSTATE_SCORING, nullptr, true, true, vbaSTATE_PLAY, ""}};
    // The loop writes through this singleton, so it has to exist before the first row.
    ASSERT_TRUE(sbSimuSettings::s_Create());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << " " << (c.page ? c.page : "") << " game " << c.game
                                        << " network " << c.network);
        // Written for every row before the reset, so a network row cannot affect the one after it.
        sbSimuSettings::s_Get()->networkGame = c.network;
        vwStateManager states;
        states.SetState(c.state, c.page, 0);
        states.ResetState(c.game);
        EXPECT_EQ(states.GetState(), c.after);
        EXPECT_STREQ(states.GetPage().GetText(), c.afterPage);
    }
    sbSimuSettings::s_Destroy();
}

TEST(vwStateManager, ChangeStateEventsAreCarriedOutInOrderOnce)
{
    // Declared outside the inner block so that it outlives the manager and its consumer mask can
    // still be read afterwards.
    vbaInterfaceEventStack events;
    {
        vwStateManager states;
        states.Init(&events);
        events.PushChangeState(5, "PAGE_CAMPAIGN", 0);
        // An unrelated event between the two requests: the manager has to get past it to reach the
        // second one in the same update.
        events.PushLevelLoaded();
        events.PushChangeState(1, nullptr, 0);
        states.Update(nullptr);
        EXPECT_EQ(states.GetState(), vbaSTATE_BRIEFING) << "the second request wins";
        // The second request had a null page, which leaves the name set by the first, showing that
        // both were carried out.
        EXPECT_STREQ(states.GetPage().GetText(), "PAGE_CAMPAIGN");
        // Moves away from the briefing state directly, so a replay of the old events in the next
        // update would show.
        states.SetState(0, nullptr, 0);
        states.Update(nullptr);
        EXPECT_EQ(states.GetState(), vbaSTATE_PLAY) << "events already read are not carried out again";
    }
    EXPECT_EQ(events.GetConsumerMask(), 0u) << "the manager gave its consumer bit back";
}

TEST(vwStateManager, ItsSaveBlockIsAnEmptyTaggedBlock)
{
    vwStateManager states;
    // A state is set first to show that it leaves no trace in the bytes written.
    states.SetState(3, nullptr, 0);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(states.Serialize(out, 18));
    // The explicit length makes the comparison cover the block's size as well as its bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize()),
              std::string("\xAA\xAA\xFF\xFF\x01\xCC\xCC\xBB\xBB", 9));
}

// A loaded mission waits with its game clock paused until the player enters the play state.
TEST(vwStateManager, EnteringThePlayStateResumesTheGameClock)
{
    kxPerformanceClock source;
    cglGameClock clock(&source);
    vwStateManager manager;
    manager.SetGameClock(&clock);
    // The clock has to start paused, or the check after entering the play state would prove
    // nothing.
    ASSERT_TRUE(clock.IsPaused());
    manager.SetState(vbaSTATE_BRIEFING, nullptr, 0);
    EXPECT_TRUE(clock.IsPaused());
    manager.SetState(vbaSTATE_PLAY, nullptr, 0);
    EXPECT_FALSE(clock.IsPaused());
    // Paused by hand while already in the play state, so a second entry would be seen as the clock
    // running again.
    clock.Pause();
    manager.SetState(vbaSTATE_PLAY, nullptr, 0);
    EXPECT_TRUE(clock.IsPaused()) << "asking again for the current state enters nothing";
}
