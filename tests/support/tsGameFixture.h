#pragma once
// The game's own data played headless through the whole application, for the tests that run a
// shipped level end to end: the game's "Data/" copied into a fresh folder that becomes the working
// folder (with an empty "Save/"), the application started as the program starts it but without its
// menu, the level loaded, and the fixed steps run on a fast clock. The copied demo mission has no
// briefing movie, so that the mission goes straight to play as the tests that wait for its script
// expect (s_SkipBriefingMovie). A test may add or change files under "Data/" in its SetUp, after this
// fixture's.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

class tsGameFixture : public ::testing::Test
{
public:
    // Takes "VideoFeedFile" out of the demo missions (single-player, cooperative, tutorial) under dataFolder
    // (a copy of the game's "Data/"): their briefing then goes on to play at once, as a mission
    // without a briefing movie does.
    static void s_SkipBriefingMovie(const std::filesystem::path& dataFolder);

    // One frame as the game draws it, whole: rows of blue, green, red bytes.
    struct CapturedFrame
    {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> bgr;
        const uint8_t* At(int32_t x, int32_t y) const { return &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    };
    // One turn of the controller with the engine capturing the whole back buffer; empty, with a test
    // failure, when nothing was captured.
    static CapturedFrame CaptureFrame(amaMainController& controller);

protected:
    static constexpr const char* kDemoLevel = "Data\\Design\\Mission\\mission_demo.level";

    void SetUp() override;
    void TearDown() override;

    // The application started as "brigade" without arguments and without the menu, its main
    // controller made and the level loaded at the difficulty given (as "-load" loads it). The
    // controller; null, with a test failure, when it is not made or the level does not load.
    static amaMainController* StartLevel(amaMainApplication& application, int32_t difficulty,
                                         const char* level = kDemoLevel);
    // Fixed steps until the simulated time reaches `seconds` (game seconds), `done` (when given)
    // answers true or `maxFrames` frames ran: the world unpaused, the simulation in run mode 0 (as a
    // loaded game runs), the game clock 1000 times fast so that every frame is due a step.
    static void RunUntil(amaMainController& controller, float seconds,
                         const std::function<bool()>& done = nullptr, int maxFrames = 100000);

    // A test that looks at the play view brings the interface back to play when a page holds it (the
    // change taken at the next update, entering play runs the clock again) and lets the fade-in end:
    // the mission's start fades the view in, and a scoring page (the demo ends once its fire is out,
    // its crew lost or its time limit past) hides the level.
    static void BackToPlay(amaMainController& controller);
    // The play view's panels hidden, for a test that reads the level's pixels or clicks on the level:
    // the unit frames, actions and messages cover parts of it, and the pause symbol blinks while the
    // game clock stands still.
    static void HidePlayPanels();
    // The game's screen size in the working folder's "Data/Config/UserConfig.ini" (the shipped
    // 1024 x 768 replaced), before the game starts. A size below the shipped minimum (800 x 600) lowers
    // the file's minimum to it too, else the game would raise the window to the minimum.
    static void SetScreenSize(int32_t width, int32_t height);


    std::filesystem::path m_folder;   // the working folder while the test runs
    std::filesystem::path m_previous; // the working folder before it
};
