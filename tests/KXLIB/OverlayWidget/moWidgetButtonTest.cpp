// Buttons: their description keys, push and toggle behaviour under the mouse, and the frame of their
// texture for each state.
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
using moWidgetButtonTest = moWidgetFixture;

TEST_F(moWidgetButtonTest, DescriptionKeysGiveTheStartStateAndTheSubType)
{
    // A missing key gives UP and NORMAL, but unknown values fall to different sides: an unknown
    // start state gives UP, while any sub type other than "normal" gives TOGGLE. Letter case does
    // not matter.
    struct Case
    {
        const char* keys;
        int32_t state, subType;
    } const cases[] = {
        {"", moWidgetButton::STATE_UP, moWidgetButton::SUB_TYPE_NORMAL},
        {"BTN_START_STATE = down\n", moWidgetButton::STATE_DOWN, moWidgetButton::SUB_TYPE_NORMAL},
        {"BTN_START_STATE = pressed\nBTN_SUB_TYPE = Normal\n", moWidgetButton::STATE_UP, moWidgetButton::SUB_TYPE_NORMAL},
        {"BTN_SUB_TYPE = TOGGLE\n", moWidgetButton::STATE_UP, moWidgetButton::SUB_TYPE_TOGGLE},
        {"BTN_SUB_TYPE = anything\n", moWidgetButton::STATE_UP, moWidgetButton::SUB_TYPE_TOGGLE},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        // Widgets of earlier cases stay in the manager, so each case needs its own name for
        // FindWidget to return the button just loaded.
        const std::string name = "B" + std::to_string(n++);
        std::ofstream("Button.ini", std::ios::binary) << "[" << name << "]\nTYPE = bUtToN\nPARENT = ROOT\n" << c.keys;
        ASSERT_TRUE(manager.LoadDescription("Button.ini"));
        moWidget* widget = manager.FindWidget(name.c_str());
        ASSERT_NE(widget, nullptr);
        // The static_cast below checks nothing at run time, so a widget of another type has to end
        // the test here.
        ASSERT_EQ(widget->GetType(), moWidget::TYPE_BUTTON);
        const auto* button = static_cast<moWidgetButton*>(widget);
        EXPECT_EQ(button->GetState(), c.state);
        EXPECT_EQ(button->GetStartState(), c.state);
        EXPECT_EQ(button->GetSubType(), c.subType);
    }
}

TEST_F(moWidgetButtonTest, APushButtonIsDownWhileHeldAndAToggleButtonKeepsItsState)
{
    // The coordinates are used by Move only. The expected states are literals, 1 for UP and 2 for
    // DOWN. A toggle button changes on the press and ignores the release, so two clicks take it 1,
    // 2, 2, 1, while a push button goes 1, 2, 1, 2.
    struct Step
    {
        enum
        {
            Move,
            Down,
            Up
        } what;
        int32_t x, y;
        int32_t pushState, toggleState; // after the step
    } const steps[] = {
        {Step::Move, 10, 10, 1, 1},
        {Step::Down, 0, 0, 2, 2},
        {Step::Up, 0, 0, 1, 2},
        {Step::Down, 0, 0, 2, 1},
        // Held, the mouse leaves: the focus stays, so the push button stays down until released.
        {Step::Move, 90, 90, 2, 1},
        {Step::Up, 0, 0, 1, 1},
    };
    // The tests on subType below rely on SUB_TYPE_NORMAL being 0.
    for (const int32_t subType : {moWidgetButton::SUB_TYPE_NORMAL, moWidgetButton::SUB_TYPE_TOGGLE})
    {
        SCOPED_TRACE(subType);
        auto* button = Make<moWidgetButton>(root, subType ? "TOGGLE" : "PUSH", 0, 0, 40, 20);
        button->SetSubType(subType);
        button->SetStartState(moWidgetButton::STATE_UP);
        button->SetState(moWidgetButton::STATE_UP);
        int i = 0;
        for (const Step& step : steps)
        {
            SCOPED_TRACE(i++);
            if (step.what == Step::Move)
                manager.OnMouseMove(step.x, step.y);
            else if (step.what == Step::Down)
                manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
            else
                manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
            // The state is read after an Update has followed the event, as it would be in a
            // running frame loop.
            manager.Update();
            EXPECT_EQ(button->GetState(), subType ? step.toggleState : step.pushState);
        }
        // The next button takes the same place, so this one has to go or both would lie under the
        // mouse. The steps end with the mouse outside and no button held, which leaves the second
        // pass the same starting point as the first.
        manager.RemoveWidget(button);
        manager.Update();
    }
}

TEST_F(moWidgetButtonTest, APushButtonTheMouseLeavesUnheldReturnsToItsStartState)
{
    auto* button = Make<moWidgetButton>(root, "PUSH", 0, 0, 40, 20);
    button->SetSubType(moWidgetButton::SUB_TYPE_NORMAL);
    button->SetStartState(moWidgetButton::STATE_UP);
    button->SetState(moWidgetButton::STATE_UP);
    // The button must gain the focus first, since the return to the start state happens when the
    // focus is lost.
    manager.OnMouseMove(10, 10);
    manager.Update();
    // The state is set without a mouse press, so nothing holds the button when the mouse leaves.
    // With the left button held it would keep the focus and stay down.
    button->SetState(moWidgetButton::STATE_DOWN); // as a script might
    manager.OnMouseMove(90, 90);
    manager.Update();
    EXPECT_FALSE(button->IsFocused());
    EXPECT_EQ(button->GetState(), moWidgetButton::STATE_UP);
}

// The frame is 4 if enabled, plus 2 if down, plus 1 if focused: an enabled, pressed and focused
// button shows 4 + 2 + 1 = 7. If that focus frame is on the skip list, the one below it is used,
// so 7 becomes 6.
TEST_F(moWidgetButtonTest, TheTextureFrameFollowsTheEnabledStateTheStateAndTheFocus)
{
    // The skip list names the odd frames, which are exactly the focus frames. The sections are
    // found below by their upper-case names.
    std::ofstream("Skin.ini", std::ios::binary) << "[Full]\nSIZE = 0 0 8 8\nFILENAME = skin.tga\nNB_OBJECTS = 8\n"
                                                 << "[NoFocus]\nSIZE = 0 0 8 8\nFILENAME = skin.tga\nNB_OBJECTS = 8\n"
                                                 << "SKIP_LIST = 1 3 5 7\n";
    ASSERT_TRUE(manager.LoadGraphics("Skin.ini"));
    struct Case
    {
        const char* texture;
        bool enabled, focused;
        int32_t state;
        uint32_t frame;
    } const cases[] = {
        {"FULL", true, false, moWidgetButton::STATE_UP, 4},   {"FULL", true, true, moWidgetButton::STATE_UP, 5},
        {"FULL", true, false, moWidgetButton::STATE_DOWN, 6}, {"FULL", true, true, moWidgetButton::STATE_DOWN, 7},
        // A disabled button never has the mouse focus.
        {"FULL", false, false, moWidgetButton::STATE_UP, 0},  {"FULL", false, false, moWidgetButton::STATE_DOWN, 2},
        // Focus frames left out of the image are not chosen.
        {"NOFOCUS", true, true, moWidgetButton::STATE_UP, 4}, {"NOFOCUS", true, true, moWidgetButton::STATE_DOWN, 6},
    };
    // One button serves all cases, so each case sets texture, enabled state, state and mouse
    // position anew.
    auto* button = Make<moWidgetButton>(root, "B", 0, 0, 40, 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.texture << " enabled " << c.enabled << " focused " << c.focused
                                        << " state " << c.state);
        button->SetTexture(c.texture);
        button->SetEnabled(c.enabled);
        button->SetState(c.state);
        // (10, 10) lies inside the 40 x 20 button and (90, 90) outside it.
        manager.OnMouseMove(c.focused ? 10 : 90, c.focused ? 10 : 90);
        manager.Update();
        button->SetState(c.state); // leaving the focus may have released it
        // The expected frame holds only for this focus, so a wrong focus ends the test before the
        // frame is compared.
        ASSERT_EQ(button->IsFocused(), c.focused);
        button->Render(); // without a device nothing is drawn; the frame is chosen
        EXPECT_EQ(button->GetStyle().GetFrame(), c.frame);
    }
}
} // namespace
