/*
 * Runs the game headless from a temporary copy of its data and reads back what it draws. SetUp
 * makes that copy the working folder, so the relative "Data" paths used later resolve inside it,
 * and TearDown restores the previous folder. StartLevel yields the controller that the other
 * helpers drive frame by frame. Changes to the configuration file belong between SetUp and
 * StartLevel.
 */
#include "tests/support/tsGameFixture.h"

#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

void tsGameFixture::SetUp()
{
    // A writable array, because mkdtemp replaces the six X's in place.
    char folder[] = "/tmp/brigade_game_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    m_folder = folder;
    fs::copy(fs::path(BRIGADE_DATA_FOLDER), m_folder / "Data", fs::copy_options::recursive);
    s_SkipBriefingMovie(m_folder / "Data");
    fs::create_directories(m_folder / "Save");
    // Noted before the change of folder. TearDown takes an empty path to mean that SetUp did not
    // get this far.
    m_previous = fs::current_path();
    fs::current_path(m_folder);
}

void tsGameFixture::s_SkipBriefingMovie(const fs::path& dataFolder)
{
    for (const char* name : {"mission_demo.mis", "mission_coop.mis", "tutorial.mis"})
    {
        const fs::path mission = dataFolder / "Design" / "Mission" / name;
        if (!fs::exists(mission))
            continue;
        std::ifstream in(mission, std::ios::binary);
        std::string text, line;
        // Only lines that begin with the key are dropped. Binary mode keeps a carriage return as
        // part of the line, so the other lines keep their endings; a last line without a newline
        // gains one.
        while (std::getline(in, line))
            if (line.rfind("VideoFeedFile", 0) != 0)
                text += line + "\n";
        in.close();
        std::ofstream(mission, std::ios::binary | std::ios::trunc) << text;
    }
}

void tsGameFixture::TearDown()
{
    // The error_code overloads report failure without throwing, so a failed return to the old
    // folder does not prevent the removal. The working folder is left before it is deleted.
    std::error_code ec;
    if (!m_previous.empty())
        fs::current_path(m_previous, ec);
    if (!m_folder.empty())
        fs::remove_all(m_folder, ec);
}

amaMainController* tsGameFixture::StartLevel(amaMainApplication& application, int32_t difficulty,
                                             const char* level)
{
    const char* argv[] = {"brigade"};
    application.LibInit(1, argv);
    application.InitOverlays();
    wbGlobalSettings::s_Get()->Set("UseMenu", "0");
    application.InitMainController();
    amaMainController* controller = application.GetController();
    // EXPECT rather than ASSERT, as the fatal macros can only be used in functions returning void;
    // the explicit test below does the early return.
    EXPECT_NE(controller, nullptr);
    if (!controller)
        return nullptr;
    const bool loaded = controller->LoadLevel(level, difficulty);
    EXPECT_TRUE(loaded) << level;
    return loaded ? controller : nullptr;
}

void tsGameFixture::RunUntil(amaMainController& controller, float seconds, const std::function<bool()>& done,
                             int maxFrames)
{
    cglScheduler* scheduler = controller.GetScheduler();
    controller.GetWorldManager()->SetPause(false);
    sbSimuSettings::s_Get()->runMode = 0;
    scheduler->GetGameClock()->SetScale(1000.0f);
    awdWorldManager* world = controller.GetWorldManager();
    // The conditions are tested before each frame, so a `done` that is already true runs none. The
    // limit on frames ends the loop even if simulated time stops advancing. The run mode and the
    // clock scale set above stay in force after the return.
    for (int frames = 0; scheduler->GetSimulatedTime() < seconds && frames < maxFrames && !(done && done());
         ++frames)
    {
        // The interface's full-screen pages stop the game clock (the demo's scoring page once its
        // script has won): the run goes on regardless.
        if (world->IsPaused())
            world->SetPause(false);
        controller.Frame();
    }
}

tsGameFixture::CapturedFrame tsGameFixture::CaptureFrame(amaMainController& controller)
{
    CapturedFrame frame;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
    {
        ADD_FAILURE() << "no engine to capture a frame";
        return frame;
    }
    // Emptied first so that entry 0 below can only come from this turn of the controller.
    engine->GetCapturedFrames().clear();
    engine->SetCaptureRect(pl3DRect{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()});
    engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    controller.Frame();
    // Switched off before the result is checked, so that no exit from here leaves the engine
    // capturing.
    engine->SetCaptureMode(mgEngineDx::CAPTURE_NONE);
    if (engine->GetCapturedFrames().empty())
    {
        ADD_FAILURE() << "no frame captured";
        return frame;
    }
    const mgImageClass& image = engine->GetCapturedFrames()[0];
    frame.width = image.GetWidth();
    frame.height = image.GetHeight();
    // Rows are copied one at a time because the pitch may exceed the pixels' bytes. With a width
    // of 1023 and a pitch of 3072, 3069 bytes are kept and 3 skipped, which gives the tight
    // packing that CapturedFrame::At relies on.
    for (int32_t y = 0; y < frame.height; ++y)
    {
        const uint8_t* row = image.GetPixels() + size_t(y) * size_t(image.GetPitch());
        frame.bgr.insert(frame.bgr.end(), row, row + size_t(frame.width) * 3);
    }
    // Clearing ends the life of the image referred to above, so it has to follow the copy.
    engine->GetCapturedFrames().clear();
    return frame;
}

void tsGameFixture::BackToPlay(amaMainController& controller)
{
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    if (states->GetState() != vbaSTATE_PLAY)
    {
        states->SetState(vbaSTATE_PLAY, nullptr, 0);
        controller.Frame();
        controller.Frame();
    }
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    // At most 600 frames are spent on the fade, so one that never ends fails the check below
    // instead of hanging the test. Without a display manager there is nothing to wait for and the
    // check passes.
    for (int i = 0; i < 600 && display && display->GetFadeRemaining() > 0.0f; ++i)
        controller.Frame();
    EXPECT_TRUE(!display || display->GetFadeRemaining() == 0.0f) << "the fade-in ended";
}

void tsGameFixture::HidePlayPanels()
{
    vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame()->Activate(false);
}

void tsGameFixture::SetScreenSize(int32_t width, int32_t height)
{
    const std::string path = "Data/Config/UserConfig.ini";
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The search texts must match the file exactly, spaces included. For 640 x 480 the minimums
    // become 640 and 480; for 1280 x 720 they stay at 800 and 600. Once the width has been changed
    // from 1024, a second call no longer finds its text and fails the test.
    const std::pair<std::string, std::string> sizes[] = {
        {"dispResolutionWidth = 1024", "dispResolutionWidth = " + std::to_string(width)},
        {"dispResolutionHeight = 768", "dispResolutionHeight = " + std::to_string(height)},
        {"MIN_FULLSCREENSIZEWIDTH = 800", "MIN_FULLSCREENSIZEWIDTH = " + std::to_string(std::min(width, 800))},
        {"MIN_FULLSCREENSIZEHEIGHT = 600", "MIN_FULLSCREENSIZEHEIGHT = " + std::to_string(std::min(height, 600))}};
    for (const auto& [from, to] : sizes)
    {
        const size_t at = text.find(from);
        if (at == std::string::npos)
        {
            // Returning here leaves the file as it was, because it is written only after all the
            // replacements have succeeded.
            ADD_FAILURE() << path << " has no \"" << from << "\"";
            return;
        }
        text.replace(at, from.size(), to);
    }
    std::ofstream(path, std::ios::binary) << text;
}
