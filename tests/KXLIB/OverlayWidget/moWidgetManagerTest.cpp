// The widget manager: the focus and active chains under the mouse, input routing, keyboard editing,
// deferred deletion and replacement, the hovered widget and the tooltip's place.
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using moWidgetManagerTest = moWidgetFixture;

// Shared by several tests, so a test clears it just before the event it measures. It holds copies
// of the states, which stay readable after the handler has returned.
std::vector<T_MO_INPUT_STATE> g_moves;
bool RecordMove(moWidget*, const T_MO_INPUT_STATE& state)
{
    g_moves.push_back(state);
    return false;
}
} // namespace

// Inheritance is read right after creation: the text colour and font set on the root show up in
// the child, and the child's depth is 0.001 less than the root's 1.0, a step towards the front.
TEST_F(moWidgetManagerTest, RootAndRegistration)
{
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(moWidgetManager::s_Get(), &manager);
    EXPECT_STREQ(root->GetName().GetText(), "ROOT");
    EXPECT_FLOAT_EQ(root->GetDepth(), 1.0f);
    EXPECT_TRUE(root->IsVisible() && root->IsEnabled() && root->IsFocused() && root->IsActive());

    root->SetTextColor(1, 2, 3, 4);
    root->SetFont(2);
    moWidget* child = manager.GetWidget(manager.CreateWidget(root));
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(child->GetDepth(), 0.999f);
    EXPECT_EQ(child->GetStyle().GetTextColor(), root->GetStyle().GetTextColor());
    EXPECT_EQ(child->GetStyle().GetFont(), 2);
    EXPECT_FALSE(child->GetStyle().HasTextHeight()) << "an unset height is not inherited";
    EXPECT_FALSE(child->IsVisible() || child->IsEnabled()) << "a new widget starts hidden and disabled";
    EXPECT_EQ(child->GetParent(), root);
    // Shut down inside the test, so that the singleton pointer can be seen to clear while the
    // manager object still exists. The root and child pointers are not used after this.
    manager.Shutdown();
    EXPECT_EQ(moWidgetManager::s_Get(), nullptr);
}

TEST_F(moWidgetManagerTest, FindWidgetIsExactAndFirstCreatedWins)
{
    moWidget* a = Make(root, "SAME", 0, 0, 1, 1);
    moWidget* page = Make(root, "PAGE", 0, 0, 1, 1);
    moWidget* b = Make(page, "SAME", 0, 0, 1, 1);
    // Gives the empty-name search below a widget that a plain string comparison would match.
    Make(root, "", 0, 0, 1, 1);
    EXPECT_EQ(manager.FindWidget("SAME"), a);
    // The second argument limits the search to what is under that widget: the first SAME was
    // created earlier but lies outside PAGE, so the nested one is found.
    EXPECT_EQ(manager.FindWidget("SAME", page), b);
    EXPECT_EQ(manager.FindWidget("same"), nullptr);
    EXPECT_EQ(manager.FindWidget(""), nullptr) << "an unnamed widget never matches";
    // Type keywords ignore case, unlike the widget names above. An unknown keyword gives -1.
    EXPECT_EQ(moWidgetManager::s_TypeOfKeyword("bUtToN"), 1);
    EXPECT_EQ(moWidgetManager::s_TypeOfKeyword("BTN"), -1);
}

// Follows one pointer through the chains. The focus is worked out again in Update, so each move is
// followed by one before the chains are read.
TEST_F(moWidgetManagerTest, TheFocusFollowsTheMouseAndFreezesWhileAButtonIsHeld)
{
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    moWidget* a = Make(page, "A", 0, 0, 50, 50);
    moWidget* b = Make(page, "B", 60, 0, 30, 30);
    manager.OnMouseMove(10, 10);
    manager.Update();
    EXPECT_EQ(page->GetFocusedChild(), a);
    EXPECT_TRUE(a->IsFocused());
    EXPECT_EQ(page->GetActiveChild(), a) << "the active chain follows";

    manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
    // The point lies in B, which spans 60 to 90, so only the held button can keep the focus on A.
    manager.OnMouseMove(70, 10);
    manager.Update();
    EXPECT_EQ(page->GetFocusedChild(), a) << "frozen while held";
    manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
    manager.Update();
    EXPECT_EQ(page->GetFocusedChild(), b);
    EXPECT_FALSE(a->IsFocused());
    // Still inside PAGE but past both children (B ends at 90 across and 30 down), so PAGE is left
    // with no focused child.
    manager.OnMouseMove(95, 95);
    manager.Update();
    EXPECT_EQ(page->GetFocusedChild(), nullptr);
    EXPECT_FALSE(b->IsFocused());
}

namespace
{
// Names are kept as strings, not widget pointers, so the record stays valid after the widgets are
// deleted.
std::vector<std::string> g_pressed;
bool RecordPress(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    g_pressed.push_back(w->GetName().GetText());
    return true;
}
} // namespace

// A player's fast hand: the pointer moved and the button pressed before the interface's next update
// (both events read in one frame). The press and the move itself go to the widget under the pointer.
TEST_F(moWidgetManagerTest, AClickRightAfterAMoveActsOnTheWidgetUnderThePointer)
{
    const struct
    {
        const char* name;
        bool doubleClick;
    } cases[] = {{"press", false}, {"double click", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        moWidget* page = Make(root, "PAGE", 0, 0, 200, 100);
        moWidget* nested = Make(page, "GROUP", 100, 0, 100, 100); // the target one level further down
        // Positions are absolute, not relative to the parent: EXIT spans 120 to 170 although its
        // parent starts at 100, so the point at 130 hits it.
        moWidget* buttons[] = {Make(page, "TUTORIAL", 0, 0, 50, 50), Make(nested, "EXIT", 120, 0, 50, 50)};
        for (moWidget* button : buttons)
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = RecordPress;
            button->GetCallbacks()->onMouseMove = RecordMove;
        }
        manager.OnMouseMove(10, 10);
        manager.Update();
        // The focus must really start on TUTORIAL. Otherwise a press sent to an outdated focus
        // would not show up as the wrong name below.
        ASSERT_EQ(page->GetFocusedChild(), buttons[0]);
        g_pressed.clear();
        g_moves.clear();
        // No Update follows this move on purpose: the button event itself has to bring the focus
        // to the new point before it is delivered.
        manager.OnMouseMove(130, 10);
        if (c.doubleClick)
            manager.OnButtonDoubleClick(moWidgetManager::BUTTON_LEFT);
        else
            manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        // Ends the hold, which would otherwise freeze the focus and carry over into the next case.
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        // Exactly one entry: the old widget got nothing and the release added nothing. In the
        // second case it also shows that a double click arrives through onButtonDown.
        EXPECT_EQ(g_pressed, std::vector<std::string>{"EXIT"});
        ASSERT_EQ(g_moves.size(), 1u) << "the move reached the widget it ended on";
        EXPECT_EQ(g_moves[0].x, 130);
        EXPECT_TRUE(buttons[1]->IsFocused());
        EXPECT_FALSE(buttons[0]->IsFocused());
        // Removal takes effect fully in the next Update. Without both calls the next case would
        // build its page beside this one, with the same names in the same places.
        manager.RemoveWidget(page);
        manager.Update();
    }
}

// A modal box: the pointer and the keys reach it and nothing else, even a page drawn after it; a box
// hidden or deleted holds nothing.
TEST_F(moWidgetManagerTest, AModalWidgetAloneTakesInputWhileItShows)
{
    moWidget* box = Make(root, "BOX", 100, 100, 100, 60);
    moWidget* ok = Make(box, "OK", 110, 130, 40, 20);
    moWidget* page = Make(root, "PAGE", 0, 0, 400, 300); // listed after the box: ahead of it on ties
    moWidget* behind = Make(page, "BEHIND", 0, 0, 50, 50);
    // The same rectangle as OK, so a click at (120, 135) lies on both buttons and the recorded
    // name tells which one was chosen.
    moWidget* underOk = Make(page, "UNDER_OK", 110, 130, 40, 20);
    auto* edit = Make<moWidgetEditText>(page, "NAME", 300, 0, 80, 20);
    for (moWidget* button : {ok, behind, underOk})
    {
        button->CreateCallbacks();
        button->GetCallbacks()->onButtonDown = RecordPress;
    }
    // Editing starts before the box becomes modal, so the key sent later has a waiting receiver
    // that the box must cut off.
    edit->SetEditMode(true);
    manager.SetModalWidget(box);
    EXPECT_EQ(manager.GetModalWidget(), box);
    // Plays a whole click with an Update after the move and after the release, then returns a copy
    // of the names recorded. An empty result means that none of the three buttons was pressed.
    const auto click = [&](int32_t x, int32_t y) {
        g_pressed.clear();
        manager.OnMouseMove(x, y);
        manager.Update();
        manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        manager.Update();
        return g_pressed;
    };
    EXPECT_EQ(click(120, 135), std::vector<std::string>{"OK"}) << "the box's button, not the page's under it";
    EXPECT_TRUE(click(10, 10).empty()) << "the page behind takes no click";
    EXPECT_NE(manager.GetHoveredWidget(), behind) << "nor shows a hint";
    manager.OnChar('x');
    EXPECT_TRUE(edit->GetText().IsEmpty()) << "nor keys";

    box->SetVisible(false); // a box that no longer shows holds nothing
    EXPECT_EQ(manager.GetModalWidget(), nullptr);
    EXPECT_EQ(click(10, 10), std::vector<std::string>{"BEHIND"});
    // Shown again first, so that the deletion, and not the hidden state, is what ends the modal
    // hold.
    box->SetVisible(true);
    manager.RemoveWidget(box);
    manager.Update();
    EXPECT_EQ(manager.GetModalWidget(), nullptr) << "a deleted box is none";
    // The same point that gave OK at the start now reaches the page's button, since the box no
    // longer covers it.
    EXPECT_EQ(click(120, 135), std::vector<std::string>{"UNDER_OK"});
}

// Both children cover the same square and the pointer stays at (10, 10), so only priority, order
// and the two flags can decide. A larger priority wins: 5 against 0 gives A although B was added
// later.
TEST_F(moWidgetManagerTest, OverlappingChildrenFocusByPriorityThenOrder)
{
    struct Case
    {
        const char* name;
        uint32_t priorityA, priorityB;
        // Applied to B only. A stays an open candidate in each case, so there is always a widget
        // to receive the focus.
        bool enabledB, visibleB;
        const char* expected;
    } cases[] = {
        {"equal: the later wins", 0, 0, true, true, "B"},
        {"higher priority wins", 5, 0, true, true, "A"},
        {"a disabled child never takes it", 0, 0, false, true, "A"},
        {"an invisible enabled one can", 0, 0, true, false, "B"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
        moWidget* a = Make(page, "A", 0, 0, 50, 50);
        moWidget* b = Make(page, "B", 0, 0, 50, 50);
        a->SetPriority(c.priorityA);
        b->SetPriority(c.priorityB);
        b->SetEnabled(c.enabledB);
        b->SetVisible(c.visibleB);
        manager.OnMouseMove(10, 10);
        manager.Update();
        // Stops the test before the name is read through a null pointer.
        ASSERT_NE(page->GetFocusedChild(), nullptr);
        EXPECT_STREQ(page->GetFocusedChild()->GetName().GetText(), c.expected);
        manager.RemoveWidget(page);
        manager.Update();
    }
}

TEST_F(moWidgetManagerTest, FocusKeepsFollowingAfterAPageOfTheRootIsRemoved)
{
    moWidget* first = Make(root, "FIRST", 0, 0, 100, 100);
    manager.OnMouseMove(10, 10);
    manager.Update();
    // FIRST is in the focus chain when it is removed, and its place is taken before any Update.
    // The mouse does not move again, so the next Update alone must drop the old page and build the
    // chain down to the new button.
    manager.RemoveWidget(first);
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    moWidget* button = Make(page, "BTN", 0, 0, 50, 50);
    manager.Update();
    EXPECT_EQ(page->GetFocusedChild(), button);
}

TEST_F(moWidgetManagerTest, WheelAndDoubleClickReachTheWidgetUnderThePointer)
{
    moWidget* w = Make(root, "W", 0, 0, 50, 50);
    w->CreateCallbacks();
    w->GetCallbacks()->onMouseMove = RecordMove;
    manager.OnMouseMove(10, 10);
    // Leaves a movement of 3 and 4 pixels behind, so the zero dx and dy checked below prove that a
    // wheel event does not repeat the last move.
    manager.OnMouseMove(13, 14);
    manager.Update();
    g_moves.clear();
    // The wheel goes out through onMouseMove. Only the low 16 bits count: 0xFF88 is 65416, less
    // 65536 gives -120, and the bit above them must be dropped.
    manager.OnMouseWheel(0x1FF88); // the signed 16-bit value of the message: -120
    ASSERT_EQ(g_moves.size(), 1u);
    EXPECT_EQ(g_moves[0].wheel, -120);
    EXPECT_EQ(g_moves[0].dx, 0);
    EXPECT_EQ(g_moves[0].dy, 0);
    // The turn lasts for one event only. Left in the state, it would be delivered again with the
    // next move.
    EXPECT_EQ(manager.GetInputState().wheel, 0);

    manager.OnButtonDoubleClick(moWidgetManager::BUTTON_LEFT);
    // A double click counts as holding the button, but it does not set the pressed flag.
    EXPECT_TRUE(manager.GetInputState().down[0]);
    EXPECT_FALSE(manager.GetInputState().pressed[0]);
}

namespace
{
// The handlers receive a widget, an action and a state but no manager, so they reach it through
// this pointer. It must be set before either of them runs.
moWidgetManager* g_manager = nullptr;
bool RemoveSelf(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    g_manager->RemoveWidget(w);
    w->SetText(u"still alive"); // the widget lives until the next Update
    return true;
}
// Made by the test with New and not yet in the tree when the handler runs; ReplaceWidget puts it
// there.
moWidget* g_replacement = nullptr;
// Swaps the widget while its own handler is still running. The old widget has lost its id and
// place by then, but it can be written to until the next Update.
bool ReplaceSelf(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    g_manager->ReplaceWidget(w, g_replacement);
    w->SetText(u"still alive");
    return true;
}
} // namespace

TEST_F(moWidgetManagerTest, IdsStayValidAfterTensOfThousandsOfWidgets)
{
    // Pages are rebuilt many times in a game's life: every widget made, past the 32 768th too,
    // keeps a usable id, and the tree keeps none it reported as refused (ASan watches the end).
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    // Goes past 32768, which no longer fits a signed 16-bit number, so ids have to be reused or be
    // wider than that.
    for (int i = 0; i < 33000; ++i)
    {
        moWidget* widget = manager.New<moWidget>();
        const int32_t id = manager.AddWidget(page, widget);
        ASSERT_GE(id, 0) << "widget " << i;
        ASSERT_EQ(manager.GetWidget(id), widget);
        // Keeps one widget in a hundred: 0, 100 and so on up to 32900, which makes the 330
        // children counted at the end.
        if (i % 100 != 0)
            manager.RemoveWidget(widget);
        // Removed widgets wait here for up to 500 rounds, so new ids must also stay clear of those
        // still waiting for deletion.
        if (i % 500 == 0)
            manager.Update();
    }
    manager.Update();
    EXPECT_EQ(page->GetChildren().size(), 330u);
}

TEST_F(moWidgetManagerTest, AHandlerMayRemoveOrReplaceItsOwnWidget)
{
    g_manager = &manager;
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    moWidget* w = Make(page, "W", 0, 0, 50, 50);
    moWidget* child = Make(w, "C", 0, 0, 10, 10);
    // The ids are saved now because the pointers must not be followed once Update has deleted the
    // widgets.
    const int32_t wId = w->GetId();
    const int32_t childId = child->GetId();
    w->CreateCallbacks();
    w->GetCallbacks()->onButtonDown = RemoveSelf;
    // Inside W but outside its 10 by 10 child, so the press goes to W's own handler.
    manager.OnMouseMove(20, 20);
    manager.Update();
    manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
    EXPECT_EQ(manager.GetWidget(wId), w) << "found by id until the next Update";
    EXPECT_EQ(page->FindChild("W"), nullptr) << "but out of its parent";
    manager.Update();
    EXPECT_EQ(manager.GetWidget(wId), nullptr);
    EXPECT_EQ(manager.GetWidget(childId), nullptr) << "its subtree goes too";

    moWidget* old = Make(page, "OLD", 0, 0, 50, 50);
    // A second child makes the place testable: a replacement that was merely appended would come
    // after LAST, not at the front.
    Make(page, "LAST", 60, 60, 5, 5);
    const int32_t oldId = old->GetId();
    g_replacement = manager.New<moWidget>();
    old->CreateCallbacks();
    old->GetCallbacks()->onButtonDown = ReplaceSelf;
    // The button is still held from the first half. It must be released before Update can move the
    // focus to OLD.
    manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
    manager.Update();
    manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
    EXPECT_EQ(manager.GetWidget(oldId), g_replacement) << "the new widget takes the id";
    EXPECT_EQ(g_replacement->GetParent(), page);
    EXPECT_EQ(static_cast<moWidget*>(page->GetChildren().front()), g_replacement) << "and the place";
    manager.Update(); // the old one goes here (ASan watches)
    // Deleting the old widget must not clear the id, which now belongs to its replacement.
    EXPECT_EQ(manager.GetWidget(oldId), g_replacement);
}

TEST_F(moWidgetManagerTest, EditFocusSendsKeysStraightToTheEditText)
{
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    auto* edit = Make<moWidgetEditText>(page, "ED", 0, 0, 50, 20);
    Make(root, "ELSEWHERE", 200, 200, 50, 50);
    edit->SetText(u"ab");
    manager.OnMouseMove(220, 220); // the mouse is elsewhere
    manager.Update();
    edit->SetEditMode(true);
    EXPECT_TRUE(manager.IsEditMode());
    EXPECT_TRUE(edit->IsEditing());
    // The edit text hangs directly on the root's active chain although its parent is PAGE, so keys
    // do not pass through the page.
    EXPECT_EQ(root->GetActiveChild(), edit);
    EXPECT_EQ(edit->GetCursor(), 2) << "the cursor starts at the end";
    manager.Update();
    EXPECT_EQ(root->GetActiveChild(), edit) << "the mouse does not move the active chain while editing";

    // The steps build on each other, so their order matters. After Insert, typing overwrites: 'y'
    // replaces the 'a' of "xabc". Delete then takes the 'b' after the cursor and Backspace the 'y'
    // before it. The last step shows that Right stops at the end of the text.
    struct Step
    {
        bool key; // a virtual key (else a character)
        int32_t code;
        const char16_t* text;
        // Counts the characters before the cursor, from 0 to the length of the text.
        int32_t cursor;
    } steps[] = {
        {false, 'c', u"abc", 3},
        {true, moWidgetEditText::VK_HOME, u"abc", 0},
        {false, 'x', u"xabc", 1},
        {true, moWidgetEditText::VK_INSERT, u"xabc", 1},
        {false, 'y', u"xybc", 2},
        {true, moWidgetEditText::VK_DELETE, u"xyc", 2},
        {false, moWidgetEditText::VK_BACK, u"xc", 1},
        {true, moWidgetEditText::VK_END, u"xc", 2},
        {true, moWidgetEditText::VK_RIGHT, u"xc", 2},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.code);
        if (s.key)
            manager.OnKeyDown(s.code);
        else
            manager.OnChar(s.code);
        EXPECT_EQ(std::u16string(edit->GetText().GetText()), s.text);
        EXPECT_EQ(edit->GetCursor(), s.cursor);
    }
    // The limit equals the current length. The cursor stands at the end, so 'z' could only be
    // appended, and it is refused.
    edit->SendEvent(moWidgetEditText::EV_MAX_LENGTH, 2);
    manager.OnChar('z');
    EXPECT_EQ(std::u16string(edit->GetText().GetText()), u"xc") << "full";
    // Return arrives as a character, like Backspace above, not as a virtual key. It ends editing
    // and leaves the text alone.
    manager.OnChar(moWidgetEditText::VK_RETURN);
    EXPECT_FALSE(edit->IsEditing());
    EXPECT_FALSE(manager.IsEditMode());
    manager.OnChar('q');
    EXPECT_EQ(std::u16string(edit->GetText().GetText()), u"xc") << "no longer editing";
}

TEST_F(moWidgetManagerTest, RemovingAnEditedWidgetEndsEditing)
{
    auto* edit = Make<moWidgetEditText>(root, "ED", 0, 0, 50, 20);
    edit->SetEditMode(true);
    manager.RemoveWidget(edit);
    // Checked before Update: editing ends with the removal itself, not with the later deletion.
    EXPECT_FALSE(manager.IsEditMode());
    manager.Update();
    manager.OnChar('a'); // nothing points at the deleted widget any more
    EXPECT_EQ(root->GetActiveChild(), nullptr);
}

TEST_F(moWidgetManagerTest, TheHoveredWidgetIsTheFrontMostVisibleOne)
{
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    moWidget* back = Make(page, "BACK", 0, 0, 50, 50);
    moWidget* front = Make(back, "FRONT", 0, 0, 20, 20);
    moWidget* hidden = Make(page, "HIDDEN", 0, 0, 50, 50);
    // The front-most depth, since smaller is nearer. HIDDEN also covers both test points, so only
    // its invisibility keeps it from being chosen.
    hidden->SetDepth(0.0f);
    hidden->SetVisible(false);
    manager.OnMouseMove(5, 5);
    manager.Update();
    EXPECT_EQ(manager.GetHoveredWidget(), front);
    // Outside FRONT, which ends at 20, but still inside BACK, which ends at 50.
    manager.OnMouseMove(30, 30);
    manager.Update();
    EXPECT_EQ(manager.GetHoveredWidget(), back);
    manager.RemoveWidget(back);
    manager.Update();
    // BACK has been deleted by now, so only the pointer's value is compared and the widget is not
    // touched.
    EXPECT_NE(manager.GetHoveredWidget(), back);
}

// The box is 2 larger each way than the size asked for, 102 by 12, and starts ten pixels above the
// mouse. At x 790 it is pushed left to 800 - 102 = 698. At y 5 it would start at -5 and is held at
// 0; at y 599 it would start at 589 and is held at 600 - 12 = 588.
TEST_F(moWidgetManagerTest, TheTooltipStaysOnScreen)
{
    const float screen[4] = {0, 0, 800, 600};
    manager.SetScreenRect(screen);
    struct Case
    {
        int32_t mx, my;
        float x, y;
    } cases[] = {{100, 100, 100, 90}, {790, 100, 698, 90}, {100, 5, 100, 0}, {100, 599, 100, 588}};
    Make(root, "W", 0, 0, 10, 10);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mx * 1000 + c.my);
        // No Update is needed here: the tooltip is placed from the mouse position as soon as it is
        // reported.
        manager.OnMouseMove(c.mx, c.my);
        float rect[4];
        manager.PlaceTooltip(100.0f, 10.0f, rect);
        EXPECT_FLOAT_EQ(rect[0], c.x);
        EXPECT_FLOAT_EQ(rect[1], c.y);
        EXPECT_FLOAT_EQ(rect[2], 102.0f);
        EXPECT_FLOAT_EQ(rect[3], 12.0f);
    }
}

TEST_F(moWidgetManagerTest, SortingPutsTheBackMostFirstAndKeepsTies)
{
    const float depths[] = {0.5f, 0.9f, 0.5f, 0.7f};
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
        Make(root, names[i], 0, 0, 1, 1)->SetDepth(depths[i]);
    manager.SortChildrenByDepth(root);
    std::string order;
    // Visits the children in list order, which is the order the sort has just set: 0.9, 0.7, then
    // the two at 0.5 with A still ahead of C.
    root->ForEachChild([&](moWidget* w) { order += w->GetName().GetText(); });
    EXPECT_EQ(order, "BDAC");
}
