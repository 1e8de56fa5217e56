// The in-game panels' own rules: the message queue skips a repeat of the message being shown, and
// minimap markers keep distinct ids that are never 0.
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpMinimapRenderView.h"

#include <gtest/gtest.h>

TEST(vpMessagesManager, AMessageLikeTheOneShownIsSkipped)
{
    vpMessagesManager messages;
    messages.AddMessage("VOCAL_A", "&A", 0.0f, 0.0f, 5.2f);
    messages.AddMessage("VOCAL_A", "&A", 0.0f, 0.0f, 5.2f); // nothing shown yet: both queue
    ASSERT_EQ(messages.GetQueue().size(), 2u);
    ASSERT_TRUE(messages.ShowNext());
    const struct
    {
        const char* voice;
        const char* text;
        bool queued;
    } cases[] = {{"VOCAL_A", "&B", false}, {"VOCAL_B", "&A", false}, {"VOCAL_B", "&B", true}, {nullptr, nullptr, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.voice ? c.voice : "null");
        const size_t before = messages.GetQueue().size();
        messages.AddMessage(c.voice, c.text, 1.0f, 2.0f, 3.0f);
        EXPECT_EQ(messages.GetQueue().size(), before + (c.queued ? 1 : 0));
    }
    messages.ClearAllMessages();
    EXPECT_TRUE(messages.GetQueue().empty());
    EXPECT_EQ(messages.GetShown(), nullptr);
    EXPECT_FALSE(messages.ShowNext());
}

TEST(vpMinimapRenderView, MarkersHaveDistinctIdsAndUnknownIdsDoNothing)
{
    vpMinimapRenderView minimap;
    const int32_t a = minimap.AddObjectiveFocus(1.0f, 2.0f);
    const int32_t b = minimap.AddInstantFocus(3.0f, 4.0f, 2.0f);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    minimap.RemoveFocus(a);
    EXPECT_NE(minimap.AddObjectiveFocus(0.0f, 0.0f), a) << "ids are not reused";
    minimap.UpdateFocusPos(999, 1.0f, 1.0f);
    minimap.RemoveFocus(0);
    EXPECT_EQ(minimap.GetFocusCount(), 2u);
    ASSERT_NE(minimap.FindFocus(b), nullptr);
    EXPECT_FALSE(minimap.FindFocus(b)->objective);
    EXPECT_FLOAT_EQ(minimap.FindFocus(b)->duration, 2.0f);
}
