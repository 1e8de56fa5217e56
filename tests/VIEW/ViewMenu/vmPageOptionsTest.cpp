// The options page with the sound manager of a silent game: volumes applied while the sliders move
// and written at most once a second, OK and Cancel (the volumes on opening restored) written at
// once, the buttons waiting for the fade, and the way back to the home page or to the game.
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "VIEW/ViewMenu/vmPageOptions.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwUtils.h"
#include "tests/VIEW/ViewMenu/vmMenuTestSupport.h"

#include <string>

namespace
{
// The volumes here differ from the ones SetUp gives the manager, 100 against 90 for the master for
// instance, so a 90 found in the player's file can only have come from the manager. The Country
// line lets a test check that writing volumes leaves other keys alone.
const char* const kStartIni = "Language ENG\nCountry _us\nsndUseSound 0\nsndMasterVolume 100\nsndStreamVolume 80\n"
                              "snd2DVolume 80\nsnd3DVolume 80\n";
} // namespace

class vmPageOptionsTest : public vmMenuTest
{
protected:
    // The base fixture goes first because Write and Add belong to it. A failed assertion in here
    // makes GoogleTest skip the test body, while TearDown still runs.
    void SetUp() override
    {
        vmMenuTest::SetUp();
        Write(snwUtils::SHIPPED_START_FILE, kStartIni);
        Add("WID_PAGE_MENUOPTIONS");
        for (const char* name : {"HSC_MAST", "HSC_AMB", "HSC_EFF", "HSC_INTER", "BUT_OP_OK", "BUT_OP_CANCEL", "BUT_CREDITS"})
            Add(name, "WID_PAGE_MENUOPTIONS");
        m_sound.Init(nullptr);
        // Four different numbers, so a slider tied to the wrong volume shows up as a wrong
        // position.
        for (const auto& [key, value] : {std::pair{"MasterVolume", 90}, {"StreamVolume", 70}, {"3DVolume", 60}, {"2DVolume", 50}})
            m_sound.SetVolume(key, value);
        m_sound.UpdateSounds(&m_second); // the first change was written at once, the others are pending
        vmMenuFlags::s_optionsFromGame = false;
        ASSERT_TRUE(m_page.Build());
    }

    // The cursor suspender and the flag are static and outlive the fixture. The last test installs
    // a suspender that writes through a pointer to one of its local variables, so it must be gone
    // before another test runs.
    void TearDown() override
    {
        vmPageOptions::s_SetCursorSuspender(nullptr);
        vmMenuFlags::s_optionsFromGame = false;
        vmMenuTest::TearDown();
    }

    // A fade of zero seconds ends at once, and the update after it lets the page enable its
    // buttons. The events gathered so far are thrown away, so a test sees just those it causes
    // itself.
    void Open()
    {
        m_page.Activate(true);
        m_display.FadeIn(0.0f);
        m_page.Update(nullptr);
        NewEvents();
    }

    // The cast gives null for a widget of another class, so the name must be one of the four HSC_
    // names added in SetUp.
    moWidgetHScrollBar* Slider(const char* name) { return dynamic_cast<moWidgetHScrollBar*>(W(name)); }

    // Read in binary so that line ends come back unchanged. A file that does not exist gives an
    // empty string.
    std::string UserStartIni() const
    {
        std::ifstream in(snwUtils::USER_START_FILE, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    snwSoundManager m_sound;
    vmPageOptions m_page;
    // The two frames differ in their first value alone, 1.0 against 0.1. Five of the short ones
    // stay well inside one second.
    cglSFrameInfo m_second{1.0f, 0.0f, 0, 0.0f, 0.0f, 1.0f, 0};
    cglSFrameInfo m_tenth{0.1f, 0.0f, 0, 0.0f, 0.0f, 1.0f, 0};
};

TEST_F(vmPageOptionsTest, SlidersApplyWhileTheyMoveAndCancelRestoresTheOpeningVolumes)
{
    Open();
    // Each row pairs a slider with the volume set in SetUp and with the getter that reads it back,
    // so one loop covers all four wirings.
    const struct
    {
        const char* slider;
        int32_t opening;
        int8_t (snwSoundManager::*volume)() const;
    } sliders[] = {{"HSC_MAST", 90, &snwSoundManager::GetMasterVolume},
                   {"HSC_AMB", 70, &snwSoundManager::GetStreamVolume},
                   {"HSC_EFF", 60, &snwSoundManager::Get3DVolume},
                   {"HSC_INTER", 50, &snwSoundManager::Get2DVolume}};
    for (const auto& s : sliders)
    {
        SCOPED_TRACE(s.slider);
        EXPECT_EQ(Slider(s.slider)->GetScrollPosition(), s.opening);
        EXPECT_EQ(Slider(s.slider)->GetRange(), 101) << "whole numbers 0 to 100";
        // The new positions are 65, 45, 35 and 25, all inside the range and all different from the
        // opening values that Cancel has to bring back.
        Slider(s.slider)->SetScrollPosition(s.opening - 25, 101);
        m_page.Update(nullptr);
        EXPECT_EQ((m_sound.*s.volume)(), s.opening - 25) << "applied while the slider moves";
    }
    // Counted after the sliders have moved, so the difference below is the work of Cancel alone.
    const uint32_t writes = snwUtils::GetWriteCount();
    EXPECT_TRUE(Press("BUT_OP_CANCEL"));
    for (const auto& s : sliders)
        EXPECT_EQ((m_sound.*s.volume)(), s.opening) << s.slider;
    EXPECT_EQ(snwUtils::GetWriteCount(), writes + 1) << "Cancel writes at once";
    EXPECT_FALSE(m_sound.IsVolumeWritePending());
    const std::string written = UserStartIni();
    // The file must hold the restored 90, not the 65 the slider was dragged to nor the 100 of the
    // shipped file.
    EXPECT_NE(written.find("sndMasterVolume 90"), std::string::npos) << written;
    EXPECT_NE(written.find("snd2DVolume 50"), std::string::npos) << written;
    EXPECT_NE(written.find("Country _us"), std::string::npos) << "the rest of the file kept";
}

TEST_F(vmPageOptionsTest, MovingSlidersWriteAtMostOnceASecondAndOkWritesTheLastValuesAtOnce)
{
    Open();
    // Without this step the changes left over from SetUp could be written during the drag and
    // spoil the count.
    m_sound.UpdateSounds(&m_second); // what was pending at the opening is written
    const uint32_t writes = snwUtils::GetWriteCount();
    for (int step = 0; step < 5; ++step) // half a second of dragging
    {
        // The positions run 80, 70, 60, 50, 40, so 40 is the volume expected after the loop.
        Slider("HSC_MAST")->SetScrollPosition(80 - 10 * step, 101);
        m_page.Update(nullptr);
        m_sound.UpdateSounds(&m_tenth);
    }
    EXPECT_EQ(m_sound.GetMasterVolume(), 40);
    EXPECT_LE(snwUtils::GetWriteCount(), writes + 1);
    // Counted anew, because the drag is allowed either one write or none.
    const uint32_t before = snwUtils::GetWriteCount();
    // 33 is not a position of the drag, so finding it in the file shows that OK wrote the last
    // value. No sound update runs in between that could have written it.
    Slider("HSC_MAST")->SetScrollPosition(33, 101);
    m_page.Update(nullptr);
    EXPECT_TRUE(Press("BUT_OP_OK"));
    EXPECT_EQ(snwUtils::GetWriteCount(), before + 1) << "OK writes at once";
    EXPECT_NE(UserStartIni().find("sndMasterVolume 33"), std::string::npos);
    EXPECT_EQ(m_sound.GetMasterVolume(), 33);
}

TEST_F(vmPageOptionsTest, FromTheHomePageOrFromTheGameTheCreditsAndTheWayBackDiffer)
{
    // Both clocks are locals while the services belong to the fixture, so the services must let go
    // of the clock before the test returns, as the last line does.
    cglTestClock source;
    cglGameClock clock(&source);
    m_services.SetGameClock(&clock);
    // Neither 0 nor 1, so the first check fails if the suspender is never called.
    int suspended = -1;
    // The lambda captures nothing and reaches the local through this static pointer, which is set
    // again on each run because a static is initialised just once.
    static int* s_suspended = nullptr;
    s_suspended = &suspended;
    vmPageOptions::s_SetCursorSuspender([](bool on) { *s_suspended = on ? 1 : 0; });
    for (const bool fromGame : {false, true})
    {
        SCOPED_TRACE(fromGame ? "from the game" : "from the home page");
        vmMenuFlags::s_optionsFromGame = fromGame;
        // Both rounds start paused, so the clock found running at the end of the second round was
        // resumed by the page, and the one still paused in the first was left alone.
        m_services.SetPause(true);
        m_page.Activate(true);
        EXPECT_EQ(suspended, 1);
        EXPECT_FALSE(m_display.GetRenderScene()) << "no 3D scene behind the page";
        EXPECT_EQ(W("BUT_CREDITS")->IsVisible(), !fromGame);
        EXPECT_EQ(W("BUT_CREDITS")->IsEnabled(), !fromGame);
        EXPECT_FALSE(W("WID_PAGE_MENUOPTIONS")->IsEnabled());

        // Before the fade from black has ended no button counts.
        const uint32_t writes = snwUtils::GetWriteCount();
        // The result is not checked; what counts is that neither an event nor a file write follows
        // once the fade is over.
        Press("BUT_OP_OK");
        m_display.FadeIn(0.0f);
        m_page.Update(nullptr);
        EXPECT_TRUE(NewEvents().empty()) << "the early OK was not taken";
        EXPECT_TRUE(W("WID_PAGE_MENUOPTIONS")->IsEnabled());
        EXPECT_EQ(snwUtils::GetWriteCount(), writes);

        if (!fromGame)
        {
            EXPECT_TRUE(Press("BUT_CREDITS"));
            EXPECT_EQ(RequestedPages(), std::vector<std::string>{"PAGE_VIDEO"});
        }
        // OK closes the page in two steps: it disables the page and starts the fade at once, and
        // sends the event at an update after the screen is black.
        EXPECT_TRUE(Press("BUT_OP_OK"));
        EXPECT_FALSE(W("WID_PAGE_MENUOPTIONS")->IsEnabled());
        EXPECT_FLOAT_EQ(m_display.GetFadeRemaining(), vmPageOptions::FADE);
        m_page.Update(nullptr);
        EXPECT_TRUE(NewEvents().empty()) << "waiting for the fade to black";
        // Ends the fade at once in place of waiting FADE seconds.
        m_display.FadeOut(0.0f, true);
        m_page.Update(nullptr);
        const std::vector<const wbEvent*> events = NewEvents();
        // An assertion that stops the test, since the first event is read right after it.
        ASSERT_EQ(events.size(), 1u);
        if (fromGame)
        {
            EXPECT_EQ(events[0]->type, vbaEVENT_BACK_TO_PLAY);
            EXPECT_FALSE(clock.IsPaused()) << "the game runs again";
        }
        else
        {
            EXPECT_EQ(events[0]->type, vbaEVENT_CHANGE_STATE);
            EXPECT_STREQ(events[0]->text1.GetText(), "PAGE_HOME");
            EXPECT_TRUE(clock.IsPaused());
        }
        // Leaving gives back the cursor and the 3D scene, which also resets both for the next
        // round.
        m_page.Activate(false);
        EXPECT_EQ(suspended, 0);
        EXPECT_TRUE(m_display.GetRenderScene());
        EXPECT_FALSE(W("WID_PAGE_MENUOPTIONS")->IsVisible());
    }
    m_services.SetGameClock(nullptr);
}
