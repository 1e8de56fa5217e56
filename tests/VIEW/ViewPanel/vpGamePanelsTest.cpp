// The in-game panels on a widget tree made in code: the message queue (timing, repeats, markers,
// voices, hooks), the objectives' rows, the hint area, the chat lines and input, the game panel's keys,
// Escape, hiding and pause symbol; and the minimap markers' ids.
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpMinimapRenderView.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewPanel/vpPanelTutorialPrompt.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Global because the chat sender is a lambda without captures. SetUp empties it, so lines sent in
// one test do not reach the next.
std::vector<std::u16string> g_sent;

std::u16string Text(const kxWString& text)
{
    return text.GetText();
}

class vpPanels : public ::testing::Test
{
protected:
    // The panel is initialised last, when the widgets, services, clock, display, sound, settings,
    // mission and key bindings it works with exist. Tests therefore start with the panel active,
    // the game running and a mission without objectives added.
    void SetUp() override
    {
        g_sent.clear();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(widgets->Init());
        moWidget* root = widgets->GetRoot();
        for (const char* name : {"WID_WORKSPACE", "WID_GAME_MENU", "WID_UNIT_CONTROL", "WID_ACTION_AREA",
                                 "WID_MAP_AREA", vpPanelGame::PAUSE_SYMBOL, "WID_PANEL_OBJECTIVES", "WID_BBL",
                                 vpPanelMinimap::HIGHLIGHT})
            Make<moWidget>(root, name, 0, 0, 200, 100);
        widgets->FindWidget("WID_UNIT_CONTROL")->Move(10, 400, false);
        widgets->FindWidget("WID_ACTION_AREA")->Move(300, 420, false);
        widgets->FindWidget("WID_MAP_AREA")->Move(600, 400, false);
        moWidget* area = Make<moWidget>(root, vpMessagesManager::AREA, 0, 0, 400, 30);
        Make<moWidget>(area, vpMessagesManager::TEXT, 0, 0, 400, 30);
        Make<moWidgetListBox>(area, vpMessagesManager::LIST, 0, 0, 400, 30);
        // The widget names count from 1 and GetRowWidget counts from 0, so row 0 in a test is
        // WID_LINE_OBJ1 here.
        for (int row = 1; row <= vpPanelObjectives::ROWS; ++row)
        {
            const std::string n = std::to_string(row);
            moWidget* line = Make<moWidget>(root, ("WID_LINE_OBJ" + n).c_str(), 0, 20 * row, 300, 20);
            for (const std::string& name : {"WID_BOX_OBJ", "WID_CHECK_OBJ", "WID_ITERATE_OBJ", "WID_PRO_BACK_OBJ",
                                            "BUT_LOC_OBJ"})
                Make<moWidget>(line, (name + n).c_str(), 0, 0, 20, 20);
            Make<moWidgetProgressBar>(line, ("PRO_OBJ" + n).c_str(), 0, 0, 50, 20);
            Make<moWidgetListBox>(line, ("LIS_TEXT_OBJ" + n).c_str(), 0, 0, 200, 20);
        }
        moWidget* hint = Make<moWidget>(root, vpPanelHint::AREA, 0, 0, 200, 120);
        Make<moWidgetListBox>(hint, vpPanelHint::TEXT, 0, 0, 200, 20);
        Make<moWidget>(hint, vpPanelHint::IMAGE, 0, 0, 64, 64);
        moWidget* chat = Make<moWidget>(root, vpPanelChat::AREA, 0, 0, 200, 20);
        Make<moWidgetEditText>(chat, vpPanelChat::INPUT, 0, 0, 200, 20);
        Make<moWidget>(root, vpPanelChat::OUTPUT, 0, 0, 200, 80);
        for (int i = 1; i <= vpPanelChat::LINES; ++i)
        {
            Make<moWidget>(root, ("WID_CHAT_LINE" + std::to_string(i)).c_str(), 0, 0, 200, 20);
            Make<moWidget>(root, ("WID_CHAT_LINE" + std::to_string(i) + "_BACK").c_str(), 0, 0, 200, 20);
        }
        // Buttons of other panels, hovered by the hint tests.
        Make<moWidget>(root, "BUT_UNIT_1", 500, 0, 40, 40)->SetHint(u"Fireman");
        Make<moWidget>(root, "BUT_HINT_TEST", 550, 0, 40, 40)->SetHint(u"Move");
        Make<moWidget>(root, "WID_PLAIN", 600, 0, 40, 40);
        // An action button with its icon drawn on it (a disabled picture without a tooltip), and a
        // button under an enabled widget that has none.
        moWidget* action = Make<moWidget>(root, "BUT_ACTION_TEST", 650, 0, 40, 40);
        action->SetHint(u"Attack");
        Make<moWidget>(action, "WID_ICON_ACTION_TEST", 652, 2, 36, 36)->SetEnabled(false);
        moWidget* covered = Make<moWidget>(root, "BUT_COVERED_TEST", 700, 0, 40, 40);
        covered->SetHint(u"Covered");
        Make<moWidget>(covered, "BUT_OVER_TEST", 702, 2, 36, 36);
        moWidget* prompt = Make<moWidget>(root, vpPanelTutorialPrompt::AREA, 0, 0, 300, 80);
        Make<moWidgetListBox>(prompt, vpPanelTutorialPrompt::TEXT, 0, 0, 250, 80);
        Make<moWidget>(prompt, vpPanelTutorialPrompt::MARK, 260, 0, 32, 32);
        widgets->GetTextManager().SetText("&Hello", kxWString(u"Hello"));
        widgets->GetTextManager().SetText("&Goal", kxWString(u"Save the harbour"));

        services.Create();
        services.Init(nullptr);
        services.SetGameClock(&clock);
        // The game starts unpaused; tests about the pause call Pause themselves.
        clock.Resume();
        display.emplace();
        sound.emplace();
        sound->Init(nullptr);
        ASSERT_TRUE(sbSimuSettings::s_Create());
        sbMissionSettings::s_Create()->missionName = "Harbour";
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vpPanels.mis";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before LoadMission reads it.
        std::ofstream(file) << "[MISSION]\nName = Harbour\n";
        campaign.emplace();
        (void)campaign->Init(nullptr);
        ASSERT_TRUE(campaign->LoadMission(file.string().c_str()));
        mission = campaign->GetMission();
        vpPanelChat::s_SetSender([](const kxWString& text) { g_sent.push_back(text.GetText()); });
        // Key looks actions up by name, so each one a test presses must be bound here, before the
        // panel gets the mapper. The key codes are zero because the tests call the callbacks
        // directly.
        for (const char* action : {"HideInterface", "Objectives", "Objectives2", "ActivateChat"})
            keys.AddBinding(action, 0, 0, 0, 0);
        ASSERT_TRUE(game.Init(nullptr, nullptr, nullptr, &keys));
        game.Activate(true);
    }
    // Undone from the panel outwards: the panel is deactivated and released while the widgets,
    // sound and services it uses still exist. The global pointer to the widget manager is cleared
    // at the end, because the manager itself is deleted later, with the fixture's members.
    void TearDown() override
    {
        vpPanelChat::s_SetSender(nullptr);
        game.Activate(false);
        game.Release();
        campaign.reset();
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        sound.reset();
        display.reset();
        services.Release();
        moWidgetManager::s_Set(nullptr);
    }
    // Makes a widget of the wanted class, visible and enabled. The position is in screen
    // coordinates and not relative to the parent: the icon at x 652 lies on its button at x 650.
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    template <class W> W* Make(moWidget* parent, const char* name, float x, float y, float w, float h)
    {
        W* widget = widgets->New<W>();
        EXPECT_GE(widgets->AddWidget(parent, widget), 0);
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->Move(x, y, false);
        widget->SetSize(w, h);
        return widget;
    }
    moWidget* Find(const char* name) const { return widgets->FindWidget(name); }
    // One interface frame of dt seconds: the game panel, then the effects.
    void Frame(float dt)
    {
        // The fields other than dt stay zero.
        cglSFrameInfo frame{};
        frame.dt = dt;
        game.Update(&frame);
        widgets->GetEffectManager()->Update(dt, dt);
    }
    // Runs the callback the panel has put on the action, as a key press would, without going
    // through the mapper's key handling. An action missing from the list in SetUp fails here.
    void Key(const char* action)
    {
        ckKeyMapElt* binding = keys.FindAction(action);
        ASSERT_NE(binding, nullptr);
        binding->callback(0, binding->userData);
    }
    vpMessagesManager* Messages() { return game.GetMessagesManager(); }
    size_t SoundCount() const { return sound->Get2DManager()->GetSounds().size(); }
    bool Playing(const char* label) const { return sound->Get2DManager()->HasSound(label); }

    // Members are destroyed from the last to the first, so the widget manager declared here
    // outlives the panel, the key mapper and the services.
    std::unique_ptr<moWidgetManager> widgets;
    vbaServices services; // after the manager: goes first
    // Declared before the clock, which is built with its address.
    cglTestClock source;
    cglGameClock clock{&source};
    std::optional<dwDisplayManager> display;
    std::optional<snwSoundManager> sound;
    std::optional<swCampaignManager> campaign;
    swMission* mission = nullptr;
    // Declared before the panel, which is given its address and is destroyed first.
    ckKeyMapper keys;
    vpPanelGame game;
};

TEST_F(vpPanels, QueuedMessagesShowOneAfterAnotherForTheirTimeWithFades)
{
    // No frame runs between queuing and the checks below, so the first message has to be put on
    // screen by AddMessage itself.
    for (const char* key : {"&Hello", "Second", "Third"})
        Messages()->AddMessage(nullptr, key, 0.0f, 0.0f, vpMessagesManager::HOOK_DURATION);
    ASSERT_EQ(Messages()->GetQueue().size(), 3u);
    moWidget* area = Find(vpMessagesManager::AREA);
    EXPECT_EQ(Text(Find(vpMessagesManager::TEXT)->GetText()), u"Hello") << "the first shows at once, translated";
    EXPECT_TRUE(area->IsVisible()) << "the fade in shows the area";
    std::vector<std::u16string> shown = {u"Hello"};
    std::vector<float> changes;
    bool fadedOut = false;
    float t = 0.0f;
    // The limit is 200 frames, 20 seconds, so the loop ends even if the queue never empties.
    for (int i = 0; i < 200 && !Messages()->GetQueue().empty(); ++i)
    {
        Frame(0.1f);
        t += 0.1f;
        // The entry's time counts down, so a small value means the message is about to go. The top
        // byte of the colour is its opacity, and anything under 255 means the fade is on. The
        // queue is tested again because the frame may just have emptied it.
        if (!Messages()->GetQueue().empty() && Messages()->GetQueue().front().time <= 0.4f)
            fadedOut = fadedOut || (area->GetStyle().GetTextureColor() >> 24) < 255;
        const std::u16string now = Text(Find(vpMessagesManager::TEXT)->GetText());
        // Notes a text when it differs from the last one noted, so three texts give two change
        // times.
        if (now != shown.back())
        {
            shown.push_back(now);
            changes.push_back(t);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Hello", u"Second", u"Third"}));
    ASSERT_EQ(changes.size(), 2u);
    // The margin is one and a half frames. The second change gets a wider one because the rounding
    // to whole frames adds up over two messages.
    EXPECT_NEAR(changes[0], 5.3f, 0.15f);
    EXPECT_NEAR(changes[1], 10.6f, 0.25f);
    EXPECT_TRUE(fadedOut) << "the area fades out in the last half second";
}

TEST_F(vpPanels, OnlyARepeatOfTheLastQueuedMessageIsDropped)
{
    // A message is dropped if its voice or its text equals that of the last one in the queue,
    // whatever the case: vocal_a repeats the voice of the first entry and ONE its text. VOCAL_B
    // with Four is accepted even though VOCAL_B is queued already, because the entry with Three
    // came after it.
    const struct
    {
        const char* voice;
        const char* text;
        size_t queue; // afterwards
    } steps[] = {
        {"VOCAL_A", "One", 1}, {"vocal_a", "Two", 1}, {"VOCAL_B", "ONE", 1}, {"VOCAL_B", "Two", 2},
        {nullptr, "Three", 3}, {nullptr, "three", 3}, {"VOCAL_B", "Four", 4}, {"", "", 5},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.text);
        Messages()->AddMessage(s.voice, s.text, 0.0f, 0.0f, 5.2f);
        EXPECT_EQ(Messages()->GetQueue().size(), s.queue);
    }
    game.Activate(false);
    EXPECT_TRUE(Messages()->GetQueue().empty()) << "hiding the panels empties the queue";
    Messages()->AddMessage("VOCAL_C", "Five", 0.0f, 0.0f, 5.2f);
    EXPECT_TRUE(Messages()->GetQueue().empty()) << "an inactive panel drops messages";
}

TEST_F(vpPanels, APlacedMessageBlinksOnTheMinimapUntilCleared)
{
    vpMinimapRenderView* minimap = game.GetMinimapView();
    // The position 0, 0 stands for no place, so no marker is made.
    Messages()->AddMessage(nullptr, "At the origin", 0.0f, 0.0f, 5.2f);
    EXPECT_EQ(minimap->GetFocusCount(), 0u);
    Messages()->ClearAllMessages();
    Messages()->AddMessage("VOCAL_FIRE", "Fire!", 1200.0f, 800.0f, 5.2f);
    // The entry keeps the id of its marker, which is how clearing the messages can remove the
    // marker from the minimap.
    const int32_t id = Messages()->GetQueue().front().focusId;
    const vpMinimapRenderView::Focus* focus = minimap->FindFocus(id);
    ASSERT_NE(focus, nullptr);
    EXPECT_FLOAT_EQ(focus->x, 1200.0f);
    EXPECT_FLOAT_EQ(focus->lifetime, vpMessagesManager::HOOK_DURATION);
    EXPECT_TRUE(Playing("VOCAL_FIRE"));
    Messages()->ClearAllMessages();
    // The marker is looked up again by id, since the pointer from before belongs to a marker that
    // has been removed.
    EXPECT_EQ(minimap->FindFocus(id), nullptr);
    EXPECT_FALSE(Playing("VOCAL_FIRE")) << "the shown message's voice stops";
    EXPECT_FALSE(Find(vpMessagesManager::AREA)->IsVisible());
}

TEST_F(vpPanels, AFeedbackVoiceCutsTheLastOneAndIsNotDoubled)
{
    sbHookUnitFeedback(1);
    EXPECT_TRUE(Playing("VOCAL_FIRE_OUT_OF_RANGE"));
    sbHookUnitFeedback(1);
    // A count is needed here, because HasSound would also be true if two copies were playing.
    EXPECT_EQ(SoundCount(), 1u) << "the same voice is not started again while it plays";
    sbHookUnitFeedback(21);
    EXPECT_FALSE(Playing("VOCAL_FIRE_OUT_OF_RANGE"));
    EXPECT_TRUE(Playing("VOCAL_CANNOT_ACCESS_VEHICLE"));
    // An unknown code empties the stored label but does not cut the voice that is already playing.
    sbHookUnitFeedback(22);
    EXPECT_TRUE(Messages()->GetFeedbackLabel().IsEmpty());
    EXPECT_TRUE(Playing("VOCAL_CANNOT_ACCESS_VEHICLE")) << "a code out of the table plays nothing";
    EXPECT_TRUE(Messages()->GetQueue().empty()) << "feedback has no text line";
}

TEST_F(vpPanels, TheSimulationsHooksQueueMessages)
{
    // The hook takes whole numbers for the position, which the entry keeps as floats.
    const int32_t at[2] = {300, 400};
    sbHookVocalMessage("VOCAL_FIREMAN_CRITICAL", "&Hello", at);
    ASSERT_EQ(Messages()->GetQueue().size(), 1u);
    const vpMessageEntry& entry = Messages()->GetQueue().front();
    EXPECT_STREQ(entry.voice.GetText(), "VOCAL_FIREMAN_CRITICAL");
    EXPECT_EQ(Text(entry.text), u"Hello");
    EXPECT_FLOAT_EQ(entry.x, 300.0f);
    EXPECT_FLOAT_EQ(entry.time, vpMessagesManager::HOOK_DURATION);
    // No entity with this id was created, so there is nobody to name in a message, and the queue
    // must stay at one entry.
    sbHookKilledMessage(12345);
    sbHookInjuryMessage(12345);
    EXPECT_EQ(Messages()->GetQueue().size(), 1u) << "an id without entity says nothing";
}

TEST_F(vpPanels, ObjectiveRowsFollowTheMissionsObjectives)
{
    // AddObjective returns the index of the new objective, which is also its row in the panel.
    ASSERT_EQ(mission->AddObjective(swOBJECTIVE_COUNT_DOWN, "&Goal", 0.0f, 10.0f, 0), 0);
    ASSERT_EQ(mission->AddObjective(swOBJECTIVE_YES_NO, "&Goal", 0.0f, 1.0f, 0), 1);
    Frame(0.0f); // closed: the rows are built anyway
    vpPanelObjectives* objectives = game.GetObjectives();
    EXPECT_TRUE(objectives->GetRowWidget(vpPanelObjectives::LINE, 1)->IsVisible());
    // Two objectives fill rows 0 and 1, so row 2 is the first that has to be hidden.
    EXPECT_FALSE(objectives->GetRowWidget(vpPanelObjectives::LINE, 2)->IsVisible());
    Key("Objectives");
    ASSERT_TRUE(objectives->IsActive());
    // The counter shows whole numbers: 2.6 of 10 appears as 3/10 and is not cut down to 2.
    mission->GetObjective(0)->SetValue(2.6f);
    Frame(0.0f);
    moWidget* counter = objectives->GetRowWidget(vpPanelObjectives::COUNTER, 0);
    EXPECT_TRUE(counter->IsVisible());
    EXPECT_EQ(Text(counter->GetText()), u"3/10");
    EXPECT_EQ(counter->GetStyle().GetTextColor(), 0xFFFF0000u) << "a decreasing counter is red";

    mission->GetObjective(1)->Validate(true);
    Frame(0.0f);
    moWidget* check = objectives->GetRowWidget(vpPanelObjectives::CHECK, 1);
    // The tick does not replace the box; both are shown together.
    EXPECT_TRUE(check->IsVisible() && objectives->GetRowWidget(vpPanelObjectives::BOX, 1)->IsVisible());
    // A finished objective loses its locate button, while the open one in row 0 keeps its own.
    EXPECT_FALSE(objectives->GetRowWidget(vpPanelObjectives::LOCATE, 1)->IsVisible());
    EXPECT_TRUE(objectives->GetRowWidget(vpPanelObjectives::LOCATE, 0)->IsVisible());
    auto* text = static_cast<moWidgetListBox*>(objectives->GetRowWidget(vpPanelObjectives::TEXT, 1));
    EXPECT_EQ(text->GetStyle().GetTextColor() >> 24, 128u) << "a finished objective is greyed";
    // The text has been filled over several frames by now, so a single line shows that it is
    // replaced and not added to.
    EXPECT_EQ(text->GetLineCount(), 1u);
    // The second action works on the same panel, so it closes what the first one opened.
    Key("Objectives2");
    EXPECT_FALSE(objectives->IsActive());
    EXPECT_FALSE(Find(vpPanelObjectives::AREA)->IsVisible());
}

TEST_F(vpPanels, TheHintShowsTheHoveredWidgetsTooltip)
{
    EXPECT_FALSE(widgets->IsTooltipEnabled()) << "the hint panel replaces the overlay's tooltips";
    moWidget* area = Find(vpPanelHint::AREA);
    moWidget* image = Find(vpPanelHint::IMAGE);
    // The mouse is at y 10, inside the row of buttons. At 610 it is over a widget without a
    // tooltip, so the area hides and the last text, Move, stays stored. At 670 it is over the
    // disabled icon, which lets the button below give Attack. At 720 the enabled widget on top
    // takes the mouse and has no tooltip, so nothing shows.
    const struct
    {
        int32_t x;
        bool shown;
        const char16_t* text;
        // Of the hovered buttons, BUT_UNIT_1 is the one shown with a picture.
        bool image;
    } cases[] = {{510, true, u"Fireman", true}, {560, true, u"Move", false}, {610, false, u"Move", false},
                 {670, true, u"Attack", false}, {720, false, u"Attack", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        widgets->OnMouseMove(c.x, 10);
        widgets->Update(); // finds the widget under the mouse
        Frame(0.0f);
        EXPECT_EQ(area->IsVisible(), c.shown);
        EXPECT_EQ(Text(game.GetHint()->GetText()), c.text);
        // The picture is compared just for a visible area, since its state means nothing while the
        // area is hidden.
        if (c.shown)
            EXPECT_EQ(image->IsVisible(), c.image);
    }
    game.Activate(false);
    // The panel switched the overlay's tooltips off, so it has to give them back when it is
    // hidden.
    EXPECT_TRUE(widgets->IsTooltipEnabled());
    EXPECT_FALSE(area->IsVisible());
}

TEST_F(vpPanels, ChatLinesMoveDownAndLastFiveSecondsEach)
{
    vpPanelChat* chat = game.GetChat();
    EXPECT_EQ(chat->GetListenerBit(), 0u) << "no chat lines in a single-player game";
    // The panel signs up for chat lines when it is activated, so the flag has to be set before the
    // second Activate.
    sbSimuSettings::s_Get()->networkGame = true;
    game.Activate(true);
    ASSERT_NE(chat->GetListenerBit(), 0u);
    vbaInterfaceEventStack* events = services.GetEventStack();
    for (const char16_t* line : {u"one", u"two", u"three", u"four"})
    {
        events->PushChatLine(kxWString(line));
        Frame(1.0f);
    }
    // New lines enter at index 0 and push the others up, so after four lines the oldest is at
    // index 3.
    EXPECT_EQ(Text(chat->GetLineText(0)), u"four");
    EXPECT_EQ(Text(Find("WID_CHAT_LINE1_BACK")->GetText()), u"four");
    EXPECT_EQ(Text(chat->GetLineText(3)), u"one");
    events->PushChatLine(kxWString(u"five"));
    Frame(1.0f);
    EXPECT_EQ(Text(chat->GetLineText(3)), u"two") << "a fifth line drops the oldest";
    // The frame that takes a line in counts towards its time. Line two came with the second frame,
    // has 4 s after the fifth and 5.05 s after this one, so it goes. Line three is at 4.05 s and
    // stays.
    Frame(1.05f);
    EXPECT_TRUE(chat->GetLineText(3).IsEmpty()) << "each line goes 5 s after it came";
    EXPECT_EQ(Text(chat->GetLineText(2)), u"three");
    EXPECT_TRUE(Find("WID_CHAT_LINE4")->GetText().IsEmpty());
}

// The minimap at the top of the screen leaves no room above it: the input line and the received lines
// go below it, where no line covers it.
TEST_F(vpPanels, WithTheMinimapAtTheTopTheChatGoesBelowIt)
{
    // The comparisons are strict, so rectangles that merely share an edge do not count as
    // overlapping.
    const auto overlaps = [](const moWidget* a, const moWidget* b) {
        return a->GetX() < b->GetX() + b->GetWidth() && b->GetX() < a->GetX() + a->GetWidth() &&
               a->GetY() < b->GetY() + b->GetHeight() && b->GetY() < a->GetY() + a->GetHeight();
    };
    sbSimuSettings::s_Get()->networkGame = true;
    moWidget* map = Find("WID_MAP_AREA");
    const moWidget* screen = Find(vpPanelChat::AREA)->GetParent();
    ASSERT_NE(screen, nullptr);
    // The last: a narrow minimap at the screen's right edge, the input line wider than it.
    const float right = screen->GetX() + screen->GetWidth() - 104.0f;
    // The map keeps its height of 100. At y 4 there is no room above it and the chat goes below;
    // at y 400 it goes above. The third map ends 4 units before the right edge and is 100 wide,
    // while the input line is 200 wide, so the line must move left to stay on the screen.
    const struct
    {
        float x, y, width;
    } maps[] = {{600.0f, 4.0f, 200.0f}, {600.0f, 400.0f, 200.0f}, {right, 4.0f, 100.0f}};
    for (const auto& [mapX, mapY, mapWidth] : maps)
    {
        SCOPED_TRACE(testing::Message() << mapX << ", " << mapY);
        map->Resize(mapWidth, map->GetHeight());
        map->Move(mapX, mapY, false);
        // Opened after the map has been moved, so the places checked below belong to this map.
        Key("ActivateChat");
        Frame(0.0f);
        const moWidget* area = Find(vpPanelChat::AREA);
        const moWidget* output = Find(vpPanelChat::OUTPUT);
        ASSERT_TRUE(game.GetChat()->IsActive());
        EXPECT_FALSE(overlaps(area, map));
        EXPECT_FALSE(overlaps(output, map));
        EXPECT_FALSE(overlaps(output, area));
        if (mapY < 100.0f)
            EXPECT_GE(output->GetY(), mapY + map->GetHeight()) << "below the map";
        else
            EXPECT_LE(output->GetY() + output->GetHeight(), mapY) << "above the map";
        EXPECT_LE(area->GetX() + area->GetWidth(), screen->GetX() + screen->GetWidth()) << "the whole line on screen";
        EXPECT_GE(area->GetX(), screen->GetX());
        // Closed and given one frame, so that the next round starts from a closed chat and its key
        // opens it anew.
        game.GetChat()->Activate(false);
        Frame(0.0f);
    }
}

TEST_F(vpPanels, TheChatInputOpensInNetworkGamesAndEnterSendsOrCloses)
{
    vpPanelChat* chat = game.GetChat();
    Key("ActivateChat");
    EXPECT_FALSE(chat->IsActive()) << "no chat in a single-player game";
    sbSimuSettings::s_Get()->networkGame = true;
    Key("ActivateChat");
    ASSERT_TRUE(chat->IsActive());
    // Typed letters may also be bound to actions, so both keys must do nothing while the chat is
    // open: the objectives stay closed and the message panel stays active.
    Key("Objectives");
    Key("HideInterface");
    EXPECT_FALSE(game.GetObjectives()->IsActive()) << "the keys are the chat's while it is open";
    EXPECT_TRUE(Messages()->IsActive());
    Frame(0.0f); // the input takes the keyboard
    moWidgetEditText* input = chat->GetInput();
    EXPECT_TRUE(input->IsEditing());
    const T_MO_INPUT_STATE state{};
    input->SetText(u"Hello all");
    // The key goes straight to the input widget, which is how Enter arrives while a text is being
    // edited.
    input->SendKeyDown(0xFFFF0000 | moWidgetEditText::VK_RETURN, state);
    EXPECT_EQ(g_sent, std::vector<std::u16string>{u"Hello all"});
    EXPECT_FALSE(chat->IsActive());
    EXPECT_TRUE(input->GetText().IsEmpty());
    // Pressed with no frame since Enter closed the input, as happens when one key press reaches
    // both the input and the key mapper. The frame below lifts this block and the next press opens
    // the chat.
    Key("ActivateChat");
    EXPECT_FALSE(chat->IsActive()) << "the Enter that closed the input does not open it again";
    Frame(0.0f);
    Key("ActivateChat");
    ASSERT_TRUE(chat->IsActive());
    Frame(0.0f);
    input->SendKeyDown(0xFFFF0000 | moWidgetEditText::VK_RETURN, state);
    EXPECT_FALSE(chat->IsActive()) << "Enter on an empty line closes";
    EXPECT_EQ(g_sent.size(), 1u) << "and sends nothing";
}

TEST_F(vpPanels, EscapeClosesTheChatThenStopsTheCutSceneThenTogglesTheMenu)
{
    sbSimuSettings::s_Get()->networkGame = true;
    Key("ActivateChat");
    ASSERT_TRUE(game.GetChat()->IsActive());
    // Escape comes before any frame has run, when the input has not yet taken the keyboard. The
    // next frame must not hand it to a chat that is already closed, or the game's keys would stay
    // blocked.
    game.OnEscape();
    EXPECT_FALSE(game.GetChat()->IsActive());
    EXPECT_FALSE(game.IsGameMenuShown()) << "the chat alone closes";
    Frame(0.0f);
    EXPECT_FALSE(game.GetChat()->GetInput()->IsEditing()) << "a chat closed before its first frame keeps no keys";
    EXPECT_FALSE(moWidgetManager::s_Get()->IsEditMode());
    game.OnEscape();
    EXPECT_TRUE(game.IsGameMenuShown());
    game.OnEscape();
    EXPECT_FALSE(game.IsGameMenuShown());
}

TEST_F(vpPanels, HidingTheInterfaceClosesTheOpenPanels)
{
    // Opens three panels that are not permanent, the objectives, the menu and the hover panel, to
    // check that hiding closes them and that showing the interface again does not reopen them.
    Key("Objectives");
    game.GetGameMenu()->Activate(true);
    game.GetHover()->Activate(true);
    Key("HideInterface");
    EXPECT_FALSE(Messages()->IsActive() || game.GetHint()->IsActive());
    EXPECT_FALSE(game.GetObjectives()->IsActive() || game.IsGameMenuShown() || game.GetHover()->IsActive());
    Key("HideInterface");
    EXPECT_TRUE(Messages()->IsActive() && game.GetHint()->IsActive());
    EXPECT_FALSE(game.GetObjectives()->IsActive()) << "only the permanent panels come back";
    // This time no menu is open, so closing the panels must not resume a game that was paused by
    // other means.
    clock.Pause(); // the pause key
    Key("HideInterface");
    EXPECT_TRUE(services.IsPaused()) << "hiding without an open menu leaves the game paused";
}

TEST_F(vpPanels, WithoutTheInterfaceThePanelsStayHiddenAndTheKeysStillWork)
{
    // The panel is already active from SetUp, so it is switched off and on again around the new
    // setting for Activate to take it into account.
    game.Activate(false);
    wbGlobalSettings::s_Create()->Register("UseInterface", "0");
    game.Activate(true);
    EXPECT_FALSE(Messages()->IsActive() || game.GetHint()->IsActive());
    Key("Objectives");
    EXPECT_TRUE(game.GetObjectives()->IsActive());
    // The settings are created by this test and not by the fixture, so they must be removed here
    // or they would reach the next test.
    wbGlobalSettings::s_Destroy();
}

TEST_F(vpPanels, ThePauseSymbolBlinksOnceASecondAndHidesOnResume)
{
    moWidget* symbol = Find(vpPanelGame::PAUSE_SYMBOL);
    EXPECT_FALSE(symbol->IsVisible());
    clock.Pause();
    std::vector<bool> seen;
    // Quarter seconds run through 0.25, 0.5, 0.75 and back to 0, which gives shown, shown, hidden,
    // shown for each second. These steps are exact as floats, so the edge case of 0.5 is met
    // exactly and counts as shown.
    for (int i = 0; i < 8; ++i)
    {
        Frame(0.25f);
        seen.push_back(symbol->IsVisible());
    }
    // Shown while the time in the second is at most half of it.
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, true, true, true, false, true}));
    clock.Resume();
    // A frame without time is enough, because the panel looks at the clock's state and not at the
    // time passed.
    Frame(0.0f);
    EXPECT_FALSE(symbol->IsVisible());
    // The blink must also leave the effect list, or it could go on changing the symbol after the
    // pause.
    EXPECT_FALSE(widgets->GetEffectManager()->IsListed(game.GetPauseBlink()));
}

// The symbol stands at the top of the view, across its middle, on any screen: the layout's place is
// made for 800 x 600 and the view stretches with the screen.
TEST_F(vpPanels, ThePauseSymbolShowsAtTheTopMiddleOfTheViewOnAnyScreen)
{
    moWidget* view = Find("WID_WORKSPACE");
    moWidget* symbol = Find(vpPanelGame::PAUSE_SYMBOL);
    // The expected x is half of what the width leaves beside the 32 wide symbol: (1024 - 32) / 2
    // is 496, (800 - 32) / 2 is 384 and (1280 - 32) / 2 is 624.
    const struct
    {
        float width, height, x;
    } screens[] = {{1024, 768, 496}, {800, 600, 384}, {1280, 1024, 624}};
    for (const auto& s : screens)
    {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        view->SetSize(s.width, s.height);
        symbol->SetSize(32, 32);
        // Put back to the layout's place in each round, since the round before has moved it.
        symbol->MoveTo(384, 8);
        clock.Pause();
        Frame(0.1f);
        EXPECT_TRUE(symbol->IsVisible());
        EXPECT_FLOAT_EQ(symbol->GetX(), s.x);
        EXPECT_FLOAT_EQ(symbol->GetY(), 8.0f) << "at the top as laid out";
        clock.Resume();
        Frame(0.1f);
        EXPECT_FALSE(symbol->IsVisible());
    }
}

TEST_F(vpPanels, TheTutorialPromptShowsItsTextAndItsMarkWhileActive)
{
    // A prompt of the test's own, built on the same widget tree beside the game panel.
    vpPanelTutorialPrompt prompt;
    ASSERT_TRUE(prompt.Build());
    moWidget* area = Find(vpPanelTutorialPrompt::AREA);
    moWidget* mark = Find(vpPanelTutorialPrompt::MARK);
    EXPECT_FALSE(area->IsVisible() || mark->IsVisible()) << "hidden once built";
    prompt.SetText(kxWString(u"Select the fireman"));
    // Set while the prompt is inactive, the second text has to replace the first and then be there
    // when the prompt is activated.
    prompt.SetText(kxWString(u"Now send him to the fire"));
    prompt.SetVisible(true);
    EXPECT_FALSE(mark->IsVisible()) << "nothing shows before the prompt is active";
    prompt.Activate(true);
    EXPECT_TRUE(area->IsVisible() && mark->IsVisible());
    auto* list = static_cast<moWidgetListBox*>(Find(vpPanelTutorialPrompt::TEXT));
    ASSERT_EQ(list->GetLineCount(), 1u) << "the last text alone";
    // SetVisible works on the mark alone; the area follows Activate.
    prompt.SetVisible(false);
    EXPECT_FALSE(mark->IsVisible());
    EXPECT_TRUE(area->IsVisible());
    prompt.Activate(false);
    EXPECT_FALSE(area->IsVisible());

    // On a screen of any width, the prompt stands across its middle at its own height, its mark with it.
    moWidget* screen = Find("WID_WORKSPACE");
    for (const float width : {800.0f, 1024.0f})
    {
        SCOPED_TRACE(width);
        screen->Resize(width, 600.0f);
        // Moved away from the middle first, so that Activate has to centre it. The area is 300
        // wide, so its x becomes 250 on a width of 800 and 362 on 1024, while its y stays 100.
        area->Move(10.0f, 100.0f, false);
        // The distance between mark and area is taken before the move, to show that the two move
        // together.
        const float markRight = mark->GetX() - area->GetX();
        prompt.Activate(true);
        EXPECT_EQ(area->GetX() + area->GetWidth() / 2.0f, width / 2.0f);
        EXPECT_EQ(area->GetY(), 100.0f);
        EXPECT_EQ(mark->GetX() - area->GetX(), markRight);
        prompt.Activate(false);
    }
}

TEST_F(vpPanels, ANewObjectivePulsesTheHighlightForFiveSecondsUnlessTheObjectivesAreOpen)
{
    moWidget* highlight = Find(vpPanelMinimap::HIGHLIGHT);
    vpPanelMinimap* minimap = game.GetMinimap();
    // The panel compares the mission's revision with the last one it saw, and these frames let it
    // take in the current one.
    Frame(0.1f); // the mission's objectives so far are seen
    Frame(0.1f);
    ASSERT_FALSE(minimap->GetPulse()->IsRunning());
    EXPECT_FALSE(highlight->IsVisible());

    // No objective is added: the change of the revision number alone tells the panel that there is
    // a new one.
    mission->IncrementRevision();
    Frame(0.1f);
    EXPECT_TRUE(minimap->GetPulse()->IsRunning());
    EXPECT_TRUE(highlight->IsVisible());
    for (int i = 0; i < 47; ++i)
        Frame(0.1f);
    EXPECT_TRUE(minimap->GetPulse()->IsRunning()) << "4.9 s";
    for (int i = 0; i < 3; ++i)
        Frame(0.1f);
    EXPECT_FALSE(minimap->GetPulse()->IsRunning());
    // Within a frame the panel is updated before the effects, so it learns that the pulse has
    // ended one frame later and hides the highlight then.
    Frame(0.1f);
    EXPECT_FALSE(highlight->IsVisible()) << "hidden at the update after the pulse";

    // With the objectives open the player sees the new one: no pulse.
    game.GetObjectives()->Activate(true);
    // The frame below takes in this revision without a pulse, so closing the objectives afterwards
    // does not bring up a late one.
    mission->IncrementRevision();
    Frame(0.1f);
    EXPECT_FALSE(minimap->GetPulse()->IsRunning());
    game.GetObjectives()->Activate(false);

    // Hiding the interface stops a running pulse.
    mission->IncrementRevision();
    Frame(0.1f);
    ASSERT_TRUE(minimap->GetPulse()->IsRunning());
    // The pulse is still running here, so hiding has to stop the effect as well as the widget, or
    // the effect would go on over a hidden interface.
    Key("HideInterface");
    EXPECT_FALSE(minimap->IsActive());
    EXPECT_FALSE(minimap->GetPulse()->IsRunning());
    EXPECT_FALSE(highlight->IsVisible());
}

TEST_F(vpPanels, WhileTheInterfaceIsHiddenTheMinimapMarkersAgeAndTheHighlightStaysHidden)
{
    vpMinimapRenderView* view = game.GetMinimapView();
    moWidget* highlight = Find(vpPanelMinimap::HIGHLIGHT);
    Frame(0.1f); // the mission's objectives so far are seen
    // Two markers with a life of one second, one made before hiding and one during it, and a
    // permanent one for an objective. The 15 frames below last 1.5 seconds, so both short ones
    // must be gone by the time the interface returns.
    const uint32_t before = view->AddInstantFocus(10.0f, 20.0f, 1.0f);
    Key("HideInterface");
    ASSERT_FALSE(game.GetMinimap()->IsActive());
    const uint32_t during = view->AddInstantFocus(30.0f, 40.0f, 1.0f);
    const uint32_t objective = view->AddObjectiveFocus(50.0f, 60.0f);
    mission->IncrementRevision(); // a new objective while hidden
    for (int i = 0; i < 15; ++i)
        Frame(0.1f);
    EXPECT_FALSE(highlight->IsVisible()) << "no highlight blinks over the hidden interface";
    Key("HideInterface");
    ASSERT_TRUE(game.GetMinimap()->IsActive());
    EXPECT_EQ(view->FindFocus(before), nullptr) << "expired while the interface was hidden";
    EXPECT_EQ(view->FindFocus(during), nullptr);
    EXPECT_NE(view->FindFocus(objective), nullptr) << "a permanent marker stays";
    // The revision changed while the panel was hidden and must have been noted then, or the first
    // frame after showing would start a pulse.
    Frame(0.1f);
    EXPECT_FALSE(highlight->IsVisible()) << "the objective was counted while hidden";
}

TEST_F(vpPanels, TheGamePanelsRunALongMissionWithoutMakingWidgets)
{
    // Half an hour of play at 20 frames a second: objectives open and changing, messages queued one
    // after another, the pointer going from button to button under the hint, chat lines coming in.
    ASSERT_EQ(mission->AddObjective(swOBJECTIVE_COUNT_DOWN, "&Goal", 0.0f, 10.0f, 0), 0);
    ASSERT_EQ(mission->AddObjective(swOBJECTIVE_YES_NO, "&Goal", 0.0f, 1.0f, 0), 1);
    Key("Objectives");
    // These are a unit button with a picture, a plain button, the button under a disabled icon and
    // the one covered by a widget without a tooltip, so the hint keeps changing between shown and
    // hidden.
    const int32_t buttons[] = {510, 560, 670, 720};
    // The frame number is passed in and carries on from one call to the next, so the second run
    // continues the pattern of the first.
    const auto run = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i)
        {
            // 200 frames of 0.05 s are 10 seconds, longer than one message stays, and the two
            // texts alternate, so none is dropped as a repeat.
            if (i % 200 == 0)
                Messages()->AddMessage(nullptr, i % 400 ? "&Hello" : "Fire in the east wing", 0.0f, 0.0f,
                                       vpMessagesManager::HOOK_DURATION);
            if (i % 50 == 0)
            {
                widgets->OnMouseMove(buttons[(i / 50) % 4], 10);
                // Steps through 0 to 9, so the counter's text changes each time and the row has to
                // be refreshed.
                mission->GetObjective(0)->SetValue(static_cast<float>((i / 50) % 10));
            }
            if (i % 300 == 0)
                services.GetEventStack()->PushChatLine(kxWString(u"Captain: hold the ladder"));
            widgets->Update();
            Frame(0.05f);
        }
    };
    // The first 50 seconds are a warm-up: both messages, all four buttons and all ten counter
    // values come up at least twice, so widgets made on first use exist before the count is taken.
    run(0, 1000);
    const int32_t made = widgets->GetRunningNumber();
    // Goes on to frame 36000, which at 0.05 s makes 1800 seconds in all.
    run(1000, 36000);
    EXPECT_EQ(widgets->GetRunningNumber(), made) << "the panels' frames make no widgets";
    // The texts still show.
    Messages()->AddMessage(nullptr, "&Hello", 0.0f, 0.0f, vpMessagesManager::HOOK_DURATION);
    // Waits up to 20 seconds, so a message still ahead in the queue may finish first.
    for (int32_t i = 0; i < 200 && Text(Find(vpMessagesManager::TEXT)->GetText()) != u"Hello"; ++i)
        Frame(0.1f);
    EXPECT_EQ(Text(Find(vpMessagesManager::TEXT)->GetText()), u"Hello");
    auto* text = static_cast<moWidgetListBox*>(game.GetObjectives()->GetRowWidget(vpPanelObjectives::TEXT, 0));
    // Stops the test if there is no line, since the first line is read right after.
    ASSERT_GE(text->GetLineCount(), 1u);
    EXPECT_EQ(Text(text->GetLine(0)->GetCell(0)->GetText()), u"Save the harbour");
}

TEST(vpMinimapRenderView, MarkersHaveDistinctIdsAndUnknownIdsDoNothing)
{
    vpMinimapRenderView minimap;
    // The id must not be 0, which RemoveFocus below is given as an id that belongs to no marker.
    const int32_t a = minimap.AddObjectiveFocus(1.0f, 2.0f);
    const int32_t b = minimap.AddInstantFocus(3.0f, 4.0f, 2.0f);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    minimap.RemoveFocus(a);
    // This check also adds a marker, which is why two are left at the end: this one and the
    // temporary one.
    EXPECT_NE(minimap.AddObjectiveFocus(0.0f, 0.0f), a) << "ids are not reused";
    // Neither 999 nor 0 is the id of a marker, so these calls must leave the count and the other
    // markers as they are.
    minimap.UpdateFocusPos(999, 1.0f, 1.0f);
    minimap.RemoveFocus(0);
    EXPECT_EQ(minimap.GetFocusCount(), 2u);
    ASSERT_NE(minimap.FindFocus(b), nullptr);
    EXPECT_TRUE(minimap.FindFocus(b)->temporary);
    EXPECT_FLOAT_EQ(minimap.FindFocus(b)->lifetime, 2.0f);
}
} // namespace
