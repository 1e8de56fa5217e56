// What a player hears on the front end, in process on OpenAL Soft's loopback device (rendered on
// demand: 40 ms of samples after each frame of the program's loop, the pages reached by clicks through
// the window): after the intro the home page plays the menu's music, which plays on, not restarted,
// over the campaign, load and options pages; the options page's Music slider, dragged by its thumb,
// lowers it by the slider's ratio and silences it at 0; every button's press clicks at the interface
// volume, and a click over the music at the top volumes keeps the mix under -3 dBFS. A piece a mission's
// script starts after muting its music plays; after that mission, the scoring page's music and the home
// page's are heard. At 25, 60 and 144 frames a second a mute and its restore take 1.6 s each, and the
// scoring page's music that starts while the restore moves is heard. The window's focus coming back
// gives a fading music its fade volume again.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "CORE/CoreScript/cscScript.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Sound/msSoundDatabaseElement.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "PLATFORM/Audio/plAudio.h"
#include "PLATFORM/Window/plWindow.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kRate = 44100;  // the loopback device's rate
constexpr int32_t kChunkMs = 40;  // samples rendered after each frame
constexpr double kHeard = 200.0;  // RMS (16-bit units) above which a sound is heard
constexpr double kSilent = 8.0;   // RMS under which nothing is heard

// What a stretch of frames sounded like.
struct Heard
{
    double sum = 0.0; // of squares
    size_t samples = 0;
    int32_t peak = 0;
    double Rms() const { return samples ? std::sqrt(sum / double(samples)) : 0.0; }
    static double Dbfs(double value) { return 20.0 * std::log10(std::max(value, 1e-3) / 32768.0); }
};

class amaMenuSound : public tsGameFixture
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp();
        snwSoundManager::s_UseLoopback(true);
    }
    void TearDown() override
    {
        snwSoundManager::s_UseLoopback(false);
        tsGameFixture::TearDown();
    }
};

TEST_F(amaMenuSound, TheMenusMusicPlaysAcrossThePagesAtTheMusicVolumeAndButtonsClick)
{
    SetScreenSize(800, 600);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = snwSoundManager::s_Get();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";
    msSoundEngine* audio = sound->GetEngine();
    snwSoundStreamManager* music = sound->GetStreamManager();
    ASSERT_NE(music, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };

    // Frames of the loop, each followed by its samples.
    std::vector<int16_t> chunk(size_t(kRate * kChunkMs / 1000) * 2);
    const auto listen = [&, controller = controller](int frames, Heard* into) {
        for (int i = 0; i < frames; ++i)
        {
            amaLoopFrames(*controller);
            ASSERT_TRUE(plAudioRenderLoopback(audio->GetDriver(), chunk.data(), int32_t(chunk.size() / 2)));
            if (!into)
                continue;
            for (int16_t s : chunk)
            {
                into->sum += double(s) * s;
                into->peak = std::max<int32_t>(into->peak, std::abs(int32_t(s)));
            }
            into->samples += chunk.size();
        }
    };
    const auto settle = [&, display = display] {
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            listen(1, nullptr);
        listen(3, nullptr);
    };
    const auto centre = [](const moWidget& widget) {
        return std::pair<int32_t, int32_t>{int32_t(widget.GetX() + widget.GetWidth() / 2),
                                           int32_t(widget.GetY() + widget.GetHeight() / 2)};
    };
    // A click on the widget's centre; what the frames right after the press sounded like.
    const auto click = [&](const char* name, Heard* press) {
        const moWidget* widget = moWidgetManager::s_Get()->FindWidget(name);
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled()) << name << " is not shown and enabled";
        const auto [x, y] = centre(*widget);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        listen(3, nullptr);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        listen(3, press);
    };
    const auto reach = [&](const char* name) {
        for (int i = 0; i < 100 && page() != name; ++i)
            listen(1, nullptr);
        ASSERT_EQ(page(), name);
        settle();
    };

    // The intro, skipped by a key, leads home with the menu's music.
    ASSERT_EQ(page(), "PAGE_VIDEO");
    listen(3, nullptr);
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_HOME"));
    EXPECT_STREQ(music->GetCurrent().GetText(), "MENU_MUSIC");
    ASSERT_TRUE(music->IsPlaying()) << "a channel plays the menu's music";
    const msSoundWave* wave = audio->GetWave(music->GetHandle());
    ASSERT_TRUE(wave && wave->GetElement());
    EXPECT_NE(std::string(wave->GetElement()->GetFileName().GetText()).find("Music_Menu.wav"), std::string::npos);
    const msSoundHandle piece = music->GetHandle();
    const int32_t musicVolume = audio->GetStreamVolume();
    ASSERT_GT(musicVolume, 30) << "the shipped Music volume";
    Heard home;
    listen(50, &home);
    EXPECT_GT(home.Rms(), kHeard) << "the home page's music is heard";

    // The campaign page, the load page and back: the same piece plays on.
    Heard press;
    ASSERT_NO_FATAL_FAILURE(click("BUT_MH_NWCAMP", &press));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_CAMPAIGN"));
    Heard campaign;
    listen(50, &campaign);
    EXPECT_GT(campaign.Rms(), kHeard) << "the campaign page's music is heard";
    ASSERT_NO_FATAL_FAILURE(click("BUT_CP_LD_GM", nullptr));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_LOADGAME"));
    Heard load;
    listen(25, &load);
    EXPECT_GT(load.Rms(), kHeard) << "the load page's music is heard";
    ASSERT_NO_FATAL_FAILURE(click("BUT_LCANCEL", nullptr));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_CAMPAIGN"));
    ASSERT_NO_FATAL_FAILURE(click("BUT_CP_BK_MN", nullptr));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_HOME"));
    EXPECT_EQ(music->GetHandle(), piece) << "home again, the music plays on without a restart";
    EXPECT_TRUE(music->IsPlaying());

    // The options page: the music plays on at the Music volume.
    ASSERT_NO_FATAL_FAILURE(click("BUT_MH_OPTS", nullptr));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_OPTION"));
    EXPECT_EQ(music->GetHandle(), piece);
    Heard options;
    listen(50, &options);
    EXPECT_GT(options.Rms(), kHeard) << "the options page's music is heard";

    // The Music slider's thumb dragged to a quarter and then to the left end.
    auto* slider = dynamic_cast<moWidgetHScrollBar*>(moWidgetManager::s_Get()->FindWidget("HSC_AMB"));
    ASSERT_TRUE(slider && slider->GetThumb() && slider->GetTravel() > 0 && slider->GetRange() > 1);
    ASSERT_EQ(slider->GetScrollPosition(), musicVolume);
    const auto drag = [&](int32_t to) {
        const auto [x, y] = centre(*slider->GetThumb());
        const int32_t target = x + int32_t(std::lround(double(to - slider->GetScrollPosition()) *
                                                       slider->GetTravel() / double(slider->GetRange() - 1)));
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        listen(3, nullptr);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        listen(2, nullptr);
        ASSERT_TRUE(input.QueueMouseMove(target, y));
        listen(3, nullptr);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, target, y));
        listen(3, nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(drag(25));
    const int32_t quarter = audio->GetStreamVolume();
    ASSERT_GE(quarter, 20);
    ASSERT_LE(quarter, 30);
    Heard lower;
    listen(50, &lower);
    const double expected = 20.0 * std::log10(double(quarter) / double(musicVolume));
    const double measured = 20.0 * std::log10(std::max(lower.Rms(), 1e-3) / options.Rms());
    EXPECT_NEAR(measured, expected, 2.0) << "the music follows the Music slider";

    ASSERT_NO_FATAL_FAILURE(drag(-20)); // past the left end
    ASSERT_EQ(audio->GetStreamVolume(), 0);
    listen(5, nullptr);
    Heard muted;
    listen(25, &muted);
    EXPECT_LT(muted.Rms(), kSilent) << "at Music 0 the page is silent";

    // OK, pressed in that silence, clicks at the Interface volume.
    const int32_t interfaceVolume = audio->Get2DVolume();
    ASSERT_GT(interfaceVolume, 30) << "the shipped Interface volume";
    Heard ok;
    ASSERT_NO_FATAL_FAILURE(click("BUT_OP_OK", &ok));
    EXPECT_GT(ok.Rms(), kHeard) << "the button's press is heard";

    // Home again with every volume at its top (the loudest mix a player can choose): a press over the
    // music keeps the page's mix under the common ceiling of -3 dBFS.
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_HOME"));
    const kxString group("VOLUME");
    for (const char* name : {"MasterVolume", "StreamVolume", "2DVolume", "3DVolume"})
    {
        const kxString key(name);
        const int8_t top = 100;
        snwSoundManager::s_OnVolumeChanged(&group, &key, &top, sound);
    }
    Heard loudest;
    listen(25, &loudest);
    EXPECT_GT(loudest.Rms(), kHeard) << "the music at the top volume";
    ASSERT_NO_FATAL_FAILURE(click("BUT_MH_OPTS", &loudest));
    EXPECT_LE(Heard::Dbfs(loudest.peak), -3.0) << "the home page's mix with a click, at the top volumes";

    std::printf("menu music at Music %d: home %.1f dBFS, campaign %.1f, load %.1f, options %.1f; at Music %d: "
                "%.1f (%.1f dB, the slider's ratio %.1f dB); at 0: %.1f dBFS\n",
                musicVolume, Heard::Dbfs(home.Rms()), Heard::Dbfs(campaign.Rms()), Heard::Dbfs(load.Rms()),
                Heard::Dbfs(options.Rms()), quarter, Heard::Dbfs(lower.Rms()), measured, expected,
                Heard::Dbfs(muted.Rms()));
    std::printf("a button's click at Interface %d: peak %.1f dBFS, RMS over %d ms %.1f dBFS\n", interfaceVolume,
                Heard::Dbfs(ok.peak), 3 * kChunkMs, Heard::Dbfs(ok.Rms()));
    std::printf("the home page's mix with a click at the top volumes peaks at %.1f dBFS\n", Heard::Dbfs(loudest.peak));
}

// A mission's script mutes its music (SND_MuteMusic(1)): a piece it starts after the mute plays (until
// it mutes that one too); once the script ends the mission, the scoring page's music is heard, then,
// past its OK and the campaign page, the home page's.
TEST_F(amaMenuSound, TheMusicAfterAMuteOfTheMissionsScriptIsHeard)
{
    SetScreenSize(800, 600);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = snwSoundManager::s_Get();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";
    msSoundEngine* audio = sound->GetEngine();
    snwSoundStreamManager* music = sound->GetStreamManager();
    ASSERT_NE(music, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();

    std::vector<int16_t> chunk(size_t(kRate * kChunkMs / 1000) * 2);
    const auto listen = [&, controller = controller](int frames, Heard* into) {
        for (int i = 0; i < frames; ++i)
        {
            amaLoopFrames(*controller);
            ASSERT_TRUE(plAudioRenderLoopback(audio->GetDriver(), chunk.data(), int32_t(chunk.size() / 2)));
            if (!into)
                continue;
            for (int16_t s : chunk)
                into->sum += double(s) * s;
            into->samples += chunk.size();
        }
    };
    const auto settle = [&, display = display] {
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            listen(1, nullptr);
        listen(3, nullptr);
    };
    const auto click = [&](const char* name) {
        const moWidget* widget = moWidgetManager::s_Get()->FindWidget(name);
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled()) << name << " is not shown and enabled";
        const int32_t x = int32_t(widget->GetX() + widget->GetWidth() / 2);
        const int32_t y = int32_t(widget->GetY() + widget->GetHeight() / 2);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        listen(3, nullptr);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        listen(3, nullptr);
    };
    const auto reach = [&](const char* name) {
        for (int i = 0; i < 400 && std::string(states->GetPage().GetText()) != name; ++i)
            listen(1, nullptr);
        ASSERT_STREQ(states->GetPage().GetText(), name);
        settle();
    };
    // The fade runs on real time: frames until the music's fade volume is there (3000 frames at most).
    const auto fadeTo = [&](int32_t volume) {
        for (int i = 0; i < 3000 && music->GetVolume() != volume; ++i)
            listen(1, nullptr);
        ASSERT_EQ(music->GetVolume(), volume);
        listen(3, nullptr);
    };
    // The mission's script: a function compiled from a file and called as the mission calls it.
    const auto callScript = [&](const char* function, const char* body) {
        const std::string path = std::string("Data/Script/") + function + ".scp";
        std::ofstream(path) << "s32 " << function << "()\n{\n" << body << "\nreturn 0;\n}\n";
        cscScript* script = cscScript::s_Get();
        ASSERT_NE(script, nullptr);
        ASSERT_TRUE(script->Compile(kxString(path.c_str())));
        int32_t result = -1;
        ASSERT_TRUE(script->CallFunction(script->GetFunction(kxString(function)), &result));
    };
    // What the music's channel plays (the mission's own sounds go on around it).
    const auto musicLevel = [&] {
        const msSoundWave* wave = audio->GetWave(music->GetHandle());
        return wave ? wave->GetLevel() : -1.0f;
    };

    // The mission plays with its music; its script mutes it.
    for (int i = 0; i < 1000 && states->GetState() != vbaSTATE_PLAY; ++i)
        listen(1, nullptr);
    ASSERT_EQ(states->GetState(), vbaSTATE_PLAY);
    settle();
    ASSERT_TRUE(music->IsPlaying()) << "the mission's music";
    ASSERT_GT(audio->GetStreamVolume(), 30) << "the shipped Music volume";
    ASSERT_NO_FATAL_FAILURE(callScript("MuteMusic", "SND_MuteMusic(1);"));
    ASSERT_NO_FATAL_FAILURE(fadeTo(0));
    EXPECT_FLOAT_EQ(musicLevel(), 0.0f) << "the mission's music is muted";

    // A piece the script starts after the mute plays; a mute silences it too.
    ASSERT_NO_FATAL_FAILURE(callScript("NewPiece", "SND_PlayMusic(\"BRIEFING_MUSIC\");"));
    listen(3, nullptr);
    EXPECT_STREQ(music->GetCurrent().GetText(), "BRIEFING_MUSIC");
    EXPECT_GT(musicLevel(), 0.1f) << "the new piece plays";
    EXPECT_FALSE(music->IsMuted());
    ASSERT_NO_FATAL_FAILURE(callScript("MuteAgain", "SND_MuteMusic(1);"));
    ASSERT_NO_FATAL_FAILURE(fadeTo(0));
    EXPECT_FLOAT_EQ(musicLevel(), 0.0f) << "the new piece is muted";

    // The script ends the mission as the demo's does, the defeat then the scoring page: the page plays
    // the defeat's music.
    ASSERT_NO_FATAL_FAILURE(callScript("GiveUp", "LEV_TriggerDefeat();\nPANEL_SetInterfaceMode(\"SCORING\");"));
    for (int i = 0; i < 1000 && states->GetState() != vbaSTATE_SCORING; ++i)
        listen(1, nullptr);
    ASSERT_EQ(states->GetState(), vbaSTATE_SCORING);
    settle();
    EXPECT_STREQ(music->GetCurrent().GetText(), "DEFEAT_MUSIC");
    EXPECT_GT(musicLevel(), 0.1f) << "the scoring page's music plays";
    Heard scoring;
    listen(25, &scoring);
    EXPECT_GT(scoring.Rms(), kHeard) << "the scoring page's music is heard";

    // Its OK leads to the campaign page, and from there home, to the menu's music.
    ASSERT_NO_FATAL_FAILURE(click("BUT_SCOR_OK"));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_CAMPAIGN"));
    ASSERT_NO_FATAL_FAILURE(click("BUT_CP_BK_MN"));
    ASSERT_NO_FATAL_FAILURE(reach("PAGE_HOME"));
    EXPECT_STREQ(music->GetCurrent().GetText(), "MENU_MUSIC");
    EXPECT_GT(musicLevel(), 0.1f) << "the home page's music plays";
    EXPECT_FALSE(music->IsMuted());
    Heard home;
    listen(25, &home);
    EXPECT_GT(home.Rms(), kHeard) << "the home page's music is heard";
    std::printf("after a mission whose script muted its music: scoring %.1f dBFS, home %.1f\n",
                Heard::Dbfs(scoring.Rms()), Heard::Dbfs(home.Rms()));
}

// The window gaining the focus gives the music's channel its fade volume again, at once (no frame
// runs in between): a channel whose level was lost while a mute fades (a device that reset its
// voices leaves them at their own level) is faded again; with the fade at rest nothing changes.
TEST_F(amaMenuSound, GainingTheFocusGivesTheMusicItsFadeVolumeAgain)
{
    SetScreenSize(800, 600);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = snwSoundManager::s_Get();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";
    msSoundEngine* audio = sound->GetEngine();
    snwSoundStreamManager* music = sound->GetStreamManager();
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    for (int i = 0; i < 1000 && states->GetState() != vbaSTATE_PLAY; ++i)
        amaLoopFrames(*controller);
    ASSERT_EQ(states->GetState(), vbaSTATE_PLAY);
    amaLoopFrames(*controller, 3);
    ASSERT_TRUE(music->IsPlaying()) << "the mission's music";
    msSoundWave* wave = audio->GetWave(music->GetHandle());
    ASSERT_NE(wave, nullptr);
    const auto focus = [&] {
        amaMainApplication::s_WindowProc(application.GetMainWindowHandle(), plWM_SETFOCUS, 0, 0);
    };

    // At rest: the focus leaves the channel as it is.
    ASSERT_EQ(music->GetVolume(), music->GetTargetVolume());
    wave->ApplyAttenuation(0.5f);
    const float halved = wave->GetLevel();
    focus();
    EXPECT_FLOAT_EQ(wave->GetLevel(), halved) << "the focus changed the music of a fade at rest";
    music->SetVolume(music->GetStreamVolume()); // the channel's own level back

    // Halfway through a mute: the channel loses its fade, the focus gives it back.
    music->FadeToVolume(0);
    for (int i = 0; i < 1000 && music->GetVolume() > music->GetStreamVolume() / 2; ++i)
        amaLoopFrames(*controller);
    ASSERT_GT(music->GetVolume(), 0);
    ASSERT_LT(music->GetVolume(), music->GetStreamVolume());
    const int32_t fadeVolume = music->GetVolume();
    const float faded = wave->GetLevel();
    wave->ApplyAttenuation(1.0f);
    ASSERT_GT(wave->GetLevel(), faded * 1.2f);
    focus();
    EXPECT_FLOAT_EQ(wave->GetLevel(), faded) << "the music is not at its fade volume after the focus came back";
    EXPECT_EQ(music->GetVolume(), fadeVolume) << "a focus is no time: the fade does not move";
}

// The scoring page's music at 25, 60 and 144 frames a second (the frames' real time given by a clock
// of the test): the mission's script mutes its music and restores it, the restore takes 1.6 s at every
// frame rate, and the scoring page that comes while it moves plays its music, heard from the page's
// first seconds. A fade that moved by each frame's truncated share stood still above 50 frames a
// second, and every piece started after it (the scoring page's, the menu's) stayed silent.
class StepClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

class amaScoringMusic : public amaMenuSound, public testing::WithParamInterface<int32_t>
{
};

TEST_P(amaScoringMusic, TheScoringPagesMusicIsHeardAfterARestoreAtEveryFrameRate)
{
    const int32_t fps = GetParam();
    SetScreenSize(800, 600);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = snwSoundManager::s_Get();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";
    msSoundEngine* audio = sound->GetEngine();
    snwSoundStreamManager* music = sound->GetStreamManager();
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    StepClock clock;
    int64_t count = 0;
    // Frames of 1/fps s each, the loopback rendered for as long after each.
    const int32_t samples = kRate / fps;
    std::vector<int16_t> chunk(size_t(samples) * 2);
    const auto listen = [&, controller = controller](int frames, Heard* into) {
        for (int i = 0; i < frames; ++i)
        {
            ++count;
            clock.now = count * 1000 / fps; // whole milliseconds, 1/fps s on average
            amaLoopFrames(*controller);
            ASSERT_TRUE(plAudioRenderLoopback(audio->GetDriver(), chunk.data(), samples));
            if (!into)
                continue;
            for (int16_t v : chunk)
            {
                into->sum += double(v) * v;
                into->peak = std::max<int32_t>(into->peak, std::abs(int32_t(v)));
            }
            into->samples += chunk.size();
        }
    };
    const auto callScript = [&](const char* function, const char* body) {
        const std::string path = std::string("Data/Script/") + function + ".scp";
        std::ofstream(path) << "s32 " << function << "()\n{\n" << body << "\nreturn 0;\n}\n";
        cscScript* script = cscScript::s_Get();
        ASSERT_NE(script, nullptr);
        ASSERT_TRUE(script->Compile(kxString(path.c_str())));
        int32_t result = -1;
        ASSERT_TRUE(script->CallFunction(script->GetFunction(kxString(function)), &result));
    };

    for (int i = 0; i < 1000 && states->GetState() != vbaSTATE_PLAY; ++i)
        amaLoopFrames(*controller);
    ASSERT_EQ(states->GetState(), vbaSTATE_PLAY);
    controller->GetScheduler()->SetTickSource(&clock);
    listen(5, nullptr);
    ASSERT_TRUE(music->IsPlaying()) << "the mission's music";
    const int32_t volume = music->GetStreamVolume();
    ASSERT_GT(volume, 30) << "the shipped Music volume";

    // Muted, then restored: each fade takes 1.6 s (80 points) at this frame rate.
    const auto fade = [&](int32_t to) {
        int32_t frames = 0;
        while (music->GetVolume() != to && frames < 10 * fps)
        {
            listen(1, nullptr);
            ++frames;
        }
        return double(frames) / double(fps);
    };
    ASSERT_NO_FATAL_FAILURE(callScript("MuteMusic", "SND_MuteMusic(1);"));
    const double down = fade(0);
    EXPECT_NEAR(down, volume / 50.0, 2.0 / fps) << "the mute's fade";
    ASSERT_NO_FATAL_FAILURE(callScript("RestoreMusic", "SND_MuteMusic(0);"));
    listen(fps / 2, nullptr); // half a second of the restore
    EXPECT_GT(music->GetVolume(), 0) << "the restore moves";

    // The mission ends while the restore moves: the scoring page plays the defeat's music.
    ASSERT_NO_FATAL_FAILURE(callScript("GiveUp", "LEV_TriggerDefeat();\nPANEL_SetInterfaceMode(\"SCORING\");"));
    for (int i = 0; i < 10 * fps && states->GetState() != vbaSTATE_SCORING; ++i)
        listen(1, nullptr);
    ASSERT_EQ(states->GetState(), vbaSTATE_SCORING);
    EXPECT_STREQ(music->GetCurrent().GetText(), "DEFEAT_MUSIC");
    const double up = 0.5 + fade(volume);
    EXPECT_NEAR(up, volume / 50.0, 0.2) << "the restore's fade, on over the new piece";
    Heard scoring;
    listen(2 * fps, &scoring);
    EXPECT_GT(scoring.Rms(), kHeard) << "the scoring page's music is heard";
    std::printf("%d frames a second: mute %.2f s, restore %.2f s, the scoring page's music %.1f dBFS (peak %.1f)\n",
                fps, down, up, Heard::Dbfs(scoring.Rms()), Heard::Dbfs(scoring.peak));
    controller->GetScheduler()->SetTickSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, amaScoringMusic, testing::Values(25, 60, 144),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "fps";
                         });
} // namespace
