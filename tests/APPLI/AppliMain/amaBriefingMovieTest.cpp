// The demo mission as shipped stops at its briefing: the game started on the demo level (SDL offscreen,
// llvmpipe) shows the briefing page, which plays the generated briefing movie inside its frame widget
// "WID_MISSION_VIDEO_FRAME" and writes the subtitle line of each scene under it (centred when it is
// one line), to the briefing's music, and types the mission's objectives, location, fire types and
// hazards, the demo station's units and its reinforcement; going
// on, the mission plays to its ambience music. The frames are captured as the game draws
// them; the movie runs on a fake clock, 40 ms a game frame.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Sound/msSoundDatabaseElement.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "PLATFORM/Audio/plAudio.h"
#include "KXLIB/Video/mvSubtitle.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Window/plWindow.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

int64_t g_now = 0;
int64_t FakeNow()
{
    return g_now;
}

// The scenes of "Data/Video/DemoBriefing.webm" (2 s each) and the texts of their subtitle lines.
struct Scene
{
    int r, g, b;
    const char16_t* line;
};
const Scene kScenes[] = {
    {180, 40, 30, u"Dispatch to all units: a house is burning on open ground."},
    {40, 90, 170, u"Fire at the west gable, spreading to the roof. Wind from the west."},
    {40, 150, 60, u"Put out the fire and bring your crew back safe."},
};

class amaBriefingMovie : public tsGameFixture
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp();
        // The demo mission as shipped, with its briefing movie.
        fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Design" / "Mission" / "mission_demo.mis",
                      m_folder / "Data" / "Design" / "Mission" / "mission_demo.mis", fs::copy_options::overwrite_existing);
        g_now = 0;
        mvMovie::s_SetClock(FakeNow);
    }
    void TearDown() override
    {
        mvMovie::s_SetClock(nullptr);
        tsGameFixture::TearDown();
    }

public:
    // One game frame, the movie clock 40 ms on.
    static void Frame(amaMainController& controller)
    {
        g_now += 40;
        controller.Frame();
    }

    // The colour (0xRRGGBB) at (x, y) of a frame captured as the game draws it.
    static uint32_t CapturedAt(amaMainController& controller, mgEngineDx& engine, int32_t x, int32_t y)
    {
        engine.GetCapturedFrames().clear();
        engine.SetCaptureRect(pl3DRect{0, 0, engine.GetBackBufferWidth(), engine.GetBackBufferHeight()});
        engine.SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        Frame(controller);
        if (engine.GetCapturedFrames().empty())
        {
            ADD_FAILURE() << "no frame captured";
            return 0;
        }
        const mgImageClass& image = engine.GetCapturedFrames()[0];
        uint32_t rgb = 0xDEADBEEF;
        if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight())
        {
            const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
            rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        engine.GetCapturedFrames().clear();
        return rgb;
    }
};

bool Near(uint32_t rgb, const Scene& scene)
{
    return std::abs(int(rgb >> 16 & 0xFF) - scene.r) <= 12 && std::abs(int(rgb >> 8 & 0xFF) - scene.g) <= 12 &&
           std::abs(int(rgb & 0xFF) - scene.b) <= 12;
}

TEST_F(amaBriefingMovie, TheBriefingPlaysTheGeneratedMovieWithItsSubtitleLinesThenTheMissionPlays)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    for (int i = 0; i < 200 && states->GetState() != vbaSTATE_BRIEFING; ++i)
        Frame(*controller);
    ASSERT_EQ(states->GetState(), vbaSTATE_BRIEFING) << "the mission stops at its briefing";

    vpPageBriefing* page = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPageBriefing();
    moWidgetManager* widgets = moWidgetManager::s_Get();
    ASSERT_TRUE(page && widgets);
    // The page's frame and subtitle widgets, made here when the game's widget tables do not have them
    // yet; the page then builds and shows itself again.
    if (!widgets->FindWidget("WID_MISSION_VIDEO_FRAME"))
    {
        moWidget* frame = widgets->New<moWidget>();
        ASSERT_GE(widgets->AddWidget(widgets->GetRoot(), frame), 0);
        frame->SetName("WID_MISSION_VIDEO_FRAME");
        frame->SetPosition(40.0f, 60.0f);
        frame->SetSize(240.0f, 180.0f);
        frame->SetVisibleEnabled(true);
        auto* list = widgets->New<moWidgetListBox>();
        ASSERT_GE(widgets->AddWidget(widgets->GetRoot(), list), 0);
        list->SetName("LIS_MISSION_VIDEO_SUBTITLE_TEXT");
        list->SetPosition(40.0f, 260.0f);
        list->SetSize(400.0f, 60.0f);
        list->SetVisibleEnabled(true);
        ASSERT_TRUE(page->Build());
        page->Activate(true);
    }
    moWidget* frame = widgets->FindWidget("WID_MISSION_VIDEO_FRAME");
    auto* subtitles = dynamic_cast<moWidgetListBox*>(widgets->FindWidget("LIS_MISSION_VIDEO_SUBTITLE_TEXT"));
    ASSERT_TRUE(frame && subtitles);
    mvVideoEngine* video = mvVideoEngine::s_Get();
    ASSERT_TRUE(video && video->GetMovieCount() == 1) << "the briefing's movie";
    mvMovie* movie = video->GetMovie(0);
    ASSERT_EQ(movie->m_opened, 1) << "Data/Video/DemoBriefing.webm";
    ASSERT_NE(movie->GetSubtitles(), nullptr);
    EXPECT_EQ(movie->GetSubtitles()->GetEntryCount(), 3u) << "Data/Video/DemoBriefing.subtitle";
    EXPECT_EQ(movie->m_paused, 0);

    // The centre of the frame widget on the screen.
    const int32_t x = int32_t(frame->GetX() + frame->GetWidth() / 2);
    const int32_t y = int32_t(frame->GetY() + frame->GetHeight() / 2);
    int singleLines = 0;
    for (int scene = 0; scene < 3; ++scene)
    {
        SCOPED_TRACE("scene " + std::to_string(scene + 1));
        // To the middle of the scene (1 s, 3 s, 5 s of the movie), then the fade-in of the page ends.
        while (movie->GetTime() < uint32_t(2000 * scene + 1000))
            Frame(*controller);
        dwDisplayManager* display = dwDisplayManager::s_GetInstance();
        for (int i = 0; i < 100 && display && display->GetFadeRemaining() > 0.0f; ++i)
            Frame(*controller);
        ASSERT_LT(movie->GetTime(), uint32_t(2000 * scene + 1900)) << "still in the scene";
        const uint32_t rgb = CapturedAt(*controller, *engine, x, y);
        EXPECT_TRUE(Near(rgb, kScenes[scene])) << std::hex << rgb << " at " << std::dec << x << ", " << y;
        ASSERT_EQ(subtitles->GetLineCount() > 0, true) << "a subtitle line shows";
        std::u16string shown;
        for (uint32_t i = 0; i < subtitles->GetLineCount(); ++i)
            if (moWidget* cell = subtitles->GetLine(int32_t(i))->GetCell(0))
                shown += std::u16string(cell->GetText().GetText()) + (i + 1 < subtitles->GetLineCount() ? u" " : u"");
        EXPECT_TRUE(shown == kScenes[scene].line) << std::string(shown.begin(), shown.end());
        // A subtitle of one line stands centred in its list.
        if (subtitles->GetLineCount() == 1)
        {
            ++singleLines;
            const moWidget* cell = subtitles->GetLine(0)->GetCell(0);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->GetStyle().GetJustify(), vpPageBriefing::SINGLE_LINE_JUSTIFY);
        }
    }
    EXPECT_GT(singleLines, 0) << "a subtitle of one line";

    // Typed out: the demo station's crew and truck by kind, in name order, and its reinforcement.
    for (int i = 0; i < 3000 && page->GetCurrentItem() < vpPageBriefing::ITEMS; ++i)
        Frame(*controller);
    ASSERT_EQ(page->GetCurrentItem(), vpPageBriefing::ITEMS) << "the briefing typed every item";
    const auto text = [&](const char* name) {
        const moWidget* w = widgets->FindWidget(name);
        return w ? std::u16string(w->GetText().GetText() ? w->GetText().GetText() : u"") : std::u16string(u"?");
    };
    EXPECT_TRUE(text("WID_INITIAL_DISPATCH_INFO1") == u"3 Firemen");
    EXPECT_TRUE(text("WID_INITIAL_DISPATCH_INFO2") == u"1 Fire truck");
    EXPECT_TRUE(text("WID_INITIAL_DISPATCH_INFO3").empty());
    EXPECT_TRUE(text("WID_REINFORCEMENT_INFO1") == u"Central fire station");
    EXPECT_TRUE(text("WID_REINFORCEMENT_INFO2").empty());
    // The mission's own lines: every section says something of the demo, each line within its widget.
    struct Line
    {
        const char* widget;
        const char16_t* shown;
    };
    const Line lines[] = {
        {"WID_OBJECTIVE1", u"Put out the house fire"},
        {"WID_OBJECTIVE2", u"Keep the crew alive"},
        {"WID_OBJECTIVE3", u"Within 2 min 30 s"},
        {"WID_OBJECTIVE4", u""},
        {"WID_LOCATION_DATA_INFO1", u"A house on open ground"},
        {"WID_LOCATION_DATA_INFO2", u"Site of 100 m by 100 m"},
        {"WID_LOCATION_DATA_INFO3", u"Fire at the west gable"},
        {"WID_LOCATION_DATA_INFO4", u"Wind from the west"},
        {"WID_FIRE_TYPE_INFO1", u"House fire: certain"},
        {"WID_FIRE_TYPE_INFO2", u"Roof fire: likely"},
        {"WID_FIRE_TYPE_INFO3", u"Chemical fire: none"},
        {"WID_FIRE_TYPE_INFO4", u""},
        {"WID_SPECIFIC_HAZARD_INFO1", u"Heat close to the flames"},
        {"WID_SPECIFIC_HAZARD_INFO2", u"Smoke around the house"},
        {"WID_SPECIFIC_HAZARD_INFO3", u"Fire spreads to the roof"},
        {"WID_SPECIFIC_HAZARD_INFO4", u""},
    };
    for (const Line& line : lines)
    {
        SCOPED_TRACE(line.widget);
        const std::u16string shown = text(line.widget);
        EXPECT_TRUE(shown == line.shown) << std::string(shown.begin(), shown.end());
        const moWidget* w = widgets->FindWidget(line.widget);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->IsVisibleInTree());
        const mgFontDx* font = w->GetStyle().GetFontObject();
        ASSERT_NE(font, nullptr);
        int32_t extent[2] = {0, 0};
        font->GetTextExtent(shown.c_str(), extent, w->GetStyle().GetFontSize(), ~0u);
        EXPECT_LE(extent[0], int32_t(w->GetWidth())) << "the line fits its widget";
    }
    for (const char* frame : {"WID_OBJECTIVES_DATA_FRAME", "WID_LOCATION_DATA_FRAME", "WID_FIRE_TYPE_FRAME",
                              "WID_SPECIFIC_HAZARD_FRAME", "WID_INITIAL_DISPATCH_FRAME", "WID_REINFORCEMENT_FRAME"})
        EXPECT_TRUE(widgets->FindWidget(frame) && widgets->FindWidget(frame)->IsVisibleInTree()) << frame;
    snwSoundManager* sound = snwSoundManager::s_Get();
    const bool heard = sound && sound->HasSoundEngine();
    if (heard)
        EXPECT_STREQ(sound->GetStreamManager()->GetCurrent().GetText(), "BRIEFING_MUSIC");

    // On to play: the movie goes with the page, the mission's music plays.
    page->Proceed();
    for (int i = 0; i < 300 && states->GetState() != vbaSTATE_PLAY; ++i)
        Frame(*controller);
    EXPECT_EQ(states->GetState(), vbaSTATE_PLAY);
    EXPECT_EQ(video->GetMovieCount(), 0u);
    if (heard)
        EXPECT_STREQ(sound->GetStreamManager()->GetCurrent().GetText(), "MISSION_MUSIC");
}

// The game started straight on the demo level (as "-load mission_demo.level" starts it), its sound on
// OpenAL Soft's loopback device, up to its briefing page; the application's controller and sound
// engine, null (with a test failure) when it did not get there.
std::pair<amaMainController*, msSoundEngine*> StartOnTheBriefing(amaMainApplication& application)
{
    const auto [controller, display, engine] = amaStartGame(application);
    if (!controller)
        return {};
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (!sound || !sound->HasSoundEngine())
    {
        ADD_FAILURE() << "no engine on the loopback";
        return {};
    }
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    for (int i = 0; i < 200 && states->GetState() != vbaSTATE_BRIEFING; ++i)
    {
        g_now += 40;
        controller->Frame();
    }
    if (states->GetState() != vbaSTATE_BRIEFING)
    {
        ADD_FAILURE() << "the mission stops at its briefing";
        return {};
    }
    return {controller, sound->GetEngine()};
}

struct Loopback
{
    Loopback() { snwSoundManager::s_UseLoopback(true); }
    ~Loopback() { snwSoundManager::s_UseLoopback(false); }
};

// Started straight on the demo level, the briefing plays its music from its first frames, as it does
// when the mission is reached through the menus: the music channel plays the briefing's piece and is
// heard.
TEST_F(amaBriefingMovie, StartedOnTheDemoLevelTheBriefingMusicIsHeard)
{
    Loopback loopback;
    amaMainApplication application;
    const auto [controller, audio] = StartOnTheBriefing(application);
    ASSERT_TRUE(controller && audio);
    for (int i = 0; i < 5; ++i)
        Frame(*controller);

    snwSoundStreamManager* music = snwSoundManager::s_Get()->GetStreamManager();
    EXPECT_STREQ(music->GetCurrent().GetText(), "BRIEFING_MUSIC");
    ASSERT_TRUE(music->IsPlaying()) << "a channel plays the briefing's music";
    msSoundWave* wave = audio->GetWave(music->GetHandle());
    ASSERT_TRUE(wave && wave->GetElement());
    EXPECT_NE(std::string(wave->GetElement()->GetFileName().GetText()).find("Music_Briefing.wav"), std::string::npos);

    // What the music adds to what the device renders: game frames of 40 ms, each followed by its
    // samples, in turn with the music's channel silenced and at its volume, so that the movie, the lines
    // and the typing that play on count alike in both.
    const int32_t volume = wave->GetVolume();
    ASSERT_GT(volume, 0);
    double without = 0.0, with = 0.0;
    std::vector<int16_t> out(size_t(44100 / 25) * 2);
    for (int chunk = 0; chunk < 100; ++chunk)
    {
        wave->SetVolume(chunk % 2 ? volume : 0);
        Frame(*controller);
        ASSERT_TRUE(plAudioRenderLoopback(audio->GetDriver(), out.data(), int32_t(out.size() / 2)));
        double& sum = chunk % 2 ? with : without;
        for (int16_t s : out)
            sum += double(s) * s / double(out.size() * 50);
    }
    wave->SetVolume(volume);
    EXPECT_GT(std::sqrt(std::max(0.0, with - without)), 200.0)
        << "the music is heard (RMS " << std::sqrt(with) << " against " << std::sqrt(without) << ")";
}

// The briefing page's whole mix while its movie plays (the movie's score, the spoken lines, the music
// and the typing), 40 ms of samples after each game frame: no sample above -3 dBFS, with every volume
// of the options page at its top (the loudest mix a player can choose).
TEST_F(amaBriefingMovie, TheBriefingPagesMixPeaksUnderTheCeiling)
{
    Loopback loopback;
    amaMainApplication application;
    const auto [controller, audio] = StartOnTheBriefing(application);
    ASSERT_TRUE(controller && audio);
    const kxString group("VOLUME");
    for (const char* name : {"MasterVolume", "StreamVolume", "2DVolume", "3DVolume"})
    {
        const kxString key(name);
        const int8_t top = 100;
        snwSoundManager::s_OnVolumeChanged(&group, &key, &top, snwSoundManager::s_Get());
    }
    ASSERT_EQ(audio->GetStreamVolume(), 100);
    ASSERT_EQ(audio->Get2DVolume(), 100);
    int16_t peak = 0;
    std::vector<int16_t> out(size_t(44100 / 25) * 2);
    for (int frame = 0; frame < 175; ++frame) // the movie's 6 s and a second more
    {
        Frame(*controller);
        ASSERT_TRUE(plAudioRenderLoopback(audio->GetDriver(), out.data(), int32_t(out.size() / 2)));
        for (int16_t s : out)
            peak = std::max<int16_t>(peak, s == INT16_MIN ? INT16_MAX : int16_t(std::abs(s)));
    }
    const double peakDbfs = 20.0 * std::log10(std::max(1, int(peak)) / 32768.0);
    std::printf("the briefing page's mix peaks at %.1f dBFS\n", peakDbfs);
    EXPECT_LE(peakDbfs, -3.0);
}

// At a screen size, the briefing as a player meets it: the page's 800 x 600 area in the middle of the
// screen, the movie's square as the page lays it out in that area (the room left of the objectives
// and above the subtitles: 260 x 260 at 20, 20), whatever the screen; the two frames of each row of
// sections as tall as each other; on the screen, the movie's first scene reaches the square's right
// edge.
void ExpectTheBriefingLaidOutInItsArea(int32_t width, int32_t height)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(engine->GetBackBufferWidth(), width);
    ASSERT_EQ(engine->GetBackBufferHeight(), height);
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    for (int i = 0; i < 200 && states->GetState() != vbaSTATE_BRIEFING; ++i)
        amaBriefingMovie::Frame(*controller);
    ASSERT_EQ(states->GetState(), vbaSTATE_BRIEFING);
    for (int i = 0; i < 100 && display->GetFadeRemaining() > 0.0f; ++i)
        amaBriefingMovie::Frame(*controller);
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const moWidget* area = widgets->FindWidget("WID_PAGE_BRIEFING_AREA");
    const moWidget* frame = widgets->FindWidget("WID_MISSION_VIDEO_FRAME");
    ASSERT_TRUE(area && frame);
    EXPECT_EQ(area->GetX(), float(width - 800) / 2.0f);
    EXPECT_EQ(area->GetY(), float(height - 600) / 2.0f);
    EXPECT_EQ(frame->GetX() - area->GetX(), 20.0f);
    EXPECT_EQ(frame->GetY() - area->GetY(), 20.0f);
    EXPECT_EQ(frame->GetWidth(), 260.0f) << "the square the page makes in its area";
    EXPECT_EQ(frame->GetHeight(), 260.0f);
    const std::pair<const char*, const char*> rows[] = {
        {"WID_OBJECTIVES_DATA_FRAME", "WID_LOCATION_DATA_FRAME"},
        {"WID_FIRE_TYPE_FRAME", "WID_SPECIFIC_HAZARD_FRAME"},
        {"WID_INITIAL_DISPATCH_FRAME", "WID_REINFORCEMENT_FRAME"},
    };
    for (const auto& [left, right] : rows)
    {
        const moWidget *a = widgets->FindWidget(left), *b = widgets->FindWidget(right);
        ASSERT_TRUE(a && b) << left;
        EXPECT_EQ(a->GetY(), b->GetY()) << left << " and " << right << " share a row";
        EXPECT_EQ(a->GetHeight(), b->GetHeight()) << left << " and " << right << " stand as tall";
    }
    mvVideoEngine* video = mvVideoEngine::s_Get();
    ASSERT_TRUE(video && video->GetMovieCount() == 1);
    ASSERT_LT(video->GetMovie(0)->GetTime(), 1900u) << "still in the first scene";
    // Near the square's right edge, in the upper part of the movie (above its strip of flames).
    const int32_t x = int32_t(frame->GetX() + frame->GetWidth()) - 6, y = int32_t(frame->GetY() + frame->GetHeight() * 0.4f);
    const uint32_t rgb = amaBriefingMovie::CapturedAt(*controller, *engine, x, y);
    EXPECT_TRUE(Near(rgb, kScenes[0])) << std::hex << rgb << " at " << std::dec << x << ", " << y;
}

TEST_F(amaBriefingMovie, At1024x768TheMovieFillsTheSquareThePageLaysOutInItsArea)
{
    ExpectTheBriefingLaidOutInItsArea(1024, 768);
}

TEST_F(amaBriefingMovie, At800x600TheMovieFillsTheSquareThePageLaysOutInItsArea)
{
    SetScreenSize(800, 600);
    ExpectTheBriefingLaidOutInItsArea(800, 600);
}

} // namespace
