// The in-game interface and its seven view states: what entering and leaving each state does to the
// game clock, the pages, the 3D scene, the music and the display; the play state's highlight and voice
// choices; the occupation pulse; the game interface's start, update and stop.
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewGame/vgStateBriefing.h"
#include "VIEW/ViewGame/vgStateBuy.h"
#include "VIEW/ViewGame/vgStateCinematics.h"
#include "VIEW/ViewGame/vgStateOccupation.h"
#include "VIEW/ViewGame/vgStatePlay.h"
#include "VIEW/ViewGame/vgStateScoring.h"
#include "VIEW/ViewGame/vgStateStory.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Cursor.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// One list for all recording panels, so it also keeps the order of calls between different panels.
// SetUp clears it, and some tests clear it again just before the step they watch.
std::vector<std::string> g_calls; // "<panel>+" activated, "<panel>-" deactivated

class RecordingPanel : public vbaPanel
{
public:
    RecordingPanel(uint16_t id, const char* name) : vbaPanel(id, name) {}
    // The base class runs first, so IsActive is already up to date when the call is recorded.
    void Activate(bool on) override
    {
        vbaPanel::Activate(on);
        g_calls.push_back(GetName().GetText() + std::string(on ? "+" : "-"));
    }
    // Only counts; the base class's update is not run.
    void Update(const cglSFrameInfo*) override { ++updates; }
    int updates = 0;
};

// Fixture that joins a game interface to services, a clock with a test source, recording pages,
// and the display and sound managers, on top of the spatial world of its base. The declaration
// order of the members matters: the panel list comes before the pages that enter themselves in it,
// and the game comes last because its Create needs the services and the list. Display and sound
// are optionals so that TearDown can end them before the base takes the world down.
class vgStates : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        // The base builds the world first; the display and sound managers are made on top of it.
        sbSpatialFixture::SetUp();
        g_calls.clear();
        services.Create();
        services.SetGameClock(&clock);
        display.emplace();
        sound.emplace();
        sound->Init(nullptr);
        // The last left state is static, so a value from an earlier test would change what
        // entering play does.
        vbaState::s_SetLastLeftState(vbaSTATE_NONE);
    }
    void TearDown() override
    {
        // The mission settings and the cinematic flag are static too, and are put back for the
        // next test.
        sbMissionSettings::s_Destroy();
        vgStateCinematics::s_SetCinematicRunning(false);
        sound.reset(); // they leave the property sets of the world globals
        display.reset();
        sbSpatialFixture::TearDown();
    }
    // Mission settings from the lines of a ".mis" file.
    void LoadMission(const std::string& text)
    {
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vgStates.mis";
        // The stream is a temporary: it is flushed and closed at the end of this statement, so
        // Load finds the whole text on disk.
        std::ofstream(file) << text;
        ASSERT_TRUE(sbMissionSettings::s_Create()->Load(file.string().c_str()));
    }
    // The state of the type, initialised with the services and the main panel.
    template <class S> std::unique_ptr<S> Make()
    {
        // The caller owns the state. It is initialised with the fixture's services and main panel,
        // so it should not outlive the test body.
        auto state = std::make_unique<S>();
        state->Init(&services, game.GetMainPanel());
        return state;
    }
    const kxString& Music() const { return sound->GetStreamManager()->GetCurrent(); }

    vbaPanelList panels;
    RecordingPanel briefing{vgState::BRIEFING_PAGE_ID, "PAGE_BRIEFING"};
    RecordingPanel scoring{vgState::SCORING_PAGE_ID, "PAGE_SCORING"};
    RecordingPanel story{vgState::STORY_PAGE_ID, "PAGE_STORY"};
    RecordingPanel cinematics{vgState::CINEMATICS_PANEL_ID, "PANEL_CINEMATICS"};
    cglTestClock source;
    cglGameClock clock{&source};
    vbaServices services;
    std::optional<dwDisplayManager> display;
    std::optional<snwSoundManager> sound;
    vgGameInterface game;
    // Create runs while the fixture is being constructed, before SetUp has called Create on the
    // services. The result is kept because an ASSERT cannot be used here; the last test checks it.
    bool created = game.Create(&services, &panels);
};

TEST_F(vgStates, ThePagesStopTheGameWhileShownAndPlayTheirMusic)
{
    const struct
    {
        int32_t type;
        const char* page;
        const char* music;       // while shown
        bool resumesOnLeaving;   // the briefing hands the game back running
    } cases[] = {
        {vbaSTATE_STORY, "PAGE_STORY", "BRIEFING_MUSIC", true},
        {vbaSTATE_BRIEFING, "PAGE_BRIEFING", "BRIEFING_MUSIC", true},
        {vbaSTATE_SCORING, "PAGE_SCORING", "", true},
    };
    // The states are pushed in the order of the table's rows, since the loop below pairs them by
    // index.
    std::vector<std::unique_ptr<vgState>> states;
    states.push_back(Make<vgStateStory>());
    states.push_back(Make<vgStateBriefing>());
    states.push_back(Make<vgStateScoring>());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.page);
        // Inside the loop this name hides the fixture's panel list of the same name.
        vpPanelGame* panels = game.GetMainPanel()->GetPanelGame();
        panels->Activate(true); // as the mission's start shows them
        g_calls.clear();
        // The clock runs again before each page, so the pause seen afterwards comes from the page
        // and not from an earlier round.
        clock.Resume();
        states[i]->Activate(true);
        EXPECT_EQ(g_calls, std::vector<std::string>{c.page + std::string("+")});
        EXPECT_FALSE(panels->IsActive()) << "the play view's panels (the minimap) do not show over the page";
        EXPECT_TRUE(clock.IsPaused());
        EXPECT_FALSE(display->GetRenderScene());
        EXPECT_STREQ(Music().GetText(), c.music) << "no mission: no outcome music";
        states[i]->Activate(false);
        EXPECT_EQ(g_calls.back(), c.page + std::string("-"));
        EXPECT_EQ(clock.IsPaused(), !c.resumesOnLeaving);
        EXPECT_TRUE(display->GetRenderScene());
        // The page's music ends with the page, and an empty name means that no stream is current.
        EXPECT_STREQ(Music().GetText(), "");
    }
}

TEST_F(vgStates, ThePagesAndCinematicsHoldThePlayCursorWhileTheyAreActive)
{
    // The game is initialised before its cursor manager is asked for, because the test needs a
    // real play cursor.
    ASSERT_TRUE(game.Init(nullptr));
    v3CursorManager* cursors = game.GetMainPanel()->GetCursorManager();
    v3CursorPlay* play = cursors ? cursors->GetPlayCursor() : nullptr;
    ASSERT_NE(play, nullptr);
    std::vector<std::pair<const char*, std::unique_ptr<vgState>>> states;
    states.emplace_back("story", Make<vgStateStory>());
    states.emplace_back("briefing", Make<vgStateBriefing>());
    states.emplace_back("scoring", Make<vgStateScoring>());
    states.emplace_back("cinematics", Make<vgStateCinematics>());
    for (auto& [name, state] : states)
    {
        SCOPED_TRACE(name);
        // Also checks the round before: a state that left the cursor suspended would stop the test
        // here.
        ASSERT_FALSE(play->IsSuspended());
        play->UpdateMouseCursor("CmdMoveTo"); // a badge from the last decision in play (nobody reaches it)
        // The cursor must show something other than the default first, or the check for the
        // default below would prove nothing.
        ASSERT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_REFUSED);
        state->Activate(true);
        EXPECT_TRUE(play->IsSuspended());
        EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_DEFAULT) << "no order badge over the page";
        state->Activate(false);
        EXPECT_FALSE(play->IsSuspended());
    }
    game.Release();
}

TEST_F(vgStates, LeavingTheBriefingTellsTheControllerWithoutACameraName)
{
    auto state = Make<vgStateBriefing>();
    vbaInterfaceEventStack* events = services.GetEventStack();
    // Allocated before entering, so the reader sees that entering pushes nothing and that the
    // first event comes from leaving.
    const uint32_t reader = events->AllocConsumer();
    state->Activate(true);
    EXPECT_EQ(events->GetNext(reader, nullptr), nullptr);
    state->Activate(false);
    const wbEvent* event = events->GetNext(reader, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, vbaEVENT_BRIEFING_DONE);
    EXPECT_STREQ(event->text1.GetText(), "");
    events->FreeConsumer(reader);
}

TEST_F(vgStates, EnteringPlayResumesTheClockAndTheAmbienceDependsOnTheStateLeft)
{
    // The ambience comes from the mission settings, so they are loaded before the play state is
    // entered.
    LoadMission("[MISSION]\nAmbienceMusic = AMBIENCE_CITY\n");
    const struct
    {
        int32_t left;
        const char* music; // after entering, starting from "INTRO"
        float fade;        // seconds of fade-in
    } cases[] = {
        {vbaSTATE_BRIEFING, "AMBIENCE_CITY", 1.0f},
        {vbaSTATE_CINEMATICS, "INTRO", 0.0f},
        {vbaSTATE_BUY, "AMBIENCE_CITY", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        auto play = Make<vgStatePlay>();
        // Sets the remaining fade to zero. Otherwise the one second from the briefing row could
        // still stand when the next row expects 0.
        display->FadeIn(0.0f);
        // A known stream to start from: if "INTRO" is still current after entering, play has left
        // the music alone, as after a cinematic.
        sound->GetStreamManager()->PlayStream("INTRO");
        clock.Pause();
        // Set by hand right before entering, because the choice of music and fade is made from it
        // at that moment.
        vbaState::s_SetLastLeftState(c.left);
        // Starts at the opposite of the value expected inside play, so the change can be seen.
        dwDisplayStatusManager::s_Get().firePointMode = true;
        play->Activate(true);
        EXPECT_FALSE(clock.IsPaused());
        EXPECT_FALSE(dwDisplayStatusManager::s_Get().firePointMode) << "the gauges follow the play's entities";
        EXPECT_STREQ(Music().GetText(), c.music);
        EXPECT_FLOAT_EQ(display->GetFadeRemaining(), c.fade);
        EXPECT_TRUE(game.GetMainPanel()->GetPanelGame()->IsActive());
        // The play state holds an event consumer only while it is active; 0 stands for none. An
        // idle state that kept one would hold events back from the purge.
        EXPECT_NE(play->GetConsumer(), 0u);
        play->Activate(false);
        EXPECT_FALSE(game.GetMainPanel()->GetPanelGame()->IsActive());
        EXPECT_EQ(play->GetConsumer(), 0u);
        EXPECT_TRUE(dwDisplayStatusManager::s_Get().firePointMode) << "leaving play turns the status display's mode back";
    }
}

TEST_F(vgStates, LeavingPlayDeselectsEverythingAndSelectionEventsReachTheGamePanel)
{
    auto play = Make<vgStatePlay>();
    vbaInterfaceEventStack* events = services.GetEventStack();
    vpPanelGame* panel = game.GetMainPanel()->GetPanelGame();
    play->Activate(true);
    events->PushEntitySelected(MakeEntity(sbENTITY_CIVIL)->GetUID());
    events->PushEntityDeselected(0);
    // Losing the hovered target is not a selection change, so these three events raise the panel's
    // count by 2.
    events->PushTargetUnhovered();
    play->Update(nullptr);
    EXPECT_EQ(panel->GetSelectionChanges(), 2u);
    EXPECT_TRUE(panel->GetMessagesManager()->GetUnitVocal().IsEmpty()) << "a civilian says nothing";
    play->Update(nullptr);
    EXPECT_EQ(panel->GetSelectionChanges(), 2u) << "each event once";
    // Play has read these events, and now the services read them too and purge them. The reader
    // allocated next then meets only what leaving play pushes.
    services.Update(nullptr);

    const uint32_t reader = events->AllocConsumer();
    play->Activate(false);
    const wbEvent* event = events->GetNext(reader, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, vbaEVENT_ENTITY_DESELECTED);
    EXPECT_EQ(event->argument1, 0);
    // The count goes from 2 to 3 during the leave itself; no further Update of the play state is
    // needed.
    EXPECT_EQ(panel->GetSelectionChanges(), 3u);
    events->FreeConsumer(reader);
}

// The save page opened from the game menu comes back to play: leaving play for it keeps the
// selection, once; the next leave deselects all again.
TEST_F(vgStates, LeavingPlayForTheSavePageKeepsTheSelectionOnce)
{
    auto play = Make<vgStatePlay>();
    vbaInterfaceEventStack* events = services.GetEventStack();
    // Only the uid is kept, which is all that the events and the selection list work with.
    const uint32_t fireman = MakeEntity(sbENTITY_FIREMAN)->GetUID();
    play->Activate(true);
    events->PushEntitySelected(fireman);
    play->Update(nullptr);
    services.Update(nullptr);
    ASSERT_EQ(services.GetSelectionList().size(), 1u);

    const uint32_t reader = events->AllocConsumer();
    // A static flag that the leave below reads and resets. It has to be set before
    // Activate(false).
    vmMenuFlags::s_keepSelectionInPlay = true; // the game menu's Save
    play->Activate(false);
    for (const wbEvent* event = events->GetNext(reader, nullptr); event; event = events->GetNext(reader, event))
        EXPECT_NE(event->type, vbaEVENT_ENTITY_DESELECTED) << "no deselection on the way to the save page";
    EXPECT_FALSE(vmMenuFlags::s_keepSelectionInPlay) << "the flag serves one leave";
    services.Update(nullptr);
    ASSERT_EQ(services.GetSelectionList().size(), 1u);
    EXPECT_EQ(services.GetSelectionList()[0], fireman);

    play->Activate(true); // back from the save
    play->Activate(false);
    // Counts only deselections with uid 0, the form that empties the whole selection, and expects
    // exactly one of them.
    int32_t deselectAll = 0;
    for (const wbEvent* event = events->GetNext(reader, nullptr); event; event = events->GetNext(reader, event))
        deselectAll += event->type == vbaEVENT_ENTITY_DESELECTED && event->argument1 == 0;
    EXPECT_EQ(deselectAll, 1) << "the next leave deselects all";
    EXPECT_TRUE(services.GetSelectionList().empty());
    events->FreeConsumer(reader);
}

TEST_F(vgStates, TheSelectedFiremanAnswersWithOneOfItsSixVoices)
{
    weEntity* fireman = MakeEntity(sbENTITY_FIREMAN);
    // The test owns the component and the entity only gets its address, so it is removed from the
    // entity at the end, before the pointer destroys it.
    auto unit = std::make_unique<sacCoUnit>();
    unit->Init(fireman, fireman->GetPropertySet(), weCOMP_SAC_UNIT);
    fireman->AddComponent(unit.get());
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < sacUnitProps::VOCAL_COUNT; ++i)
    {
        labels.push_back("VOICE_" + std::to_string(i + 1));
        unit->GetProps().vocalSelection[i] = labels.back().c_str();
    }
    auto play = Make<vgStatePlay>();
    play->Activate(true);
    vpMessagesManager* messages = game.GetMainPanel()->GetPanelGame()->GetMessagesManager();
    std::vector<bool> heard(labels.size());
    // Sixty selections give the choice among six voices room to reach each one. The test asks that
    // all are heard, but not in which order.
    for (int i = 0; i < 60; ++i)
    {
        // The fireman is already in the selection list from the second round on, yet a new event
        // for him still brings an answer.
        services.GetEventStack()->PushEntitySelected(fireman->GetUID());
        play->Update(nullptr);
        services.Update(nullptr);
        // A text outside the six labels stops the test, which also keeps the index into heard
        // within range.
        const auto at = std::find(labels.begin(), labels.end(), messages->GetUnitVocal().GetText());
        ASSERT_NE(at, labels.end()) << messages->GetUnitVocal().GetText();
        heard[static_cast<size_t>(at - labels.begin())] = true;
    }
    EXPECT_EQ(std::count(heard.begin(), heard.end(), true), 6) << "every voice in turn";
    // Sixty replies leave a single 2D sound, so a new reply takes the place of the one before.
    EXPECT_EQ(sound->Get2DManager()->GetSounds().size(), 1u) << "one reply at a time";
    play->Activate(false);
    fireman->RemoveComponent(unit.get());
}

TEST_F(vgStates, TheSimulationsHooksAnnounceUnitsAndCiviliansAtTheirPlace)
{
    vpPanelGame* panel = game.GetMainPanel()->GetPanelGame();
    vpMessagesManager* messages = panel->GetMessagesManager();
    // The manager gets the services and the minimap view and is activated before any hook is
    // called. The minimap view is needed for the focus that goes with each message.
    ASSERT_TRUE(messages->Init(&services, panel->GetMinimapView()));
    messages->Activate(true);
    enum Hook
    {
        KILLED,
        FIRST_DAMAGE,
        SAVED
    };
    const struct
    {
        uint16_t type;
        Hook hook;
        bool carried;
        const char* voice; // null: no message
    } cases[] = {
        {sbENTITY_FIREVEHICLE, KILLED, false, "VOCAL_VEHICLE_KILLED"},
        {sbENTITY_FIREMAN, KILLED, false, "VOCAL_FIREMAN_KILLED"},
        {sbENTITY_CIVIL, KILLED, false, "VOCAL_CIVILIAN_KILLED"},
        {sbENTITY_HOTPOINT, KILLED, false, nullptr},
        {sbENTITY_CIVIL, FIRST_DAMAGE, false, "VOCAL_CIVILIAN_INJURED"},
        {sbENTITY_CIVIL, FIRST_DAMAGE, true, nullptr},
        {sbENTITY_FIREMAN, FIRST_DAMAGE, false, nullptr},
        {sbENTITY_CIVIL, SAVED, false, "VOCAL_CIVILIAN_SAVED"},
        {sbENTITY_FIREMAN, SAVED, false, nullptr},
    };
    float x = 1000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.hook) + (c.carried ? " carried" : ""));
        messages->ClearAllMessages();
        // Each case gets a place of its own, from x = 1300 for the first to 3700 for the ninth.
        // The check on entry.x can then not pass with the position of an earlier entity.
        x += 300.0f;
        sbSPosition pose;
        pose.position = {x, 2000.0f, 0.0f};
        weEntity* entity = nullptr;
        MakePositioned(c.type, pose, &entity);
        if (c.carried)
        {
            // A fireman is placed 100 units beside the civilian and takes him by uid. An injury to
            // a civilian who is attached in this way gives no message.
            sbSPosition beside = pose;
            beside.position.x += 100.0f;
            MakePositioned(sbENTITY_FIREMAN, beside)->AttachEntity(entity->GetUID());
        }
        const sbHookTable& hooks = sbGetHooks();
        // Two of the hooks are called through helper functions, the third straight from the table
        // with the context stored beside it.
        switch (c.hook)
        {
        case KILLED: sbHookKilledMessage(entity->GetUID()); break;
        case FIRST_DAMAGE: sbHookInjuryMessage(entity->GetUID()); break;
        case SAVED: hooks.civilianSaved(entity->GetUID(), hooks.messagesContext); break;
        }
        // Some entity types and the carried civilian must leave the queue empty, so there is no
        // entry to look at.
        if (!c.voice)
        {
            EXPECT_TRUE(messages->GetQueue().empty());
            continue;
        }
        ASSERT_EQ(messages->GetQueue().size(), 1u);
        const vpMessageEntry& entry = messages->GetQueue().front();
        EXPECT_STREQ(entry.voice.GetText(), c.voice);
        EXPECT_FLOAT_EQ(entry.x, x) << "at the entity";
        EXPECT_FLOAT_EQ(entry.time, vpMessagesManager::HOOK_DURATION);
        // The message holds the id of its focus on the minimap, and that focus must exist while
        // the message is queued.
        EXPECT_NE(panel->GetMinimapView()->FindFocus(entry.focusId), nullptr);
    }
    // The hook table is reached through a global function, while this manager goes with the
    // fixture, so it is switched off before the test ends.
    messages->Activate(false);
}

TEST_F(vgStates, PlayHighlightsOnlyWhatThePlayerMayActOn)
{
    // Firemen, vehicles and civilians are highlighted with no flag set. An item needs one of the
    // three, so each flag is tried alone, and a hot point stays dark.
    const struct
    {
        uint16_t type;
        bool carry, breakable, use;
        bool highlighted;
    } cases[] = {
        {sbENTITY_FIREMAN, false, false, false, true},   {sbENTITY_FIREVEHICLE, false, false, false, true},
        {sbENTITY_CIVIL, false, false, false, true},     {sbENTITY_ITEM, false, false, false, false},
        {sbENTITY_ITEM, true, false, false, true},       {sbENTITY_ITEM, false, true, false, true},
        {sbENTITY_ITEM, false, false, true, true},       {sbENTITY_HOTPOINT, false, false, false, false},
    };
    EXPECT_FALSE(vgStatePlay::s_IsHighlighted(nullptr));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.carry << c.breakable << c.use);
        weEntity* entity = MakeEntity(c.type);
        auto capacity = std::make_unique<sacCoCapacity>();
        capacity->Init(entity, entity->GetPropertySet(), weCOMP_SAC_CAPACITY);
        entity->AddComponent(capacity.get());
        // The item set can be null, in which case the row's flags have nowhere to go and the
        // entity type alone decides.
        if (sacItemCapacitiesSet* set = capacity->GetItemSet())
        {
            set->couldBeCarry = c.carry;
            set->couldBeBreak = c.breakable;
            set->couldBeUse = c.use;
        }
        EXPECT_EQ(vgStatePlay::s_IsHighlighted(entity), c.highlighted);
        // Taken off the entity before the unique_ptr destroys it at the end of this round.
        entity->RemoveComponent(capacity.get());
    }
}

TEST_F(vgStates, BuyStopsTheClockAndClearsItsArgumentOccupationPushesNothingWithoutASelection)
{
    auto buy = Make<vgStateBuy>();
    buy->SetArgument(3);
    // Set to the opposite of what the buy state should make of it.
    dwDisplayStatusManager::s_Get().firePointMode = false;
    buy->Activate(true);
    EXPECT_TRUE(clock.IsPaused());
    EXPECT_TRUE(dwDisplayStatusManager::s_Get().firePointMode) << "the gauges show the chosen fire points";
    EXPECT_EQ(buy->GetArgument(), 0);
    EXPECT_NE(buy->GetConsumer(), 0u);
    buy->Activate(false);
    // Unlike the pages, the buy state does not resume the clock on leaving. That is why the clock
    // is resumed by hand below, before the occupation state has to show its own pause.
    EXPECT_TRUE(clock.IsPaused()) << "the next state decides";
    EXPECT_EQ(buy->GetConsumer(), 0u);

    auto occupation = Make<vgStateOccupation>();
    vbaInterfaceEventStack* events = services.GetEventStack();
    const uint32_t reader = events->AllocConsumer();
    clock.Resume();
    occupation->Activate(true);
    EXPECT_TRUE(clock.IsPaused());
    EXPECT_EQ(events->GetNext(reader, nullptr), nullptr) << "no selection event";
    cglSFrameInfo frame{};
    // A single frame of 0.75 seconds takes the pulse to 0.75, so the state's colour must equal the
    // static function's value for that time.
    frame.realTime = 0.75f;
    occupation->Update(&frame);
    EXPECT_EQ(occupation->GetShapeColor(), vgStateOccupation::s_PulseColor(0.75f));
    occupation->Activate(false);
    EXPECT_FALSE(clock.IsPaused());
    // Leaving puts the shape back to opaque white, whatever point the pulse had reached.
    EXPECT_EQ(occupation->GetShapeColor(), 0xFFFFFFFFu);
    events->FreeConsumer(reader);
}

TEST(vgStateOccupation, TheShapePulsesInGreyOverOneAndAHalfSeconds)
{
    // The grey is (cos(t x pi x 4/3) + 1) x 128 with the fraction dropped, and its low byte is
    // repeated in the three colour channels under a full alpha. At 0.375 the cosine is 0, which
    // gives 128 = 0x80; at 0.1 the value 244.9 becomes 244 = 0xF4. One period lasts 2 / (4/3) =
    // 1.5 seconds.
    const struct
    {
        float seconds;
        uint32_t color;
    } cases[] = {
        {0.0f, 0xFF000000u},  // (1 + 1) x 128 = 256, modulo 256
        {0.75f, 0xFF000000u}, // the bottom of the wave
        {0.375f, 0xFF808080u}, // half way
        {1.5f, 0xFF000000u},  // one period
        {0.1f, 0xFFF4F4F4u},  // (cos(0.1 x pi x 4/3) + 1) x 128 = 244.9
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(vgStateOccupation::s_PulseColor(c.seconds), c.color);
    }
}

TEST_F(vgStates, CinematicsLowerTheMusicAndHideThePlayDisplayExceptInTheTutorial)
{
    // The intro depends on the mission's name: "SUBWAY" has a piece of its own, "Tutorial" has
    // none, and "Harbour" shows the usual one.
    const struct
    {
        const char* mission;
        const char* intro; // null: the music is left alone
    } cases[] = {{"Harbour", "INTRO_MUSIC"}, {"SUBWAY", "INTRO_MUSIC2"}, {"Tutorial", nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mission);
        // Loaded before the state is entered, because the name decides which intro is played.
        LoadMission(std::string("[MISSION]\nName = ") + c.mission + "\n");
        // Clears the intro of the round before; otherwise the count of one sound would not hold.
        sound->Get2DManager()->StopAll();
        g_calls.clear();
        auto state = Make<vgStateCinematics>();
        // A target of 70 differs from the 0 expected during an intro, so it shows whether the
        // state has touched the music volume.
        sound->GetStreamManager()->FadeToVolume(70);
        state->Activate(true);
        EXPECT_EQ(g_calls, std::vector<std::string>{"PANEL_CINEMATICS+"});
        EXPECT_FALSE(geResupplyLink::s_GetDisplaySwitch());
        EXPECT_EQ(shdVN2Cursor::s_display, 0);
        if (c.intro)
        {
            ASSERT_EQ(sound->Get2DManager()->GetSounds().size(), 1u);
            EXPECT_STREQ(sound->Get2DManager()->GetSounds()[0].GetLabel().GetText(), c.intro);
            EXPECT_EQ(sound->GetStreamManager()->GetTargetVolume(), 0);
        }
        else
        {
            EXPECT_TRUE(sound->Get2DManager()->GetSounds().empty());
            EXPECT_EQ(sound->GetStreamManager()->GetTargetVolume(), 70);
        }
        state->Activate(false);
        EXPECT_EQ(g_calls.back(), "PANEL_CINEMATICS-");
        EXPECT_TRUE(geResupplyLink::s_GetDisplaySwitch());
        EXPECT_EQ(shdVN2Cursor::s_display, 1);
        // After an intro the volume goes to the default and not back to the 70 set before. In the
        // tutorial nothing was lowered, so 70 is still the target.
        EXPECT_EQ(sound->GetStreamManager()->GetTargetVolume(), c.intro ? snwSoundManager::DEFAULT_VOLUME : 70);
        sbMissionSettings::s_Destroy();
    }
}

TEST_F(vgStates, TheGameInterfaceStartsUpdatesAndStopsItsPanels)
{
    // These two pages are made after the game's Create but before its Init, and that is early
    // enough for Init to find them in the panel list.
    RecordingPanel options{vgGameInterface::OPTIONS_PAGE_ID, "PAGE_OPTION"};
    RecordingPanel loading{vgGameInterface::LOADING_PAGE_ID, "PAGE_LOADING"};
    ASSERT_TRUE(created);
    ASSERT_NE(game.GetMainPanel(), nullptr);
    EXPECT_EQ(game.GetPanelObjectives(), game.GetMainPanel()->GetPanelGame()->GetObjectives());
    EXPECT_TRUE(game.Init(nullptr));
    EXPECT_TRUE(game.IsInitialised());
    EXPECT_EQ(game.GetMainPanel()->GetServices(), &services);
    EXPECT_EQ(game.GetOptionsPage(), &options);
    EXPECT_EQ(game.GetLoadingPage(), &loading);
    EXPECT_EQ(Reports(kxERR_TRACE).back(), "GameInterface - Init");

    // Only the options page is activated, so two updates of the game reach it twice and the
    // loading page not at all.
    options.Activate(true);
    game.Update(nullptr);
    game.Update(nullptr);
    EXPECT_EQ(options.updates, 2);
    EXPECT_EQ(loading.updates, 0) << "not active";

    // Starting a mission shows the play view's panels and raises the count of mission starts.
    game.InitMission();
    EXPECT_TRUE(game.GetMainPanel()->GetPanelGame()->IsActive());
    EXPECT_EQ(game.GetMissionStarts(), 1u);
    game.Release();
    EXPECT_FALSE(game.IsInitialised());
    // Release takes the services away from the main panel but keeps the panel itself, so it can
    // still be asked here.
    EXPECT_EQ(game.GetMainPanel()->GetServices(), nullptr);
}
} // namespace
