// The message box and the widget highlights on a widget tree made in code: button sets and results,
// the modal workspace, a second request dropped, the ten highlight slots and their frames.
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewBase/vbaWidgetHilite.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Test fixture that builds a small widget tree in code: a workspace and a message box, both under
// the root, with the icon, text and two buttons as the box's children. The services receive no
// widget pointers from the fixture, so the widget names are the only link between the two, and the
// tree has to stand before the services start. Tests either call a button's press callback
// directly with Press or send mouse input through the manager.
class vbaInterfaceTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(widgets->Init());
        workspace = Make<moWidget>(widgets->GetRoot(), "WID_WORKSPACE", 0, 0, 800, 600);
        box = Make<moWidget>(widgets->GetRoot(), "WID_MESSAGEBOX", 200, 200, 400, 200);
        icon = Make<moWidget>(box, "WID_MESSAGEBOX_ICON", 216, 216, 48, 48);
        text = Make<moWidgetListBox>(box, "LIS_MESSAGEBOX_TEXTWRAP", 280, 216, 304, 110);
        ok = Make<moWidget>(box, "BUT_MOK", 240, 344, 128, 40);
        cancel = Make<moWidget>(box, "BUT_MCANC", 432, 344, 128, 40);
        services.Create();
        services.Init(nullptr);
    }
    void TearDown() override
    {
        // The services let go while the widgets still exist. The static manager pointer is cleared
        // next, because the manager itself is destroyed only later, with the fixture's members.
        services.Release();
        moWidgetManager::s_Set(nullptr);
    }
    template <class W> W* Make(moWidget* parent, const char* name, float x, float y, float w, float h)
    {
        W* widget = widgets->New<W>();
        EXPECT_GE(widgets->AddWidget(parent, widget), 0);
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->SetSize(w, h);
        // Callers give screen coordinates, while SetPosition wants an offset from the parent. The
        // icon at 216 in a box at 200 gets 216 - 200 = 16. The root has no parent, so its direct
        // children keep their numbers unchanged.
        widget->SetPosition(x - (parent->GetParent() ? parent->GetX() : 0.0f),
                            y - (parent->GetParent() ? parent->GetY() : 0.0f), false);
        return widget;
    }
    // Presses a button as the widget tree does: its press callback.
    static void Press(moWidget* button)
    {
        T_MO_INPUT_STATE input{};
        // This goes past the mouse path with its hit test, so a test can also press a button whose
        // box is hidden.
        button->GetCallbacks()->onButtonDown(button, MO_ACTION_PRIMARY, input);
    }
    // The user pointer is the test's own vector, which must outlive the box that may still call
    // back.
    static void Remember(int32_t result, void* user) { static_cast<std::vector<int32_t>*>(user)->push_back(result); }

    std::unique_ptr<moWidgetManager> widgets;
    vbaServices services; // after the manager: goes first
    moWidget* workspace = nullptr;
    moWidget* box = nullptr;
    moWidget* icon = nullptr;
    moWidgetListBox* text = nullptr;
    moWidget* ok = nullptr;
    moWidget* cancel = nullptr;
};
} // namespace

TEST_F(vbaInterfaceTree, EachButtonSetGivesItsResultsAndTheBoxHidesBeforeItsCallback)
{
    // A cancelResult of -1 can mark a hidden button because the real results in the table run from
    // 0 to 5.
    const struct
    {
        uint32_t type;
        int32_t okResult;
        int32_t cancelResult; // -1: the cancel button is hidden
        const char* icon;     // null: hidden
    } cases[] = {
        {0x1004, 1, 2, "TC_MESSAGEBOX_ICONEXCLAMATION"},
        {0x1201, 0, -1, "TC_MESSAGEBOX_ICONINFORMATION"},
        {0x0402, 0, 3, "TC_MESSAGEBOX_ICONQUESTION"},
        {0x0808, 1, 2, "TC_MESSAGEBOX_ICONSTOP"},
        {0x0010, 5, 3, "TC_MESSAGEBOX_ICONEXCLAMATION"},
        {0x0020, 4, 5, "TC_MESSAGEBOX_ICONEXCLAMATION"},
        {0x0000, 0, -1, nullptr},
    };
    vbaMessageBox* messageBox = services.GetMessageBox();
    ASSERT_NE(messageBox, nullptr);
    EXPECT_FALSE(box->IsVisible()) << "built hidden";
    for (const auto& c : cases)
        for (moWidget* pressed : {ok, cancel})
        {
            // A hidden button has no result to compare. Seven rows with ok, and five of them also
            // with cancel, make 12 rounds.
            if (pressed == cancel && c.cancelResult < 0)
                continue;
            SCOPED_TRACE(testing::Message() << std::hex << c.type << (pressed == ok ? " ok" : " cancel"));
            // A fresh vector in each round lets the comparison with a one-element vector prove
            // that the callback ran exactly once.
            std::vector<int32_t> results;
            services.ShowMessageBox(u"Overwrite the saved game?", u"not shown", c.type, &Remember, &results);
            EXPECT_TRUE(messageBox->IsActive());
            EXPECT_TRUE(box->IsVisible());
            EXPECT_EQ(icon->IsVisible(), c.icon != nullptr);
            EXPECT_EQ(cancel->IsVisible(), c.cancelResult >= 0);
            EXPECT_GT(text->GetLineCount(), 0u);
            Press(pressed);
            EXPECT_EQ(results, std::vector<int32_t>{pressed == ok ? c.okResult : c.cancelResult});
            EXPECT_EQ(messageBox->GetLastResult(), results.front());
            EXPECT_FALSE(messageBox->IsActive());
            EXPECT_FALSE(box->IsVisible());
        }
    EXPECT_STREQ(vbaMessageBox::s_IconTexture(0x1201), "TC_MESSAGEBOX_ICONINFORMATION");
}

TEST_F(vbaInterfaceTree, AModalBoxDisablesTheWorkspaceUntilAButtonIsPressedAndASecondRequestIsDropped)
{
    std::vector<int32_t> first, second;
    // The capture starts before the first request, so the single trace counted below also shows
    // that the accepted request traced nothing.
    kxErrorCapture capture({kxERR_TRACE});
    services.ShowMessageBox(u"Connection lost", nullptr, 0x1201, &Remember, &first);
    EXPECT_FALSE(workspace->IsEnabled());
    // This type leaves the workspace enabled and shows a cancel button, as the end of the test
    // proves. Had it replaced the first box, both expectations after the trace count would fail.
    services.ShowMessageBox(u"Another", nullptr, 0x0004, &Remember, &second);
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 1u) << "the dropped request is traced";
    EXPECT_FALSE(workspace->IsEnabled()) << "the first box stays as it was";
    EXPECT_FALSE(cancel->IsVisible());
    Press(ok);
    EXPECT_TRUE(workspace->IsEnabled() && workspace->IsVisible());
    EXPECT_EQ(first, std::vector<int32_t>{0});
    EXPECT_TRUE(second.empty()) << "the dropped request's callback is never called";
    Press(ok); // a press while the box is hidden does nothing
    EXPECT_EQ(first.size(), 1u);

    services.ShowMessageBox(u"Not modal", nullptr, 0x0004, nullptr, nullptr);
    EXPECT_TRUE(workspace->IsEnabled());
    Press(cancel); // no callback: nothing to call
    // The result is stored even when there is no callback to receive it.
    EXPECT_EQ(services.GetMessageBox()->GetLastResult(), 2);
}

namespace
{
// The press callback carries no user pointer, so the count has to be a global. The test that uses
// it sets it to zero first.
int g_pagePresses = 0;
bool CountPagePress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    ++g_pagePresses;
    return true;
}
} // namespace

// As a player meets the box on a 1024 x 768 screen: over a page (listed after the box, as the pages
// are), in the middle of the screen, the only thing that takes a click; dismissed when the game it
// spoke of is over, without an answer.
TEST_F(vbaInterfaceTree, AModalBoxInTheMiddleOfTheScreenTakesTheClicksOfEveryPageUntilAnsweredOrDismissed)
{
    workspace->SetSize(1024, 768);
    moWidget* page = Make<moWidget>(widgets->GetRoot(), "WID_PAGE_LOBBY", 0, 0, 1024, 768);
    // The button covers its whole page, so a click that gets through to the page is counted
    // wherever it lands.
    moWidget* pageButton = Make<moWidget>(page, "BUT_BACK", 0, 0, 1024, 768);
    pageButton->CreateCallbacks();
    pageButton->GetCallbacks()->onButtonDown = &CountPagePress;
    g_pagePresses = 0;
    // The move gets an Update of its own before the press, so that the press is aimed with the new
    // pointer position.
    const auto clickAt = [&](int32_t x, int32_t y) {
        widgets->OnMouseMove(x, y);
        widgets->Update();
        widgets->OnButtonDown(0);
        widgets->OnButtonUp(0);
        widgets->Update();
    };
    const auto click = [&](const moWidget* w) {
        // The centre is worked out at the time of the click, so it follows a box that has moved.
        // Once the box is centred, ok is clicked at x = 352 + 128 / 2 = 416.
        clickAt(int32_t(w->GetX() + w->GetWidth() / 2), int32_t(w->GetY() + w->GetHeight() / 2));
    };

    std::vector<int32_t> answers;
    services.ShowMessageBox(u"The host of the game has left.", nullptr, 0x1201, &Remember, &answers);
    // (1024 - 400) / 2 = 312 and (768 - 200) / 2 = 284. The ok button keeps its offset of 40
    // inside the box, so it moves from 240 to 352.
    EXPECT_FLOAT_EQ(box->GetX(), 312.0f) << "centred on the screen";
    EXPECT_FLOAT_EQ(box->GetY(), 284.0f);
    EXPECT_FLOAT_EQ(ok->GetX(), 352.0f) << "its buttons with it";
    click(icon); // inside the box, off its buttons
    clickAt(10, 10);
    EXPECT_EQ(g_pagePresses, 0) << "the page behind the box takes nothing";
    click(ok);
    EXPECT_EQ(answers, std::vector<int32_t>{0});
    EXPECT_EQ(g_pagePresses, 0);
    EXPECT_EQ(widgets->GetModalWidget(), nullptr);
    clickAt(10, 10);
    EXPECT_EQ(g_pagePresses, 1) << "answered, the page takes clicks again";

    // The next game starts while the box still shows: it goes without an answer.
    services.ShowMessageBox(u"The host of the game has left.", nullptr, 0x1201, &Remember, &answers);
    vbaMessageBox* messageBox = services.GetMessageBox();
    // Dismissing hides the box and frees the workspace as an answer does, but skips the callback:
    // answers keeps the one entry from the first box.
    messageBox->Dismiss();
    EXPECT_FALSE(messageBox->IsActive());
    EXPECT_FALSE(box->IsVisible());
    EXPECT_TRUE(workspace->IsEnabled());
    EXPECT_EQ(answers.size(), 1u) << "no answer for a dismissed box";
    clickAt(10, 10);
    EXPECT_EQ(g_pagePresses, 2);
    messageBox->Dismiss(); // nothing shown: nothing to do
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(vbaInterfaceTree, TenHighlightsBlinkOverTheirTargetsAnEleventhAndAStrayStopDoNothing)
{
    moWidget* targets[11];
    for (int i = 0; i < 11; ++i)
    {
        targets[i] = Make<moWidget>(workspace, ("TARGET_" + std::to_string(i)).c_str(), 10.0f + 40 * i, 30, 32, 24);
        targets[i]->SetHint(u"Pump");
    }
    targets[3]->ClearHint();
    // Slots are handed out in ascending order, so target i lands in slot i. Even targets ask for
    // the circle and odd ones for the square.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(vbaWidgetHilite::s_Highlight(targets[i], i % 2 == 0), i);
    EXPECT_EQ(vbaWidgetHilite::s_Highlight(targets[10], true), -1) << "every slot taken";

    // This is a reference, so the checks after the stop read the slot's new state through it.
    const vbaWidgetHilite::Slot& slot = vbaWidgetHilite::s_GetSlot(2);
    ASSERT_NE(slot.frameWidget, nullptr);
    EXPECT_STREQ(slot.frame, "WID_HILITE_CIRCLE");
    EXPECT_STREQ(vbaWidgetHilite::s_GetSlot(1).frame, "WID_HILITE_SQUARE");
    EXPECT_EQ(slot.frameWidget->GetParent(), targets[2]);
    EXPECT_FLOAT_EQ(slot.frameWidget->GetX(), targets[2]->GetX());
    EXPECT_FLOAT_EQ(slot.frameWidget->GetWidth(), 32.0f);
    EXPECT_EQ(std::u16string(slot.frameWidget->GetHint().GetText()), u"Pump");
    EXPECT_FALSE(vbaWidgetHilite::s_GetSlot(3).frameWidget->HasHint()) << "a target without tooltip clears it";
    EXPECT_TRUE(widgets->GetEffectManager()->IsListed(slot.blink));

    vbaWidgetHilite::s_StopHighlight(targets[10]); // not highlighted
    vbaWidgetHilite::s_StopHighlight(nullptr);
    for (uint32_t i = 0; i < vbaWidgetHilite::SLOT_COUNT; ++i)
        EXPECT_EQ(vbaWidgetHilite::s_GetSlot(i).widget, targets[i]);

    // The frame is remembered before the stop, so the checks on it do not depend on what the stop
    // leaves in the slot.
    moWidget* frame = slot.frameWidget;
    vbaWidgetHilite::s_StopHighlight(targets[2]);
    EXPECT_EQ(slot.widget, nullptr);
    EXPECT_EQ(frame->GetParent(), widgets->GetRoot()) << "back under the root";
    EXPECT_FLOAT_EQ(frame->GetWidth(), 0.0f);
    EXPECT_FALSE(widgets->GetEffectManager()->IsListed(slot.blink));
    EXPECT_EQ(vbaWidgetHilite::s_Highlight(targets[10], false), 2) << "the freed slot is the first free one";

    // A list box's cell, stopped by its line and cell.
    vbaWidgetHilite::s_StopAll();
    // The columns are set before the line is added, and the checks below count on that line having
    // cells 0 and 1. Cell 2 is therefore the first one out of range.
    text->SetColumnCount(2);
    text->AddLine(moWidgetListBox::CELL_PLAIN);
    EXPECT_EQ(vbaWidgetHilite::s_HighlightListItem(text, 0, 2, true), -1) << "no such cell";
    EXPECT_EQ(vbaWidgetHilite::s_HighlightListItem(text, 0, 1, true), 0);
    EXPECT_EQ(vbaWidgetHilite::s_GetSlot(0).widget, text->GetLine(0)->GetCell(1));
    // Stopping the neighbouring cell must leave the highlight of cell 1 alone.
    vbaWidgetHilite::s_StopHighlightListItem(text, 0, 0);
    EXPECT_NE(vbaWidgetHilite::s_GetSlot(0).widget, nullptr);
    vbaWidgetHilite::s_StopHighlightListItem(text, 0, 1);
    EXPECT_EQ(vbaWidgetHilite::s_GetSlot(0).widget, nullptr);
}
