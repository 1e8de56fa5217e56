// The interface services: the selection list kept from the selection events, the read-and-purge of
// every event, the widget hooks and the text tags.
#include "VIEW/ViewBase/vbaServices.h"

#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Copies the selection list into a vector, so that a test can compare content and order in one
// expectation.
std::vector<uint32_t> Selection(const vbaServices& services)
{
    return {services.GetSelectionList().begin(), services.GetSelectionList().end()};
}
} // namespace

TEST(vbaServices, TheSelectionListFollowsTheSelectionEvents)
{
    // Type 1 selects and type 2 deselects, with uid 0 meaning the whole selection. In the fourth
    // row, 7, 3 and 9 are selected and 3 is taken out, which leaves 7, 9 in their old order.
    const struct
    {
        const char* name;
        std::vector<std::pair<int32_t, uint32_t>> events; // type, uid
        std::vector<uint32_t> selection;
    } cases[] = {
        {"in selection order", {{1, 7}, {1, 3}, {1, 9}}, {7, 3, 9}},
        {"a listed uid selected again stays once, in its place", {{1, 7}, {1, 3}, {1, 7}}, {7, 3}},
        {"select 0 empties", {{1, 7}, {1, 3}, {1, 0}}, {}},
        {"deselect one", {{1, 7}, {1, 3}, {1, 9}, {2, 3}}, {7, 9}},
        {"deselect an unlisted uid", {{1, 7}, {2, 8}}, {7}},
        {"deselect 0 empties", {{1, 7}, {1, 3}, {2, 0}}, {}},
        {"hover and other types leave it", {{1, 7}, {4, 3}, {5, 0}, {6, 0}}, {7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New services for each case, so each one starts from an empty selection.
        vbaServices services;
        services.Create();
        // No Update follows the pushes: the list is already right when PushEvent returns.
        for (const auto& [type, uid] : c.events)
            services.GetEventStack()->PushEvent(type, uid);
        EXPECT_EQ(Selection(services), c.selection);
        EXPECT_EQ(vbaServices::s_GetSelectionList(), &services.GetSelectionList());
    }
    // The last services went out of scope with the loop, and the static access must not keep
    // pointing at their list.
    EXPECT_EQ(vbaServices::s_GetSelectionList(), nullptr);
}

TEST(vbaServices, UpdateReadsEveryEventAndPurgesWhatAllConsumersRead)
{
    vbaServices services;
    services.Create();
    vbaInterfaceEventStack* events = services.GetEventStack();
    // The reader is allocated before the pushes, so both events have to wait for it.
    const uint32_t reader = events->AllocConsumer();
    events->PushEntitySelected(4);
    events->PushQuitApplication();
    services.Update(nullptr);
    EXPECT_EQ(events->GetCount(), 2u) << "the other reader has not read them";
    // Each call moves this reader's own place forward, and null means that it has caught up. Only
    // then can the purge delete the events.
    while (events->GetNext(reader, nullptr))
    {
    }
    services.Update(nullptr);
    EXPECT_EQ(events->GetCount(), 0u);

    // A freed consumer no longer holds events back.
    events->FreeConsumer(reader);
    events->PushLevelLoaded(); // nobody else reads it: the services' purge still deletes it
    services.Update(nullptr);
    EXPECT_EQ(events->GetCount(), 0u);
}

TEST(vbaServices, WidgetHooksPushTheirEventsWithTheWidgetUntilRelease)
{
    vbaServices services;
    services.Create();
    services.Init(nullptr);
    moWidget widget;
    widget.SetName("BUT_HOOKED");
    vbaInterfaceEventStack* events = services.GetEventStack();
    // Visibility and enabling are flipped rather than set to a fixed value, so there is a real
    // change whatever the widget starts with.
    widget.SetVisible(!widget.IsVisible());
    widget.SetEnabled(!widget.IsEnabled());
    T_MO_INPUT_STATE input{};
    EXPECT_TRUE(moWidget::s_GetHooks().onButtonDown(&widget, MO_ACTION_PRIMARY, input));
    EXPECT_FALSE(moWidget::s_GetHooks().onButtonDown(&widget, MO_ACTION_DRAG, input));
    EXPECT_FALSE(moWidget::s_GetHooks().onButtonUp(&widget, MO_ACTION_PRIMARY, input));
    moWidget::s_GetHooks().onFocus(&widget, true);
    moWidget::s_GetHooks().onFocus(&widget, false);
    std::vector<int32_t> types;
    for (uint32_t i = 0; i < events->GetCount(); ++i)
    {
        const vbaInterfaceEvent* e = vbaInterfaceEvent::s_From(events->Get(i));
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetText().GetText(), "BUT_HOOKED");
        types.push_back(e->type);
    }
    // The list has five types for seven actions, so not every hook call leads to an event. The
    // order is that of the actions.
    EXPECT_EQ(types, (std::vector<int32_t>{16, 17, 13, 14, 15}));

    services.Release();
    EXPECT_EQ(moWidget::s_GetHooks().onButtonDown, nullptr);
    EXPECT_EQ(moWidget::s_GetHooks().onVisible, nullptr);
    // The stack outlives Release, so its count can still be compared before and after the change
    // of visibility.
    const uint32_t queued = events->GetCount();
    widget.SetVisible(!widget.IsVisible());
    EXPECT_EQ(events->GetCount(), queued);
}

TEST(vbaServices, ReplaceTextTagsPutsTheMessagePlayerNameInPlaceOfItsTag)
{
    // In "@@@PLAYER_NAME!" the first two characters open no tag and are stepped over, which leaves
    // a single "@" before the name and nothing to replace. With four, the step lands exactly on
    // "@@PLAYER_NAME", which becomes "Ann" behind the two characters already passed.
    const struct
    {
        const char16_t* name;
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"Ann", u"Player @@PLAYER_NAME has joined", u"Player Ann has joined"},
        {u"", u"Player @@PLAYER_NAME has left", u"Player (?) has left"},
        {u"Ann", u"@@PLAYER_NAME@@PLAYER_NAME", u"AnnAnn"},
        {u"Ann", u"a @@PLAYERS and @@ alone @@", u"a @@PLAYERS and @@ alone @@"},
        // The scan steps two characters past an "@@" that opens no tag.
        {u"Ann", u"@@@PLAYER_NAME!", u"@@@PLAYER_NAME!"},
        {u"Ann", u"@@@@PLAYER_NAME!", u"@@Ann!"},
        {u"Ann", u"Chief @@STAR_FIRST_NAME @@STAR_LAST_NAME", u"Chief @@STAR_FIRST_NAME @@STAR_LAST_NAME"},
        // A name holding the tag is inserted as it is and never scanned again.
        {u"@@PLAYER_NAME", u"x @@PLAYER_NAME y", u"x @@PLAYER_NAME y"},
        {u"@@", u"@@PLAYER_NAME_", u"@@_"},
        {u"Ann", u"", u""},
    };
    for (const auto& c : cases)
    {
        // Narrowing character by character is enough for the trace, because the inputs are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in)));
        vbaServices::s_SetMessagePlayerName(kxWString(c.name));
        kxWString out;
        vbaServices::s_ReplaceTextTags(kxWString(c.in), out);
        // The text pointer may be null for an empty result, and a std::u16string must not be built
        // from null.
        EXPECT_EQ(std::u16string(out.GetText() ? out.GetText() : u""), std::u16string(c.out));
        // The one-argument form works on its own input and must agree with the two-argument form.
        kxWString inPlace(c.in);
        vbaServices::s_ReplaceTextTags(inPlace);
        EXPECT_EQ(std::u16string(inPlace.GetText() ? inPlace.GetText() : u""), std::u16string(c.out));
    }
    // The star tags stayed as they were in the table, where no star names were set. With names
    // set, the same tags are replaced.
    vbaServices::s_SetStarNames(kxWString(u"Jo"), kxWString(u"Blaze"));
    kxWString out;
    vbaServices::s_ReplaceTextTags(kxWString(u"@@STAR_FIRST_NAME @@STAR_LAST_NAME"), out);
    EXPECT_EQ(std::u16string(out.GetText()), u"Jo Blaze");
    // The names are static and would otherwise carry over into later tests.
    vbaServices::s_SetStarNames(kxWString(), kxWString());
    vbaServices::s_SetMessagePlayerName(kxWString());
}
