// The interface event stack: typed pushes and their fields, listeners inside Push, consumers reading
// once a frame and the purge that follows, and the heap its events live on.
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/OverlayWidget/moWidget.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

TEST(vbaInterfaceEventStack, EachPushFillsItsTypeAndFields)
{
    moWidget button;
    button.SetName("BUT_OK");
    const struct
    {
        const char* name;
        std::function<void(vbaInterfaceEventStack&)> push;
        int32_t type;
        intptr_t payload;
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
        {"selected", [](auto& s) { s.PushEntitySelected(4000001); }, 1, 4000001, 0, ""},
        {"deselected", [](auto& s) { s.PushEntityDeselected(5000007); }, 2, 5000007, 0, ""},
        {"hovered", [](auto& s) { s.PushTargetHovered(77); }, 4, 77, 0, ""},
        {"unhovered", [](auto& s) { s.PushTargetUnhovered(); }, 5, 0, 0, ""},
        // A widget event names its widget: the widget may be gone when the event is read.
        {"widget pressed", [&](auto& s) { s.PushWidgetPressed(&button); }, 13, 0, 0, "BUT_OK"},
        {"widget shown", [&](auto& s) { s.PushWidgetEvent(16, &button); }, 16, 0, 0, "BUT_OK"},
        {"no widget", [](auto& s) { s.PushWidgetEvent(14, nullptr); }, 14, 0, 0, ""},
        {"any", [](auto& s) { s.PushEvent(13, 77); }, 13, 77, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        vbaInterfaceEventStack stack;
        c.push(stack);
        ASSERT_EQ(stack.GetCount(), 1u);
        const vbaInterfaceEvent* event = vbaInterfaceEvent::s_From(stack.Get(0));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->type, c.type);
        EXPECT_EQ(event->GetPayload(), c.payload);
        EXPECT_EQ(event->argument1, static_cast<int32_t>(c.payload));
        EXPECT_EQ(event->GetArgument(), c.argument);
        EXPECT_STREQ(event->GetText().GetText(), c.text);
    }
    vbaInterfaceEventStack stack;
    stack.PushChatLine(kxWString(u"Ann: hello"));
    const vbaInterfaceEvent* line = vbaInterfaceEvent::s_From(stack.Get(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->type, vbaEVENT_CHAT_LINE);
    EXPECT_EQ(std::u16string(line->wideText.GetText()), u"Ann: hello");
}

TEST(vbaInterfaceEventStack, ListenersSeeEachEventInsidePushBeforeItIsQueued)
{
    struct Seen
    {
        std::vector<int32_t> types;
        std::vector<uint32_t> queuedAtCall;
        vbaInterfaceEventStack* stack;
    } seen{{}, {}, nullptr};
    vbaInterfaceEventStack stack;
    seen.stack = &stack;
    stack.AddListener({[](wbEvent* event, void* user) {
                           auto* s = static_cast<Seen*>(user);
                           ASSERT_NE(vbaInterfaceEvent::s_From(event), nullptr);
                           s->types.push_back(event->type);
                           s->queuedAtCall.push_back(s->stack->GetCount());
                       },
                       &seen});
    stack.PushEntitySelected(3);
    stack.PushEntityDeselected(3);
    stack.PushTargetHovered(3);
    stack.PushTargetUnhovered();
    EXPECT_EQ(seen.types, (std::vector<int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(seen.queuedAtCall, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(stack.GetCount(), 4u);
}

namespace
{
// Every event the consumer has not read yet, now read.
std::vector<int32_t> ReadAll(vbaInterfaceEventStack& stack, uint32_t bit)
{
    std::vector<int32_t> types;
    for (wbEvent* e = stack.GetNext(bit, nullptr); e; e = stack.GetNext(bit, e))
        types.push_back(e->type);
    return types;
}
} // namespace

// The frame order: upkeep (purge and age), the state manager reads, a page button pushes event 6, the
// services read everything and purge. The late event reaches the state manager next frame and is
// deleted only once it has read it.
TEST(vbaInterfaceEventStack, AnEventPushedAfterAReaderReadActsNextFrameAndIsPurgedOnceAllRead)
{
    vbaInterfaceEventStack stack;
    const uint32_t stateManager = stack.AllocConsumer();
    const uint32_t services = stack.AllocConsumer();
    ASSERT_NE(stateManager, services);

    stack.Update();
    EXPECT_TRUE(ReadAll(stack, stateManager).empty());
    stack.PushChangeState(5, "PAGE_OPTION", 0);
    EXPECT_EQ(ReadAll(stack, services), std::vector<int32_t>{6});
    stack.Purge();
    ASSERT_EQ(stack.GetCount(), 1u) << "the state manager has not read it yet";

    stack.Update(); // next frame
    EXPECT_EQ(stack.Get(0)->age, 2);
    EXPECT_EQ(ReadAll(stack, stateManager), std::vector<int32_t>{6});
    EXPECT_TRUE(ReadAll(stack, services).empty()) << "each reader sees an event once";
    stack.Purge();
    EXPECT_EQ(stack.GetCount(), 0u);
}

namespace
{
// Live blocks and bytes of heap 9 "_VIEW", where the interface's events live.
struct ViewHeap
{
    int32_t blocks;
    uint32_t bytes;
};

ViewHeap ViewHeapNow()
{
    return {kxGetMem()->GetHeapBlocks(kxHEAP_VIEW), kxGetMem()->GetHeapBytes(kxHEAP_VIEW)};
}

void ExpectEventsLive(const ViewHeap& before, int32_t events)
{
    const ViewHeap now = ViewHeapNow();
    EXPECT_EQ(now.blocks, before.blocks + events);
    EXPECT_EQ(now.bytes, before.bytes + uint32_t(events) * uint32_t(sizeof(vbaInterfaceEvent)));
}
} // namespace

// The memory statistics count every interface event on "_VIEW" while it lives, whoever made it (a
// push helper, or a sender that builds its own) and however it goes: purged once read, consumed by
// a listener inside Push, deleted with the stack, or dropped by its sender unposted.
TEST(vbaInterfaceEventStack, EveryEventIsCountedOnTheViewHeapUntilItIsDeleted)
{
    enum End
    {
        PURGED,
        CONSUMED,
        STACK_GONE
    };
    const struct
    {
        const char* name;
        bool senderBuilt;
        End end;
    } cases[] = {
        {"pushed by a helper, purged once read", false, PURGED},
        {"built by its sender, purged once read", true, PURGED},
        {"consumed by a listener inside Push", false, CONSUMED},
        {"built by its sender, consumed by a listener", true, CONSUMED},
        {"still queued when the stack goes", false, STACK_GONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ViewHeap before = ViewHeapNow();
        std::optional<vbaInterfaceEventStack> stack(std::in_place);
        const uint32_t reader = stack->AllocConsumer();
        // A consuming listener notes the heap as it sees the event.
        int32_t blocksInPush = -1;
        if (c.end == CONSUMED)
            stack->AddListener({[](wbEvent* event, void* user) {
                                    *static_cast<int32_t*>(user) = kxGetMem()->GetHeapBlocks(kxHEAP_VIEW);
                                    event->consumed = true;
                                },
                                &blocksInPush});
        if (c.senderBuilt)
        {
            auto* load = new vbaInterfaceEvent(vbaEVENT_LOAD, 2);
            load->SetText("Harbour.level");
            load->SetArgument(1);
            stack->Push(load);
        }
        else
            stack->PushLevelLoaded();

        if (c.end == CONSUMED)
        {
            EXPECT_EQ(blocksInPush, before.blocks + 1);
            EXPECT_EQ(stack->GetCount(), 0u);
        }
        else
        {
            ASSERT_EQ(stack->GetCount(), 1u);
            ExpectEventsLive(before, 1);
        }
        if (c.end == PURGED)
        {
            ReadAll(*stack, reader);
            stack->Purge();
            EXPECT_EQ(stack->GetCount(), 0u);
        }
        else if (c.end == STACK_GONE)
            stack.reset();
        ExpectEventsLive(before, 0);
    }

    const ViewHeap before = ViewHeapNow();
    auto* unposted = new vbaInterfaceEvent(vbaEVENT_LOAD, 0);
    ExpectEventsLive(before, 1);
    delete unposted;
    ExpectEventsLive(before, 0);
}
