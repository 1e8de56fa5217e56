// The demo mission played to its end as a player plays it, in process (SDL offscreen, llvmpipe): the
// game started as "brigade -load mission_demo.level" starts it, the station's truck arrives and lets
// its crew out, the crew is ordered to water the house's fire through the game-command manager (as
// the play cursor's orders are given), the fire goes out and the mission is won: the scoring page shows
// its score lines and medals (captured pixels inside those widgets are drawn, not black), and OK,
// clicked with SDL mouse events, records the result in the campaign status. Left alone, with the
// mission's time limit shortened in its settings, the mission is lost. Each run made twice with one
// seed (headless) gives the same desynchronisation dump. (These runs take the briefing movie out of
// the mission, as the shared fixture does; one more starts on the shipped mission and proceeds from
// its briefing with a click.)
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr uint32_t kSeed = 0x5EED1234u;

// What one run ended with.
struct Outcome
{
    std::string state;         // the script's "DemoState"
    int32_t outcome = -1;      // the mission record's: 1 won, 0 lost
    std::vector<uint8_t> dump; // the desynchronisation dump after the last step
    int32_t steps = 0;
};

std::vector<uint8_t> SyncDump(amaMainController& controller)
{
    swSimuManager* simu = controller.GetWorldManager()->GetSimuManager();
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    simu->GetActorManager()->WriteSyncDump(out);
    simu->GetFireManager()->WriteSyncDump(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
}

std::string DemoState()
{
    ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get();
    return variables ? variables->GetString(kxString("DemoState")).GetText() : "";
}

swMission* Mission(amaMainController& controller)
{
    return controller.GetWorldManager()->GetSimuManager()->GetCampaignManager()->GetMission();
}

moWidget* Widget(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

// A captured frame: the brightest channel of each pixel, rows from the top.
struct Frame
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> level;
};

// One frame of the game, captured.
Frame Capture(amaMainController& controller, mgEngineDx& engine)
{
    Frame frame;
    engine.SetCaptureRect(pl3DRect{0, 0, engine.GetBackBufferWidth(), engine.GetBackBufferHeight()});
    engine.GetCapturedFrames().clear();
    engine.SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    controller.Frame();
    if (engine.GetCapturedFrames().empty())
    {
        ADD_FAILURE() << "no frame captured";
        return frame;
    }
    const mgImageClass& image = engine.GetCapturedFrames()[0];
    frame.width = image.GetWidth();
    frame.height = image.GetHeight();
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
        {
            const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
            frame.level.push_back(std::max({p[0], p[1], p[2]}));
        }
    engine.GetCapturedFrames().clear();
    return frame;
}

// The mean and the highest level over a widget's rectangle of the frame.
struct Levels
{
    double mean = 0.0;
    int peak = 0;
};
Levels LevelsIn(const Frame& frame, const moWidget& widget)
{
    const int32_t x0 = std::max(0, int32_t(widget.GetX())), y0 = std::max(0, int32_t(widget.GetY()));
    const int32_t x1 = std::min(frame.width, int32_t(widget.GetX() + widget.GetWidth()));
    const int32_t y1 = std::min(frame.height, int32_t(widget.GetY() + widget.GetHeight()));
    Levels levels;
    int64_t count = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++count)
        {
            const uint8_t level = frame.level[size_t(y) * size_t(frame.width) + size_t(x)];
            levels.mean += level;
            levels.peak = std::max<int>(levels.peak, level);
        }
    if (count)
        levels.mean /= double(count);
    return levels;
}

class amaDemoMissionPlay : public tsGameFixture
{
protected:
    void TearDown() override
    {
        tsGameFixture::TearDown();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }

    // The mission's time limit (seconds) in the copied mission settings.
    static void SetTimeLimit(int seconds)
    {
        const char* path = "Data/Design/Mission/mission_demo.mis";
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        const std::string key = "MissionScript2Delay = ";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        text.replace(at + key.size(), text.find('\n', at) - at - key.size(), std::to_string(seconds));
        std::ofstream(path, std::ios::binary) << text;
    }

    // Starts the game on the demo level with the shared seed: on its window and device as the
    // program starts it, or headless (before any start with a device: a later headless start would
    // find the engine of the device's window still there). With `order`, waits for the station's crew to be let out of
    // its truck and orders it to water the level's fire. Then plays until the script ends the mission (or
    // ten minutes of game time). `scoring` runs on the scoring page.
    static Outcome Play(bool device, bool order, const std::function<void(amaMainController&)>& scoring = nullptr)
    {
        Outcome result;
        amaMainApplication application;
        sbSimUtil::s_SetSeed(kSeed);
        amaMainController* controller = nullptr;
        if (device)
        {
            const char* argv[] = {"brigade", "-load", "mission_demo.level"};
            EXPECT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
            controller = application.GetController();
            if (!mgEngineDx::s_GetEngine() || !mgEngineDx::s_GetEngine()->HasDevice())
                controller = nullptr;
        }
        else
            controller = StartLevel(application, 1);
        if (!controller)
        {
            ADD_FAILURE() << "the game did not start";
            return result;
        }
        sbSimUtil::s_SetSeed(kSeed); // as the host hands its seed to every peer once the level is loaded
        cglScheduler* scheduler = controller->GetScheduler();
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
        const int32_t first = scheduler->GetStepCount();
        if (order)
        {
            // The crew, noted while aboard, is let out at the truck's end location.
            std::vector<uint32_t> crew;
            const sacCoSimuActor* truck = nullptr;
            RunUntil(*controller, 120.0f, [&] {
                aenEntity* e = entities->FindEntityByName(kxString("truck1"));
                truck = e ? dynamic_cast<sacCoSimuActor*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
                if (truck && !truck->GetPassengers().empty())
                    crew.assign(truck->GetPassengers().begin(), truck->GetPassengers().end());
                return truck && !crew.empty() && truck->GetPassengers().empty();
            });
            EXPECT_FALSE(crew.empty()) << "the station's truck brings a crew";
            EXPECT_TRUE(truck && truck->GetPassengers().empty()) << "and lets it out";
            aenEntity* fire = entities->FindEntityByName(kxString("HotPoint01"));
            if (!fire || crew.empty())
            {
                ADD_FAILURE() << "no fire or no crew";
                return result;
            }
            sbSPosition at;
            static_cast<sbCoSimplePosition*>(fire->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(at);
            awdGameCommandsManager::UnitList units(crew.begin(), crew.end());
            controller->GetWorldManager()->GetGameCommandsManager()->CmdForceWatering(units, at.position, 0);
        }
        const float now = scheduler->GetSimulatedTime();
        RunUntil(*controller, now + 600.0f, [] { return DemoState() == "won" || DemoState() == "lost"; });
        result.state = DemoState();
        result.steps = scheduler->GetStepCount() - first;
        result.dump = SyncDump(*controller);
        if (swMission* mission = Mission(*controller))
            result.outcome = mission->GetScoring().outcome;
        if (scoring)
            scoring(*controller);
        return result;
    }
};

TEST_F(amaDemoMissionPlay, TheCrewOrderedToWaterTheFireWinsTheMissionAndTheScoringPageRecordsIt)
{
    const Outcome first = Play(false, true), again = Play(false, true);
    EXPECT_EQ(first.state, "won");
    EXPECT_EQ(again.state, "won");
    EXPECT_EQ(again.steps, first.steps);
    EXPECT_FALSE(first.dump.empty());
    EXPECT_TRUE(again.dump == first.dump) << "one seed, one game";

    const Outcome won = Play(true, true, [](amaMainController& controller) {
        // Won: the scoring page holds the game, its clock stopped.
        vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
        EXPECT_EQ(states->GetState(), vbaSTATE_SCORING);
        EXPECT_TRUE(controller.GetWorldManager()->IsPaused());
        swMission* mission = Mission(controller);
        ASSERT_NE(mission, nullptr);
        ASSERT_EQ(mission->GetObjectiveCount(), 2u);
        EXPECT_EQ(mission->GetObjective(0)->GetState(), swOBJECTIVE_COMPLETED) << "the fire is out";
        EXPECT_EQ(mission->GetObjective(1)->GetState(), swOBJECTIVE_COMPLETED) << "nobody was lost";
        const swMissionScoring& scoring = mission->GetScoring();
        ASSERT_EQ(scoring.lines.size(), 3u);
        EXPECT_STREQ(scoring.lines[1].text.GetText(), "&DemoScoreFire");
        EXPECT_GT(scoring.lines[1].value, 0) << "the seconds it took";
        EXPECT_STREQ(scoring.lines[2].text.GetText(), "&DemoScoreCrew");
        EXPECT_EQ(scoring.lines[2].medals, 5);
        EXPECT_GE(scoring.score, 3);

        // Every widget the pages and panels look up is in the shipped description.
        for (const char* name :
             {"WID_PAGE_STORY", "WID_STORY_TITLE", "LIS_STORY_TEXT", "BUT_STORY_PROCEED", "WID_PAGE_BRIEFING",
              "WID_MISSION_VIDEO_FRAME", "LIS_MISSION_VIDEO_SUBTITLE_TEXT", "WID_MISSION_VIDEO_SUBTITLE_FRAME",
              "WID_OBJECTIVES_DATA_FRAME", "WID_OBJECTIVES_TITLE", "WID_OBJECTIVE4", "WID_LOCATION_DATA_FRAME",
              "WID_LOCATION_DATA_INFO4", "WID_FIRE_TYPE_FRAME", "WID_FIRE_TYPE_INFO4", "WID_SPECIFIC_HAZARD_FRAME",
              "WID_SPECIFIC_HAZARD_INFO5", "WID_INITIAL_DISPATCH_FRAME", "WID_INITIAL_DISPATCH_INFO5",
              "WID_REINFORCEMENT_FRAME", "WID_REINFORCEMENT_TITLE", "WID_REINFORCEMENT_INFO5", "BUT_BRIEFING_REPLAY",
              "BUT_BRIEFING_PROCEED", "WID_PAGE_SCORING", "WID_SCORING_OUTCOME_SUCCESS", "WID_SCORING_OUTCOME_DEFEAT",
              "LIS_SCORING_DEBRIEF_TEXT", "WID_SCORING_GLOBAL_MEDAL5", "WID_SCORING_GLOBAL_TEXT",
              "WID_SCORING_LINE8_RESULT_BACK", "WID_SCORING_LINE8_MEDAL5", "BUT_SCOR_OK", "WID_GAME_MENU",
              "BUT_GAME_RESUME", "BUT_GAME_REPLAY_BRIEFING", "BUT_GAME_ABORT_MISSION", "BUT_GAME_SAVE",
              "BUT_GAME_OPTIONS", "BUT_GAME_EXIT", "WID_PANEL_CINEMATICS", "WID_PANEL_CINEMATICS_UP",
              "WID_PANEL_CINEMATICS_SPEAKER", "LIS_PANEL_CINEMATICS_SUBTITLE", "WID_CUTSCENE_AREA",
              "WID_CUTSCENE_FRAME", "WID_CUTSCENE_MINIMIZE_ICON", "WID_CUTSCENE_MINIMIZE_BUTTON",
              "WID_CUTSCENE_SUBTITLE"})
            EXPECT_NE(Widget(name), nullptr) << name;

        // The page types its lines and lights their medals, then the overall ones (real time).
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        moWidget* global = Widget("WID_SCORING_GLOBAL_TEXT");
        ASSERT_NE(global, nullptr);
        const auto start = std::chrono::steady_clock::now();
        while (!global->IsVisible() && std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
        {
            controller.Frame();
            plKeyBatch::Dispatch();
        }
        ASSERT_TRUE(global->IsVisible()) << "the score lines were all shown";
        const std::string png = std::string(BRIGADE_SHOT_FOLDER) + "/DemoMissionScoring.png";
        engine->SetCaptureRect(pl3DRect{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()});
        engine->SetCaptureFileName(kxString(png.c_str()));
        engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        controller.Frame();
        std::printf("demo mission scoring: %s\n", png.c_str());
        const Frame image = Capture(controller, *engine);
        ASSERT_EQ(image.width, engine->GetBackBufferWidth());
        // The outcome, the lines' frames and texts are drawn in light colours over the dark page; the
        // lit medals are gold.
        for (const char* name : {"WID_SCORING_OUTCOME_SUCCESS", "WID_SCORING_LINE1", "WID_SCORING_LINE2_DESC",
                                 "WID_SCORING_LINE3_RESULT", "WID_SCORING_GLOBAL_TEXT", "WID_SCORING_LINE1_MEDAL1",
                                 "WID_SCORING_LINE3_MEDAL5", "WID_SCORING_GLOBAL_MEDAL1"})
        {
            SCOPED_TRACE(name);
            const moWidget* widget = Widget(name);
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(widget->IsVisible());
            const Levels levels = LevelsIn(image, *widget);
            EXPECT_GT(levels.peak, 150) << "drawn, not black";
            if (std::string(name).find("MEDAL") != std::string::npos)
            {
                EXPECT_GT(levels.mean, 60.0) << "a lit medal";
            }
        }
        EXPECT_FALSE(Widget("WID_SCORING_OUTCOME_DEFEAT")->IsVisible());
        EXPECT_FALSE(Widget("WID_SCORING_LINE4")->IsVisible()) << "three lines";

        // OK clicked through the window: the fade out, then the campaign status records the win.
        const adtGameData* data = adtGameData::s_Get();
        adtCampaignStatus* status = data ? data->GetCampaignStatus() : nullptr;
        ASSERT_NE(status, nullptr);
        const adtMissionInfo* info = status->FindMission("&MissionDemo");
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->IsCompleted());
        const uint32_t score = uint32_t(scoring.score); // the mission ends with the page
        const moWidget* ok = Widget("BUT_SCOR_OK");
        const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
        const int32_t x = int32_t(ok->GetX() + ok->GetWidth() / 2), y = int32_t(ok->GetY() + ok->GetHeight() / 2);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        for (int i = 0; i < 3; ++i)
        {
            plKeyBatch::Dispatch();
            controller.Frame();
        }
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        for (int i = 0; i < 600 && !info->IsCompleted(); ++i)
        {
            plKeyBatch::Dispatch();
            controller.Frame();
        }
        EXPECT_TRUE(info->IsCompleted()) << "the won mission is recorded";
        EXPECT_EQ(info->GetBestScore(), score);
    });
    EXPECT_EQ(won.state, "won");
    EXPECT_EQ(won.outcome, 1);
}

// As shipped the mission stops at its briefing: the movie plays inside its frame, and the proceed
// button clicked through the window leads, after the fade, to play with the game clock running.
TEST_F(amaDemoMissionPlay, TheBriefingsProceedButtonClickedThroughTheWindowLeadsToPlay)
{
    fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Design" / "Mission" / "mission_demo.mis",
                  "Data/Design/Mission/mission_demo.mis", fs::copy_options::overwrite_existing);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&, controller = controller] { amaLoopFrames(*controller); };
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    for (int i = 0; i < 200 && states->GetState() != vbaSTATE_BRIEFING; ++i)
        frame();
    ASSERT_EQ(states->GetState(), vbaSTATE_BRIEFING);
    for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
        frame();
    EXPECT_TRUE(controller->GetWorldManager()->IsPaused()) << "the clock waits for the briefing";
    const moWidget* video = Widget("WID_MISSION_VIDEO_FRAME");
    const moWidget* proceed = Widget("BUT_BRIEFING_PROCEED");
    ASSERT_TRUE(video && proceed && Widget("WID_PAGE_BRIEFING")->IsVisible());
    const Frame shown = Capture(*controller, *engine);
    ASSERT_EQ(shown.width, engine->GetBackBufferWidth());
    EXPECT_GT(LevelsIn(shown, *video).mean, 40.0) << "the movie is drawn in its frame";
    EXPECT_GT(LevelsIn(shown, *proceed).peak, 150) << "the button is drawn";

    const int32_t x = int32_t(proceed->GetX() + proceed->GetWidth() / 2);
    const int32_t y = int32_t(proceed->GetY() + proceed->GetHeight() / 2);
    ASSERT_TRUE(input.QueueMouseMove(x, y));
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
    for (int i = 0; i < 1000 && (states->GetState() != vbaSTATE_PLAY || display->GetFadeRemaining() > 0.0f); ++i)
        frame();
    ASSERT_EQ(states->GetState(), vbaSTATE_PLAY);
    EXPECT_FALSE(controller->GetWorldManager()->IsPaused()) << "the clock runs";
    EXPECT_FALSE(Widget("WID_PAGE_BRIEFING")->IsVisible());
    const float before = controller->GetScheduler()->GetSimulatedTime();
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_GT(controller->GetScheduler()->GetSimulatedTime(), before);
}

TEST_F(amaDemoMissionPlay, LeftAloneTheMissionIsLostWhenItsTimeLimitPasses)
{
    SetTimeLimit(40);
    const Outcome lost = Play(false, false, [](amaMainController& controller) {
        EXPECT_EQ(vwMainInterface::s_GetInstance()->GetStateManager()->GetState(), vbaSTATE_SCORING);
        swMission* mission = Mission(controller);
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ(mission->GetObjective(0)->GetState(), swOBJECTIVE_FAILED) << "the house still burns";
        EXPECT_STREQ(mission->GetScoring().debriefingKey.GetText(), "&DemoDebriefDefeat");
        ASSERT_EQ(mission->GetScoring().lines.size(), 3u);
        EXPECT_STREQ(mission->GetScoring().lines[1].text.GetText(), "&DemoScoreFireBurning") << "not put out";
        EXPECT_NEAR(controller.GetScheduler()->GetSimulatedTime(), 40.0f, 2.5f);
    });
    EXPECT_EQ(lost.state, "lost");
    EXPECT_EQ(lost.outcome, 0);

    const Outcome again = Play(false, false);
    EXPECT_EQ(again.state, "lost");
    EXPECT_EQ(again.steps, lost.steps);
    EXPECT_TRUE(again.dump == lost.dump) << "one seed, one game";
}
} // namespace
