// The view states as objects: the manager leaves one state before entering the next, hands the page
// name and the argument to the state entered, updates the current one, and the generic page state
// finds its page in the panel list (a full-screen page stops the 3D scene while it is shown).
#include "VIEW/ViewWorld/vwStateManager.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewBase/vbaState.h"
#include "VIEW/ViewBase/vbaStateGenericPage.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Shared by all recording panels and pages, so one sequence shows the order across objects, such
// as one page being left before the next is entered. SetUp clears it, because it outlives each
// test.
std::vector<std::string> g_calls; // "<name>+" entered, "<name>-" left

class RecordingPanel : public vbaPanel
{
public:
    RecordingPanel(uint16_t id, const char* name) : vbaPanel(id, name) {}
    void Activate(bool on) override
    {
        vbaPanel::Activate(on);
        g_calls.push_back(GetName().GetText() + std::string(on ? "+" : "-"));
    }
};

class RecordingPage : public vbaPage
{
public:
    RecordingPage(uint16_t id, const char* name) : vbaPage(id, name, "") {}
    void Activate(bool on) override
    {
        vbaPage::Activate(on);
        g_calls.push_back(GetName().GetText() + std::string(on ? "+" : "-"));
    }
};

class vwStateObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        states.Init(&events, nullptr, nullptr, &panels);
    }
    // Declared before the manager so that both are destroyed after it: the manager is given their
    // addresses in SetUp and reads the event stack again in Update.
    vbaPanelList panels;
    vbaInterfaceEventStack events;
    vwStateManager states;
};

TEST_F(vwStateObjects, EachIndexHasItsStateObjectAndLeavingRecordsTheLastStateLeft)
{
    for (int32_t index = 0; index < vwStateManager::STATE_COUNT; ++index)
    {
        SCOPED_TRACE(index);
        vbaState* state = states.GetStateObject(index);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetType(), index);
        EXPECT_FALSE(state->IsActive());
    }
    // vbaSTATE_NONE has no object behind it, so code that asks for a state object or the current
    // state has to expect null.
    EXPECT_EQ(vwStateManager::s_CreateState(vbaSTATE_NONE, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(states.GetStateObject(vbaSTATE_NONE), nullptr);

    states.SetState(vbaSTATE_BRIEFING, nullptr, 0);
    EXPECT_TRUE(states.GetStateObject(vbaSTATE_BRIEFING)->IsActive());
    states.SetState(vbaSTATE_OCCUPATION, nullptr, 7);
    EXPECT_FALSE(states.GetStateObject(vbaSTATE_BRIEFING)->IsActive());
    EXPECT_EQ(vbaState::s_GetLastLeftState(), vbaSTATE_BRIEFING);
    EXPECT_TRUE(states.GetCurrentState()->IsActive());
    EXPECT_EQ(states.GetCurrentState()->GetArgument(), 7);
    // Going to no state still leaves the current one, which is why OCCUPATION becomes the last
    // state left although nothing is entered after it.
    states.SetState(vbaSTATE_NONE, nullptr, 0);
    EXPECT_EQ(states.GetCurrentState(), nullptr);
    EXPECT_EQ(vbaState::s_GetLastLeftState(), vbaSTATE_OCCUPATION);
}

TEST_F(vwStateObjects, TwoRequestsOfOneFrameRunInOrderAndTheSamePageIsLeftAndEnteredAgain)
{
    // The panels are not added to the list by hand; constructing them is enough for the page state
    // to find them by name.
    RecordingPanel home(1, "PAGE_HOME");
    RecordingPanel options(2, "PAGE_OPTION");
    // The lower-case name must find PAGE_HOME, so the lookup ignores case. The log shows the
    // panel's own spelling.
    events.PushChangeState(vbaSTATE_GENERIC_PAGE, "page_home", 0);
    events.PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_OPTION", 0);
    EXPECT_TRUE(g_calls.empty()) << "requests wait for the update";
    states.Update(nullptr);
    // One update runs both requests in full, so the home page is entered and left again within the
    // same call.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"PAGE_HOME+", "PAGE_HOME-", "PAGE_OPTION+"}));
    EXPECT_TRUE(options.IsActive());
    EXPECT_FALSE(home.IsActive());

    g_calls.clear();
    states.Update(nullptr); // each request once
    events.PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_OPTION", 0);
    states.Update(nullptr);
    // Asking for the page already shown is not skipped. Had the earlier update repeated its old
    // requests, their entries would stand in front of these two.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"PAGE_OPTION-", "PAGE_OPTION+"}));
    events.PushChangeState(vbaSTATE_PLAY, nullptr, 0);
    states.Update(nullptr);
    EXPECT_FALSE(options.IsActive());
    EXPECT_EQ(states.GetState(), vbaSTATE_PLAY);
}

TEST_F(vwStateObjects, AnUnknownPageIsReportedAndTheStateStaysCurrent)
{
    kxErrorCapture reports({kxERR_FAILED});
    for (const char* name : {"PAGE_NOWHERE", ""})
    {
        SCOPED_TRACE(name);
        reports.Clear();
        // The empty name is passed as a null pointer, and the report must then show '' instead of
        // failing on the null.
        states.SetState(vbaSTATE_GENERIC_PAGE, *name ? name : nullptr, 0);
        EXPECT_EQ(states.GetState(), vbaSTATE_GENERIC_PAGE);
        EXPECT_EQ(reports.Texts(kxERR_FAILED), std::vector<std::string>{"Unknown Page '" + std::string(name) + "'"});
    }
}

TEST_F(vwStateObjects, AFullScreenPageStopsTheSceneWhileShownAPanelKeepingTheViewDoesNot)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    // The display manager is not handed to the states. The page state reaches it by itself, so it
    // has to exist before a page is entered for the scene switch to be seen.
    dwDisplayManager display;
    RecordingPanel keeps(1, "PAGE_HUD");
    RecordingPage full(2, "PAGE_STORY");
    // The two classes differ in this answer, and it alone decides whether the scene stops.
    // Checking it first keeps a changed default from making the later checks meaningless.
    ASSERT_TRUE(keeps.KeepsView3D());
    ASSERT_FALSE(full.KeepsView3D());
    ASSERT_TRUE(display.GetRenderScene());
    states.SetState(vbaSTATE_GENERIC_PAGE, "PAGE_HUD", 0);
    EXPECT_TRUE(display.GetRenderScene());
    states.SetState(vbaSTATE_GENERIC_PAGE, "PAGE_STORY", 0);
    EXPECT_FALSE(display.GetRenderScene());
    EXPECT_TRUE(full.IsActive());
    // Leaving the full-screen page turns the scene on again; PLAY is given no page and no argument
    // for this.
    states.SetState(vbaSTATE_PLAY, nullptr, 0);
    EXPECT_TRUE(display.GetRenderScene());
    EXPECT_FALSE(full.IsActive());
}
} // namespace
