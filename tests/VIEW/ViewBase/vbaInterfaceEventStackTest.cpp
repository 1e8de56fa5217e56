// The typed pushes of the interface event stack: the type and the fields each one fills.
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(vbaInterfaceEventStack, EachPushFillsItsTypeAndFields)
{
    const struct
    {
        const char* name;
        std::function<void(vbaInterfaceEventStack&)> push;
        int32_t type;
        int32_t payload;
        int32_t argument;
        const char* text;
    } cases[] = {
        {"change state", [](auto& s) { s.PushChangeState(5, "PAGE_HOME", 3); }, 6, 5, 3, "PAGE_HOME"},
        {"change state without page", [](auto& s) { s.PushChangeState(0, nullptr, 0); }, 6, 0, 0, ""},
        {"briefing done", [](auto& s) { s.PushBriefingDone("CamA"); }, 10, 0, 0, "CamA"},
        {"level loaded", [](auto& s) { s.PushLevelLoaded(); }, 9, 0, 0, ""},
        {"quit", [](auto& s) { s.PushQuitApplication(); }, 11, 0, 0, ""},
        {"load", [](auto& s) { s.PushLoad("Missions\\m01.level", 2, 4); }, 22, 4, 2, "Missions\\m01.level"},
        {"save", [](auto& s) { s.PushSave("Save\\Slot1"); }, 23, 0, 0, "Save\\Slot1"},
        {"abandon", [](auto& s) { s.PushAbandonGame(); }, 24, 0, 0, ""},
        {"back to play", [](auto& s) { s.PushBackToPlay(); }, 25, 0, 0, ""},
        {"scoring done", [](auto& s) { s.PushScoringDone(); }, 27, 0, 0, ""},
        {"deselected", [](auto& s) { s.PushEntityDeselected(5000007); }, 2, 5000007, 0, ""},
        {"any", [](auto& s) { s.PushEvent(13, 77); }, 13, 77, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        vbaInterfaceEventStack stack;
        c.push(stack);
        ASSERT_EQ(stack.GetCount(), 1u);
        const wbEvent* event = stack.Get(0);
        EXPECT_EQ(event->type, c.type);
        EXPECT_EQ(event->argument1, c.payload);
        EXPECT_EQ(event->argument2, c.argument);
        EXPECT_STREQ(event->text1.GetText(), c.text);
    }
}
