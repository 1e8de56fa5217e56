// The widget and panel natives run from scripts in a created game: named widgets, highlights, the
// in-game panels, the view state and the special background.
#include "APPLI/AppliScript/ascWidgetScriptAPI.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewBase/vbaWidgetHilite.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Drives the widget and panel natives through scripts, then reads the effect from the widgets, the
// highlight slots, the interface event stack, the game panels and the page background. SetUp hangs
// a page with two buttons, a list box and an edit box under the manager's root, and the scripts
// address them by name. Highlights and backgrounds are static state that outlives a test, so SetUp
// and TearDown stop the highlights and the last test sets the background again itself. TearDown
// removes the page while the widget manager is still set, before the base fixture is torn down.
class ascWidgetScriptAPITest : public ascNativeFixture
{
protected:
    void SetUp() override
    {
        ascNativeFixture::SetUp();
        // A manager that already exists is used as it is; m_own stays null then, which tells
        // TearDown to leave the global pointer alone.
        if (!moWidgetManager::s_Get())
        {
            m_own = std::make_unique<moWidgetManager>();
            m_own->Init();
        }
        widgets = moWidgetManager::s_Get();
        widgets->SetText("&Hello", u"Hello @@PLAYER_NAME");
        page = Make<moWidget>(widgets->GetRoot(), "PAGE");
        button = Make<moWidget>(page, "BTN_GO");
        other = Make<moWidget>(page, "BTN_OTHER");
        list = Make<moWidgetListBox>(page, "LB_UNITS");
        edit = Make<moWidgetEditText>(page, "ED_NAME");
        // The offset makes screen and local coordinates differ: a child at local (0, 0) is on
        // screen at (40, 30).
        page->SetPosition(40.0f, 30.0f, false);
        vbaWidgetHilite::s_StopAll();
        // The game's interface loaded its overlay data, which the test's folder does not hold: those
        // reports are the fixture's, not the natives'.
        capture.Clear();
    }
    void TearDown() override
    {
        widgets->RemoveWidget(page);
        // Removal alone does not delete the page, so the update has to run while the manager is
        // still reachable.
        widgets->Update(); // deletes the page and its children
        vbaWidgetHilite::s_StopAll();
        // The test's own manager is destroyed only with the fixture, so the global pointer is
        // cleared first and does not outlive it.
        if (m_own)
            moWidgetManager::s_Set(nullptr);
        ascNativeFixture::TearDown();
    }
    // A named widget of the manager's, visible and enabled, at its parent's position.
    template <class W> W* Make(moWidget* parent, const char* name)
    {
        W* widget = widgets->New<W>();
        EXPECT_GE(widgets->AddWidget(parent, widget), 0);
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->SetSize(0.0f, 0.0f);
        widget->SetPosition(0.0f, 0.0f, false);
        return widget;
    }
    static std::u16string Text(const kxWString& text) { return std::u16string(text.GetText(), text.GetLength()); }
    vpPanelGame* PanelGame() const { return Interface()->GetGameInterface()->GetMainPanel()->GetPanelGame(); }
    // Counts occupied slots, not distinct widgets: a widget highlighted three times counts as 3.
    uint32_t HighlightCount() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < vbaWidgetHilite::SLOT_COUNT; ++i)
            n += vbaWidgetHilite::s_GetSlot(i).widget ? 1 : 0;
        return n;
    }

    moWidgetManager* widgets = nullptr;
    moWidget* page = nullptr;
    moWidget* button = nullptr;
    moWidget* other = nullptr;
    moWidgetListBox* list = nullptr;
    moWidgetEditText* edit = nullptr;

private:
    std::unique_ptr<moWidgetManager> m_own;
};

TEST_F(ascWidgetScriptAPITest, FlagsReadTheirLowByteAndUnknownNamesDoNothing)
{
    // 256 is 0x100, whose low byte is 0, so the call hides the button, and hiding it disables it
    // too.
    Run("WDG_SetVisible(\"BTN_GO\", 256);");
    EXPECT_FALSE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled());
    // Showing sets both flags again; 512 (0x200) also has a zero low byte and takes away only the
    // enabled one.
    Run("WDG_SetVisible(\"BTN_GO\", 1);\nWIDGET_SetEnable(\"BTN_GO\", 512);");
    EXPECT_TRUE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled());
    // The same 256 switches this flag on, because here the whole value is tested against zero.
    Run("BUILDER_SetBuilderNavigationEnable(256);");
    EXPECT_TRUE(ascWidgetScriptAPI::s_IsBuilderNavigationEnabled()) << "all 32 bits for this flag";
    Run("BUILDER_SetBuilderNavigationEnable(0);");
    EXPECT_FALSE(ascWidgetScriptAPI::s_IsBuilderNavigationEnabled());
    // Neither the name in the wrong case nor the unknown one changes a widget, and neither is
    // reported as a failure.
    Run("WDG_SetVisible(\"btn_go\", 0);\nWDG_SetText(\"NOPE\", \"x\");");
    EXPECT_TRUE(button->IsVisible()) << "names are exact";
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
}

TEST_F(ascWidgetScriptAPITest, TextsAreLocalisedOnlyForKeys)
{
    Run("WDG_SetText(\"BTN_GO\", \"&Hello\");");
    EXPECT_EQ(Text(button->GetText()), u"Hello (?)") << "tag replaced by (?) while the player name is empty";
    // Without the leading & the text is no key, so it is shown as written and even its tag is left
    // unreplaced.
    Run("WDG_SetText(\"BTN_GO\", \"Plain @@PLAYER_NAME\");");
    EXPECT_EQ(Text(button->GetText()), u"Plain @@PLAYER_NAME");
}

TEST_F(ascWidgetScriptAPITest, PositionsAreScreenPixelsAndRepeatable)
{
    other->SetPosition(10.0f, 5.0f, false); // screen (50, 35)
    // With the page at (40, 30), screen (100, 80) is local (60, 50). The second pass would show a
    // drift if the native added to the old position.
    for (int i = 0; i < 2; ++i)
    {
        Run("s32 x;\ns32 y;\nx = 100;\ny = 80;\nWIDGET_SetPosition(\"BTN_GO\", x, y);");
        EXPECT_FLOAT_EQ(button->GetScreenX(), 100.0f);
        EXPECT_FLOAT_EQ(button->GetScreenY(), 80.0f);
    }
    // The offset counts from the other button's screen position: 50 + 1 = 51 and 35 + 2 = 37.
    Run("WIDGET_SetPositionRelative(\"BTN_GO\", 1, 2, \"BTN_OTHER\");");
    EXPECT_FLOAT_EQ(button->GetScreenX(), 51.0f);
    EXPECT_FLOAT_EQ(button->GetScreenY(), 37.0f);
    // With no such reference widget the offset counts from the screen's origin, so x is 7 and not
    // 47, as it would be from the page.
    Run("WIDGET_SetPositionRelative(\"BTN_GO\", 7, 9, \"NOPE\");");
    EXPECT_FLOAT_EQ(button->GetScreenX(), 7.0f);
}

TEST_F(ascWidgetScriptAPITest, HighlightsTakeTenSlotsAndListCellsMustExist)
{
    list->SetColumnCount(2);
    list->AddLine(moWidgetListBox::CELL_PLAIN);
    Run("WIDGET_HighlightLB(\"LB_UNITS\", 0, 2, 1);\nWIDGET_HighlightLB(\"LB_UNITS\", 1, 0, 1);\n"
        "WIDGET_HighlightLB(\"BTN_GO\", 0, 0, 1);");
    EXPECT_EQ(HighlightCount(), 0u);
    Run("WIDGET_HighlightLB(\"LB_UNITS\", 0, 1, 1);");
    EXPECT_EQ(HighlightCount(), 1u);
    Run("WIDGET_StopHighlightLB(\"LB_UNITS\", 0, 1);");
    EXPECT_EQ(HighlightCount(), 0u);
    // Each call takes a new slot even for the same widget; the eleventh finds all ten taken and is
    // dropped.
    for (int i = 0; i < 11; ++i)
        Run("WIDGET_Highlight(\"BTN_GO\", 0);");
    EXPECT_EQ(HighlightCount(), 10u);
    EXPECT_STREQ(vbaWidgetHilite::s_GetSlot(0).frame, "WID_HILITE_SQUARE");
    Run("WIDGET_StopHighlight(\"BTN_GO\");");
    EXPECT_EQ(HighlightCount(), 9u) << "a stop frees the first slot of the widget";
    // One stop has already freed a slot, so nine more empty the remaining nine.
    for (int i = 0; i < 9; ++i)
        Run("WIDGET_StopHighlight(\"BTN_GO\");");
    EXPECT_EQ(HighlightCount(), 0u);
    Run("WIDGET_SetKeyboardFocus(\"ED_NAME\", 1);");
    EXPECT_TRUE(edit->IsEditing());
    Run("WIDGET_SetKeyboardFocus(\"BTN_GO\", 1);\nWIDGET_SetKeyboardFocus(\"ED_NAME\", 0);");
    EXPECT_FALSE(edit->IsEditing());
}

TEST_F(ascWidgetScriptAPITest, InterfaceModesPushTheirStateOrAreReported)
{
    // The spellings mix upper and lower case on purpose: mode names match regardless of case,
    // unlike widget names.
    const struct
    {
        const char* mode;
        int32_t state;
    } cases[] = {{"cinematics", vbaSTATE_CINEMATICS}, {"Scoring", vbaSTATE_SCORING}, {"PLAY", vbaSTATE_PLAY},
                 {"briefing", vbaSTATE_BRIEFING}, {"BUY", vbaSTATE_BUY}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The interface is not updated in this loop, so pushed events stay on the stack and the
        // old count is the index of the new one.
        const uint32_t before = Events()->GetCount();
        Run(std::string("PANEL_SetInterfaceMode(\"") + c.mode + "\");");
        ASSERT_EQ(Events()->GetCount(), before + 1);
        EXPECT_EQ(Events()->Get(before)->argument1, c.state);
    }
    const uint32_t before = Events()->GetCount();
    Run("PANEL_SetInterfaceMode(\"MENU\");");
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unknown interface state 'MENU'"));
    EXPECT_EQ(Events()->GetCount(), before);
}

TEST_F(ascWidgetScriptAPITest, SubtitlesNeedTheCinematicState)
{
    // No cinematic state has been entered yet, so both calls are reported and the subtitle stays
    // empty.
    Run("PNL_PrintSubtitle(\"&Hello\");\nPNL_ClearSubtitle();");
    EXPECT_TRUE(Reported(kxERR_FAILED, "Cannot call PNL_PrintSubtitle outside of cinematic mode"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Cannot call PNL_ClearSubtitle outside of cinematic mode"));
    EXPECT_EQ(PanelGame()->GetCinematics()->GetSubtitle().GetLength(), 0);
    ASSERT_TRUE(Interface()->StartGameInterface(vbaSTATE_PLAY));
    Run("PANEL_SetInterfaceMode(\"CINEMATICS\");");
    // The native only pushes an event; the state changes once the interface's update has taken it.
    Interface()->Update(nullptr);
    ASSERT_EQ(States()->GetState(), vbaSTATE_CINEMATICS);
    Run("PNL_PrintSubtitle(\"&Hello\");");
    EXPECT_EQ(Text(PanelGame()->GetCinematics()->GetSubtitle()), u"Hello (?)");
}

TEST_F(ascWidgetScriptAPITest, FocusPointsMessagesPromptsAndBackgrounds)
{
    const int32_t a = Probe("return PNL_AddInstantFocus(10.0, 20.0, 3.0);");
    const int32_t b = Probe("return PNL_AddInstantFocus(30.0, 40.0, 3.0);");
    EXPECT_NE(a, b);
    // Gives 0 and adds no point, so the count below stays at the two instant ones.
    EXPECT_EQ(Probe("return PNL_AddHardFocus(1.0, 2.0);"), 0);
    EXPECT_EQ(PanelGame()->GetMinimapView()->GetFocusCount(), 2u);
    // Points are addressed by the id they were given: b moves to x 5 and must survive the removal
    // of a.
    Run("PNL_UpdateFocusPos(" + std::to_string(b) + ", 5.0, 6.0);\nPNL_RemoveFocus(" + std::to_string(a) + ");");
    EXPECT_EQ(PanelGame()->GetMinimapView()->FindFocus(a), nullptr);
    EXPECT_FLOAT_EQ(PanelGame()->GetMinimapView()->FindFocus(b)->x, 5.0f);
    Run("PNL_RemoveAllFocus();");
    EXPECT_EQ(PanelGame()->GetMinimapView()->GetFocusCount(), 0u);

    PanelGame()->Activate(true); // the messages panel takes messages while the play view shows
    Run("PNL_AddMessage(\"VOCAL_X\", \"&Text\", 1.0, 2.0);");
    ASSERT_EQ(PanelGame()->GetMessagesManager()->GetQueue().size(), 1u);
    EXPECT_FLOAT_EQ(PanelGame()->GetMessagesManager()->GetQueue()[0].y, 2.0f);
    Run("PNL_ClearAllMessages();");
    EXPECT_TRUE(PanelGame()->GetMessagesManager()->GetQueue().empty());

    // The 256 has a zero low byte, so the prompt shows without blocking.
    Run("WIDGET_TutorialPrompt(\"&Hello\", 1, 256);");
    const vpPanelTutorialPrompt* hint = Interface()->GetGameInterface()->GetMainPanel()->GetTutorialPrompt();
    EXPECT_TRUE(hint->IsActive() && hint->IsVisible());
    EXPECT_FALSE(hint->IsBlocking());

    // A cut scene starts only while the game panel is active; the same call is ignored here and
    // sets the movie once the panel is active again.
    PanelGame()->Activate(false);
    Run("PNL_StartCutScene(\"intro\");");
    EXPECT_FALSE(PanelGame()->GetCutScene()->IsActive());
    PanelGame()->Activate(true);
    Run("PNL_StartCutScene(\"intro\");");
    EXPECT_STREQ(PanelGame()->GetCutScene()->GetMovie().GetText(), "intro");

    // Gives the later checks a known base: this background must be back once the special one is
    // cleared.
    vbaPage::s_SetBackground("BG_MENU");
    Run("PANEL_SetSpecialBackground(\"\");");
    EXPECT_STREQ(vbaPage::s_GetBackground().GetText(), "BG_MENU");
    // The name is longer than SPECIAL_NAME_MAX and is cut to that length rather than refused.
    Run("PANEL_SetSpecialBackground(\"BG_0123456789012345678901234567890123456789012345678901234567890\");");
    EXPECT_EQ(vbaPage::s_GetSpecialBackground().GetLength(), vbaPage::SPECIAL_NAME_MAX);
    Run("PANEL_ClearSpecialBackground();");
    EXPECT_STREQ(vbaPage::s_GetBackground().GetText(), "BG_MENU");
    EXPECT_TRUE(vbaPage::s_GetSpecialBackground().IsEmpty());
    // These natives are only run here; no state is read back after them.
    Run("PANEL_ShowContactPanel(1);\nPANEL_ShowTrainingPanel(1, 2);\nPANEL_ShowWinTrainingPanel(\"x\");\n"
        "PANEL_OpenDressingRoom();\nBUILDER_EnableSellItem(1);\nBUILDER_SetAtmosphereEnable(1);");
    vbaPage::s_SetBackground("");
}
