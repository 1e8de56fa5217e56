// The widget base: events, their callbacks, hooks and sounds; moving, clamping and alignment; texts;
// the press and release along the focused chain; dragging.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The callbacks below are plain functions without user data, so they share this log. It outlives a
// test, and setup steps may write to it too, so clear it right before the step whose entries are
// compared.
std::vector<std::string> g_log;

void LogVisible(moWidget* w) { g_log.push_back(std::string("visible:") + w->GetName().GetText()); }
void LogEnable(moWidget* w) { g_log.push_back(std::string("enable:") + w->GetName().GetText()); }
int32_t LogEvent(moWidget*, uint32_t code, intptr_t, intptr_t, intptr_t, intptr_t)
{
    g_log.push_back("event:" + std::to_string(code));
    return 0;
}
// Answers 77 where LogEvent answers 0, so a test can tell whose result SendEvent hands back.
int32_t HookEvent(moWidget*, uint32_t code, intptr_t, intptr_t, intptr_t, intptr_t)
{
    g_log.push_back("hook:" + std::to_string(code));
    return 77;
}
int32_t LogNotify(moWidget*, int32_t code, int32_t param)
{
    g_log.push_back("notify:" + std::to_string(code) + "/" + std::to_string(param));
    return 0;
}
void LogSound(const char* label) { g_log.push_back(std::string("sound:") + label); }

using moWidgetBaseTest = moWidgetFixture;
} // namespace

TEST_F(moWidgetBaseTest, VisibilityActsOnlyOnChangeButEveryEventReachesTheCallbacks)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    w->CreateCallbacks();
    w->GetCallbacks()->onVisible = LogVisible;
    w->GetCallbacks()->onEvent = LogEvent;
    w->GetCallbacks()->onNotify = LogNotify;
    w->SetSound(moWidget::SOUND_ON_VISIBLE, "show");
    w->SetSound(moWidget::SOUND_ON_HIDE, "hide");
    moWidget::s_SetSoundPlayer(LogSound);
    moWidget::s_GetHooks().onEvent = HookEvent;

    g_log.clear();
    // Make already left the widget visible, so asking for visible again changes nothing: no sound
    // and no onVisible. The notify, event and hook entries still come, in that order, and the
    // notify's parameter is the event code.
    EXPECT_EQ(w->SendEvent(moWidget::EV_VISIBLE, 1), 77) << "the hook's result is the event's";
    EXPECT_EQ(g_log, (std::vector<std::string>{"notify:14/1", "event:1", "hook:1"}));
    g_log.clear();
    // A real change puts the sound and onVisible in front of the same three entries, so onVisible
    // runs before the general event callbacks.
    w->SetVisible(false);
    EXPECT_FALSE(w->IsVisible());
    EXPECT_EQ(g_log, (std::vector<std::string>{"sound:hide", "visible:W", "notify:14/1", "event:1", "hook:1"}));
    g_log.clear();
    w->SendEvent(999, 1, 2, 3, 4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"notify:14/999", "event:999", "hook:999"})) << "unknown codes too";
}

TEST_F(moWidgetBaseTest, EnablingAlwaysActsAndSetEnabledOnlyOnChange)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    w->CreateCallbacks();
    w->GetCallbacks()->onEnable = LogEnable;
    w->SetSound(moWidget::SOUND_ON_ENABLE, "on");
    w->SetSound(moWidget::SOUND_ON_DISABLE, "off");
    moWidget::s_SetSoundPlayer(LogSound);
    g_log.clear();
    // The widget is already enabled, yet the event runs onEnable and the sound again. The callback
    // comes before the sound here, the reverse of the order for visibility.
    w->SendEvent(moWidget::EV_ENABLE, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enable:W", "sound:on"}));
    g_log.clear();
    // The setter compares with the current state first, so an equal value sends nothing and the
    // log stays empty.
    w->SetEnabled(true);
    EXPECT_TRUE(g_log.empty());
    w->SetEnabled(false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enable:W", "sound:off"}));
}

TEST_F(moWidgetBaseTest, SettersWriteTheirFields)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    w->SetBackColor(0x112, 2, 3, 4);
    EXPECT_TRUE(w->HasFlag(moWidget::FLAG_BACKGROUND)) << "setting the colour turns the background on";
    // Red 0x112 keeps its low byte 0x12, and alpha, the last argument, becomes the top byte: 04,
    // 12, 02, 03.
    EXPECT_EQ(w->GetStyle().GetBackColor(), 0x04120203u) << "bytes masked, ARGB";
    w->SetBorderColor(1, 2, 3, 4);
    EXPECT_TRUE(w->HasFlag(moWidget::FLAG_BORDER));
    // 0x1FF does not fit a byte and is cut to 0xFF. The type must be read back as well, because a
    // carry past the byte would change it.
    w->SetPriority(0x1FF);
    EXPECT_EQ(w->GetPriority(), 0xFF);
    EXPECT_EQ(w->GetType(), uint32_t{moWidget::TYPE_WIDGET}) << "the priority byte leaves the type alone";
    w->SetTextJustify(0xFF);
    EXPECT_EQ(w->GetStyle().GetJustify(), 0x7F);
    w->SetName("");
    EXPECT_TRUE(w->GetName().IsEmpty());
    w->SetTexture("NOT_A_GRAPHIC");
    EXPECT_FALSE(w->GetStyle().HasTexture());
}

TEST_F(moWidgetBaseTest, NullTextFreesItAndAnEmptyOneKeepsAText)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    EXPECT_FALSE(w->HasText());
    w->SetText(u"abc");
    EXPECT_EQ(std::u16string(w->GetText().GetText()), u"abc");
    // HasText tells whether the widget owns a text, not whether that text has characters, so an
    // empty string and a cleared text give different answers.
    w->SetText(u"");
    EXPECT_TRUE(w->HasText());
    EXPECT_TRUE(w->GetText().IsEmpty());
    w->ClearText();
    EXPECT_FALSE(w->HasText());
    w->SetHint(u"tip");
    w->ClearHint();
    EXPECT_FALSE(w->HasHint());
}

TEST_F(moWidgetBaseTest, AMovedWidgetCarriesItsChildrenEachClampedInside)
{
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    moWidget* box = Make(page, "BOX", 10, 10, 50, 50);
    // Positions are screen coordinates, not offsets from the parent: this child starts 30 to the
    // right of and 30 below the box's corner at (10, 10).
    moWidget* inner = Make(box, "IN", 40, 40, 10, 10);
    moWidget* hidden = Make(box, "HID", 10, 10, 100, 100);
    hidden->SetVisible(false);

    // The box goes from (10, 10) to (30, 20), so its children shift by (20, 10): 40 becomes 60 and
    // 40 becomes 50. The hidden child then spans 30 to 130, past the box's right edge at 80, and
    // stays there.
    box->Move(30, 20, true);
    EXPECT_FLOAT_EQ(inner->GetX(), 60.0f);
    EXPECT_FLOAT_EQ(inner->GetY(), 50.0f);
    EXPECT_FLOAT_EQ(hidden->GetX(), 30.0f) << "an invisible widget is not clamped";

    // Children follow the clamped move, not the one asked for. The box really shifts by (20, -20),
    // which takes the inner widget from (60, 50) to (80, 30).
    box->Move(80, -5, true); // clamped to (50, 0): back inside the parent's right edge
    EXPECT_FLOAT_EQ(box->GetX(), 50.0f);
    EXPECT_FLOAT_EQ(box->GetY(), 0.0f);
    EXPECT_FLOAT_EQ(inner->GetX(), 80.0f);
    EXPECT_FLOAT_EQ(inner->GetY(), 30.0f);

    box->Move(-500, 0, false);
    EXPECT_FLOAT_EQ(box->GetX(), -500.0f) << "no clamping asked";
}

TEST_F(moWidgetBaseTest, KeepInsideParentStopsAMoveOfAnEmptyRectangle)
{
    // A width of 0 is what makes the rectangle empty; the height of 10 does not help.
    moWidget* w = Make(root, "W", 0, 0, 0, 10);
    moWidget* child = Make(w, "C", 0, 0, 5, 5);
    w->SetKeepInsideParent(true);
    // False does not mean that nothing happened: the widget's own position has changed, and only
    // the step that carries the children is skipped.
    EXPECT_FALSE(w->Move(10, 10, false));
    EXPECT_FLOAT_EQ(w->GetX(), 10.0f) << "the position is stored";
    EXPECT_FLOAT_EQ(child->GetX(), 0.0f) << "but the children stay";
}

TEST_F(moWidgetBaseTest, AlignmentFromTheLayoutSizeToTheScreen)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        float x, y, width, height;         // on the 800 x 600 page
        // The screen is 224 wider and 168 higher than the layout. Right alone shifts x: 600 + 224
        // = 824. Left and right together stretch: x drops to 0 and the width becomes 100 + 600 +
        // 224 = 924, which keeps the gap at the right. Centre ignores the old position: (1024 -
        // 200) / 2 = 412 and (768 - 100) / 2 = 334.
        float ex, ey, ewidth, eheight;     // on 1024 x 768
    } cases[] = {
        {"none", 0, 100, 50, 100, 40, 100, 50, 100, 40},
        {"right", moWidget::FLAG_ALIGN_RIGHT, 600, 50, 100, 40, 824, 50, 100, 40},
        {"left and right", moWidget::FLAG_ALIGN_LEFT | moWidget::FLAG_ALIGN_RIGHT, 100, 50, 600, 40, 0, 50, 924, 40},
        {"down", moWidget::FLAG_ALIGN_DOWN, 100, 500, 100, 40, 100, 668, 100, 40},
        {"up and down", moWidget::FLAG_ALIGN_UP | moWidget::FLAG_ALIGN_DOWN, 10, 20, 100, 500, 10, 0, 100, 688},
        {"centre", moWidget::FLAG_ALIGN_CENTER, 0, 0, 200, 100, 412, 334, 200, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        moWidget* page = Make(root, "PAGE", 0, 0, 1024, 768);
        moWidget* w = Make(page, "W", c.x, c.y, c.width, c.height);
        // The child starts at its parent's own screen position, so their difference must still be
        // 0 after the alignment, whatever the case.
        moWidget* child = Make(w, "C", c.x, c.y, 10, 10);
        // Each flag is sent as 1 or 0, so a case sets exactly the flags in its row.
        w->SendEvent(moWidget::EV_ALIGN_LEFT, (c.flags & moWidget::FLAG_ALIGN_LEFT) != 0);
        w->SendEvent(moWidget::EV_ALIGN_RIGHT, (c.flags & moWidget::FLAG_ALIGN_RIGHT) != 0);
        w->SendEvent(moWidget::EV_ALIGN_UP, (c.flags & moWidget::FLAG_ALIGN_UP) != 0);
        w->SendEvent(moWidget::EV_ALIGN_DOWN, (c.flags & moWidget::FLAG_ALIGN_DOWN) != 0);
        w->SendEvent(moWidget::EV_ALIGN_CENTER, (c.flags & moWidget::FLAG_ALIGN_CENTER) != 0);
        root->ApplyAlignment(1024, 768, 800, 600);
        EXPECT_FLOAT_EQ(root->GetX(), 0.0f);
        EXPECT_FLOAT_EQ(w->GetX(), c.ex);
        EXPECT_FLOAT_EQ(w->GetY(), c.ey);
        EXPECT_FLOAT_EQ(w->GetWidth(), c.ewidth);
        EXPECT_FLOAT_EQ(w->GetHeight(), c.eheight);
        EXPECT_FLOAT_EQ(child->GetX() - w->GetX(), 0.0f) << "the child travels with it";
        // The page goes before the next case, which builds its own under the same root.
        manager.RemoveWidget(page);
        manager.Update();
    }
}

namespace
{
int32_t g_sizes[4];
int32_t RecordAlignment(moWidget*, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    // The callback gets every event code, but only for this one is the first argument read as a
    // pointer to four integers. They are copied here so that the test need not keep the pointer.
    if (code == moWidget::EV_ALIGNMENT)
        std::copy(reinterpret_cast<const int32_t*>(a), reinterpret_cast<const int32_t*>(a) + 4, g_sizes);
    return 0;
}
} // namespace

TEST_F(moWidgetBaseTest, UserDefinedAlignmentOnlyReportsTheSizes)
{
    moWidget* w = Make(root, "W", 600, 50, 100, 40);
    w->SetAlignUserDefined(true);
    // Right alignment alone would shift x from 600 to 824. The user-defined flag wins, so the
    // widget stays put and only the event is sent.
    w->SetAlignRight(true);
    w->CreateCallbacks();
    w->GetCallbacks()->onEvent = RecordAlignment;
    root->ApplyAlignment(1024, 768, 800, 600);
    EXPECT_FLOAT_EQ(w->GetX(), 600.0f);
    EXPECT_EQ(std::vector<int32_t>(g_sizes, g_sizes + 4), (std::vector<int32_t>{1024, 768, 800, 600}));
}

namespace
{
bool HookPass(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    g_log.push_back(std::string("hook:") + w->GetName().GetText());
    return false;
}
bool NotHandled(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    g_log.push_back(std::string("pass:") + w->GetName().GetText());
    return false;
}
void Action(moWidget* w, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    g_log.push_back(std::string("action:") + w->GetName().GetText() + std::to_string(action));
}
// Returns true, yet the press goes on to the next widget: an observer's answer does not end it.
bool Observe(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    g_log.push_back(std::string("observe:") + w->GetName().GetText());
    return true;
}
} // namespace

TEST_F(moWidgetBaseTest, APressGoesDownTheFocusedChainAndUpUntilHandled)
{
    moWidget* page = Make(root, "PAGE", 0, 0, 100, 100);
    moWidget* button = Make(page, "BTN", 10, 10, 20, 20);
    button->SetEnabled(false);
    button->SetSound(moWidget::SOUND_ON_DOWN, "down");
    button->SetSound(moWidget::SOUND_ON_DOWN_DISABLE, "denied");
    moWidget::s_SetSoundPlayer(LogSound);
    page->CreateCallbacks();
    page->GetCallbacks()->onButtonDown = moWidget::s_OnButtonDownAction;
    page->GetCallbacks()->onButtonDownAction = Action;
    button->CreateCallbacks();
    button->GetCallbacks()->onButtonDown = NotHandled;
    moWidget::s_GetHooks().onButtonDownObserver = Observe;
    moWidget::s_GetHooks().onButtonDown = HookPass;

    manager.OnMouseMove(15, 15);
    // The button must be enabled when Update runs so that it can take the focus; the assertion
    // below checks that it did before the press relies on it.
    button->SetEnabled(true);
    manager.Update();
    button->SetEnabled(false); // the focus stays; the press plays the disabled sound
    ASSERT_EQ(page->GetFocusedChild(), button);
    g_log.clear();
    // The observers run first, from the root down to the button. Handling then climbs from the
    // button: its callback and the hook both return false, so the page gets its turn. The page
    // handles the press, so neither a hook for the page nor anything for the root follows.
    manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
    EXPECT_EQ(g_log, (std::vector<std::string>{"observe:ROOT", "observe:PAGE", "observe:BTN", "sound:denied",
                                               "pass:BTN", "hook:BTN", "action:PAGE0"}))
        << "the button's callback and hook pass; the page's entry 9 calls its entry 10 and ends the press";
    EXPECT_TRUE(manager.GetInputState().down[0]);
}

TEST_F(moWidgetBaseTest, DraggingMovesAMovableWidgetInsideItsParentUntilRelease)
{
    moWidget* page = Make(root, "PAGE", 0, 0, 200, 200);
    moWidget* w = Make(page, "W", 10, 10, 20, 20);
    w->SetUserMovable(true);
    manager.OnMouseMove(15, 15);
    manager.Update();
    manager.OnButtonDown(moWidgetManager::BUTTON_RIGHT); // the right button drags
    EXPECT_TRUE(w->HasFlag(moWidget::FLAG_DRAGGING));
    // The pointer moves by (10, 5) from where the drag began, and the widget by the same amount:
    // (10, 10) becomes (20, 15).
    manager.OnMouseMove(25, 20);
    EXPECT_FLOAT_EQ(w->GetX(), 20.0f);
    EXPECT_FLOAT_EQ(w->GetY(), 15.0f);
    // The move is dropped as a whole, not clamped: clamping would have put the widget at 180,
    // against the right edge of the 200 wide page.
    manager.OnMouseMove(500, 20); // outside the parent: no move
    EXPECT_FLOAT_EQ(w->GetX(), 20.0f);
    manager.OnButtonUp(moWidgetManager::BUTTON_RIGHT);
    EXPECT_FALSE(w->HasFlag(moWidget::FLAG_DRAGGING));
    manager.OnMouseMove(40, 20);
    EXPECT_FLOAT_EQ(w->GetX(), 20.0f) << "released: no longer dragged";
}

TEST_F(moWidgetBaseTest, PositionInsideParentAndContainment)
{
    moWidget* page = Make(root, "PAGE", 100, 100, 50, 50);
    moWidget* w = Make(page, "W", 100, 100, 10, 10);
    // The arguments are offsets from the parent's corner, so (0, 0) is screen position (100, 100),
    // where the widget already is. False here means no change.
    EXPECT_FALSE(w->SetPositionInsideParent(0, 0)) << "already there";
    EXPECT_FALSE(w->SetPositionInsideParent(50, 10)) << "the right edge is outside";
    // An offset of 49 still lies in the parent, so it is accepted and then pulled back: the widget
    // is 10 high, so y stops at 40, which is 140 on screen. The offset of 50 above was refused
    // outright.
    EXPECT_TRUE(w->SetPositionInsideParent(5, 49));
    EXPECT_FLOAT_EQ(w->GetX(), 105.0f);
    EXPECT_FLOAT_EQ(w->GetY(), 140.0f) << "clamped: the bottom may not reach the parent's";
    // Screen coordinates again, and edges may coincide: 100 + 50 just reaches the page's right
    // edge at 150, while a width of 51 passes it.
    EXPECT_TRUE(page->ContainsRect(100, 100, 50, 50));
    EXPECT_FALSE(page->ContainsRect(100, 100, 51, 50));
    EXPECT_EQ(page->FindChild("w"), w) << "children are found without case";
    EXPECT_TRUE(w->IsVisibleInTree());
    // Only the parent is hidden; the answer for the child changes because the whole chain above it
    // counts.
    page->SetVisible(false);
    EXPECT_FALSE(w->IsVisibleInTree());
}

TEST_F(moWidgetBaseTest, CopyFromKeepsThePriorityByte)
{
    moWidget* a = Make(root, "A", 1, 2, 3, 4);
    moWidget* b = Make(root, "B", 0, 0, 0, 0);
    a->SetPriority(9);
    a->SetText(u"text");
    a->SetUserData(42);
    b->SetPriority(3);
    // Text, user data and size come from the source, while the target keeps its own name and its
    // priority of 3 instead of taking 9.
    b->CopyFrom(*a);
    EXPECT_EQ(b->GetPriority(), 3);
    EXPECT_EQ(std::u16string(b->GetText().GetText()), u"text");
    EXPECT_EQ(b->GetUserData(), 42);
    EXPECT_FLOAT_EQ(b->GetHeight(), 4.0f);
    EXPECT_STREQ(b->GetName().GetText(), "B");
}
