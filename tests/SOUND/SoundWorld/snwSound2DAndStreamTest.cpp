// Interface sounds and the music: channels opened through the engine, removal of the ended ones, the
// music's single stream and its fade.
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "tests/SOUND/SoundWorld/snwSoundTestSupport.h"

#include "KXLIB/Core/kxStreamBin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using snw2DTest = snwEngineFixture;

TEST_F(snw2DTest, SoundsOfOneLabelPlayTogetherStopOneByOneAndFadeTogether)
{
    snwSound2DObjectManager sounds;
    sounds.PlaySound("BEEP");
    sounds.PlaySound("beep");
    sounds.PlaySound("");
    ASSERT_EQ(sounds.GetSounds().size(), 2u);
    const msSoundHandle first = sounds.GetSounds()[0].GetHandle();
    const msSoundHandle second = sounds.GetSounds()[1].GetHandle();
    ASSERT_TRUE(m_engine->IsPlaying(first));
    ASSERT_TRUE(m_engine->IsPlaying(second));

    sounds.FadeSound("Beep", 0.5f, false);
    m_engine->Update(0.25f);
    EXPECT_LT(m_engine->GetWave(first)->GetVolume(), 100) << "both fade";
    EXPECT_LT(m_engine->GetWave(second)->GetVolume(), 100);

    sounds.StopSound("BEEP");
    ASSERT_EQ(sounds.GetSounds().size(), 1u);
    EXPECT_EQ(sounds.GetSounds()[0].GetHandle(), second) << "only the first stops";
    EXPECT_FALSE(m_engine->IsPlaying(first));
    EXPECT_TRUE(m_engine->IsPlaying(second));
    EXPECT_TRUE(sounds.HasSound("beep"));
}

TEST_F(snw2DTest, EndedAndUnopenedSoundsLeaveAtTheNextUpdate)
{
    snwSound2DObjectManager sounds;
    sounds.PlaySound("CLICK");
    sounds.PlaySound("NO_SUCH_SOUND"); // listed although it did not open
    sounds.PlaySound("BEEP");
    ASSERT_EQ(sounds.GetSounds().size(), 3u);
    EXPECT_TRUE(snwIsNoSound(sounds.GetSounds()[1].GetHandle()));
    snwRender(*m_engine, 100); // the 20 ms click ends
    m_engine->Update(0.1f);
    EXPECT_TRUE(sounds.HasSound("CLICK")) << "listed until the manager's update";
    sounds.Update();
    ASSERT_EQ(sounds.GetSounds().size(), 1u);
    EXPECT_STREQ(sounds.GetSounds()[0].GetLabel().GetText(), "BEEP");
    EXPECT_FALSE(sounds.HasSound("CLICK"));

    sounds.LevelRelease();
    EXPECT_TRUE(sounds.GetSounds().empty());
    m_engine->Update(0.1f);
    EXPECT_EQ(Database()->GetOpenCount(), 0) << "the ended and stopped channels close";
}

TEST_F(snw2DTest, TheVolumeGoesToTheEngine)
{
    snwSound2DObjectManager sounds;
    sounds.SetVolume(30);
    EXPECT_EQ(m_engine->Get2DVolume(), 30);
    sounds.SetVolume(300);
    EXPECT_EQ(sounds.GetVolume(), 100);
}

using snwStreamTest = snwEngineFixture;

TEST_F(snwStreamTest, OneStreamPlaysAndTheSameLabelDoesNotRestartIt)
{
    snwSoundStreamManager music;
    music.PlayStream("MUSIC_A");
    const msSoundHandle a = music.GetHandle();
    EXPECT_TRUE(music.IsPlaying());
    music.PlayStream("music_a");
    EXPECT_EQ(music.GetHandle(), a);
    EXPECT_EQ(music.GetStarts(), 1u);

    music.PlayStream("MUSIC_B");
    EXPECT_FALSE(m_engine->IsPlaying(a)) << "the former music stops";
    EXPECT_TRUE(music.IsPlaying());
    const msSoundHandle b = music.GetHandle();

    music.PlayStream(""); // only forgets the label
    EXPECT_TRUE(music.GetCurrent().IsEmpty());
    EXPECT_TRUE(m_engine->IsPlaying(b));

    music.PlayStream("MUSIC_B");
    music.Stop();
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_TRUE(music.GetCurrent().IsEmpty());
    EXPECT_TRUE(snwIsNoSound(music.GetHandle()));

    music.PlayStream("NO_SUCH_MUSIC");
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_STREQ(music.GetCurrent().GetText(), "NO_SUCH_MUSIC");
}

// Only two streams can be open: a stopped piece gives its stream back at once, so that the music can
// change several times between two updates of the engine (as a mission's start does) and the last
// piece still plays.
TEST_F(snwStreamTest, PiecesChangedManyTimesInOneFrameLeaveTheLastOnePlaying)
{
    snwSoundStreamManager music;
    for (const char* label : {"MUSIC_A", "MUSIC_B", "MUSIC_A", "MUSIC_B"})
    {
        SCOPED_TRACE(label);
        music.PlayStream(label);
        EXPECT_TRUE(music.IsPlaying());
        music.Stop();
        EXPECT_FALSE(music.IsPlaying());
    }
    music.PlayStream("MUSIC_A");
    EXPECT_TRUE(music.IsPlaying()) << "a stream is free for the last piece";
}

TEST_F(snwStreamTest, TheFadeMovesFivePointsPerTenthOfASecondAndReachesTheChannel)
{
    snwSoundStreamManager music;
    music.SetVolume(80);
    EXPECT_EQ(m_engine->GetStreamVolume(), 80);
    EXPECT_EQ(music.GetTargetVolume(), 80) << "the target follows the volume set";
    music.PlayStream("MUSIC_A");

    music.FadeToVolume(0);
    std::vector<int32_t> seen;
    for (int frame = 0; frame < 20 && music.GetVolume() != 0; ++frame)
    {
        music.UpdateFade(0.1f);
        seen.push_back(music.GetVolume());
    }
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen.front(), 75);
    EXPECT_EQ(seen[1], 70);
    EXPECT_FLOAT_EQ(m_engine->GetWave(music.GetHandle())->GetLevel(), 0.0f) << "the playing channel follows";

    music.FadeToVolume(80);
    int frames = 0;
    while (music.GetVolume() != 80 && frames < 40)
    {
        music.UpdateFade(0.1f);
        ++frames;
    }
    EXPECT_EQ(frames, 16) << "back at the same speed";

    music.FadeToVolume(30);
    music.UpdateFade(0.3f); // 15 points, not past the target
    EXPECT_EQ(music.GetVolume(), 65);
    music.UpdateFade(10.0f);
    EXPECT_EQ(music.GetVolume(), 30);
    music.UpdateFade(0.0f);
    EXPECT_EQ(music.GetVolume(), 30);
}

// A fade takes the same time at every frame rate: 80 points down at 50 a second is 1.6 s, and back
// up the same, whether the frames come 25, 60 or 144 times a second (a frame shorter than a point's
// 20 ms moved nothing when each frame's share was truncated on its own). The channel follows, and
// the rendered music goes silent when the fade ends and is heard again when it is back.
TEST_F(snwStreamTest, AFadeTakesTheSameTimeAtEveryFrameRate)
{
    for (const int32_t fps : {25, 60, 144})
    {
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        snwSoundStreamManager music;
        music.SetVolume(80);
        music.PlayStream("MUSIC_A");
        ASSERT_TRUE(music.IsPlaying());
        const float frame = 1.0f / float(fps);
        const auto level = [&] {
            const msSoundWave* wave = m_engine->GetWave(music.GetHandle());
            return wave ? wave->GetLevel() : -1.0f;
        };
        // Frames until the channel's level is there (10 s at most); the seconds they took.
        const auto fadeTo = [&](int32_t volume) {
            music.FadeToVolume(volume);
            int32_t frames = 0;
            while (std::fabs(level() - float(volume) / 100.0f) > 1e-5f && frames < 10 * fps)
            {
                music.UpdateFade(frame);
                ++frames;
            }
            return float(frames) * frame;
        };
        EXPECT_NEAR(fadeTo(0), 1.6f, frame) << "muted in 1.6 s";
        EXPECT_EQ(music.GetVolume(), 0);
        const auto peak = [](const std::vector<int16_t>& samples) {
            int32_t p = 0;
            for (int16_t v : samples)
                p = std::max(p, std::abs(int32_t(v)));
            return p;
        };
        snwRender(*m_engine, 20); // the mixer's short ramp to the channel's new gain
        EXPECT_LE(peak(snwRender(*m_engine, 100)), 2) << "the muted music is silent (a step of dither at most)";
        EXPECT_NEAR(fadeTo(80), 1.6f, frame) << "back in 1.6 s";
        EXPECT_EQ(music.GetVolume(), 80);
        snwRender(*m_engine, 20);
        EXPECT_GT(peak(snwRender(*m_engine, 100)), 1000) << "the music is heard again";
        music.Stop();
        m_engine->Update(0.1f); // the stopped channel closes
    }
}

// The options page's slider sets the music's volume while it plays: the music stays at the new volume,
// louder or softer; while the music is muted only the stream volume changes, and the fade back brings
// the music in.
TEST_F(snwStreamTest, TheMusicPlaysOnAtTheVolumeSetAndAMuteHolds)
{
    const struct
    {
        int32_t from, to;
    } cases[] = {{80, 90}, {80, 30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        snwSoundStreamManager music;
        music.SetVolume(c.from);
        music.PlayStream("MUSIC_A");
        music.UpdateFade(0.1f);
        music.SetVolume(c.to);
        for (int frame = 0; frame < 40; ++frame) // 4 seconds
            music.UpdateFade(0.1f);
        EXPECT_EQ(music.GetVolume(), c.to);
        ASSERT_NE(m_engine->GetWave(music.GetHandle()), nullptr);
        EXPECT_FLOAT_EQ(m_engine->GetWave(music.GetHandle())->GetLevel(), float(c.to) / 100.0f)
            << "the channel plays at it";
        EXPECT_EQ(m_engine->GetStreamVolume(), c.to);
        music.Stop();
        m_engine->Update(0.1f); // the stopped channel closes
    }

    snwSoundStreamManager music;
    music.SetVolume(80);
    music.PlayStream("MUSIC_A");
    music.FadeToVolume(0); // a cut-scene mutes the music
    music.UpdateFade(1.0f);
    music.SetVolume(90);
    EXPECT_EQ(m_engine->GetStreamVolume(), 90);
    music.UpdateFade(1.0f);
    EXPECT_EQ(music.GetVolume(), 0) << "still muted";
    EXPECT_EQ(music.GetTargetVolume(), 0);
    music.FadeToVolume(90);
    music.UpdateFade(2.0f);
    EXPECT_EQ(music.GetVolume(), 90);
    music.SetVolume(70);
    EXPECT_EQ(music.GetVolume(), 70);
    EXPECT_EQ(music.GetTargetVolume(), 70);
}

// A piece whose label sets its own volume (50) plays at that volume x the music volume, through fades,
// mutes and changes of the music volume: the label's volume is never replaced and the music volume
// counts once.
TEST_F(snwStreamTest, TheLabelsVolumeHoldsAndTheMusicVolumeCountsOnce)
{
    enum Step
    {
        SET_VOLUME,
        FADE_TO,
        RUN_FADE, // seconds x 10
        PLAY,     // the piece starts again
    };
    const struct
    {
        Step step;
        int32_t value;
        float level; // the channel's level after the step
    } steps[] = {
        {SET_VOLUME, 80, 0.40f}, {FADE_TO, 0, 0.40f},     {RUN_FADE, 8, 0.20f},  {RUN_FADE, 10, 0.0f},
        {SET_VOLUME, 90, 0.0f},  {PLAY, 0, 0.45f},        {FADE_TO, 90, 0.45f},  {RUN_FADE, 20, 0.45f},
        {SET_VOLUME, 30, 0.15f}, {RUN_FADE, 10, 0.15f},   {FADE_TO, 80, 0.15f},  {RUN_FADE, 20, 0.15f},
        {SET_VOLUME, 100, 0.5f}, {FADE_TO, 60, 0.5f},     {RUN_FADE, 20, 0.30f}, {SET_VOLUME, 0, 0.0f},
        {SET_VOLUME, 100, 0.5f},
    };
    snwSoundStreamManager music;
    music.PlayStream("MUSIC_HALF");
    ASSERT_TRUE(music.IsPlaying());
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const auto& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.step)
        {
        case SET_VOLUME: music.SetVolume(s.value); break;
        case FADE_TO: music.FadeToVolume(s.value); break;
        case RUN_FADE:
            for (int frame = 0; frame < s.value; ++frame)
                music.UpdateFade(0.1f);
            break;
        case PLAY:
            music.Stop();
            music.PlayStream("MUSIC_HALF");
            break;
        }
        const msSoundWave* wave = m_engine->GetWave(music.GetHandle());
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(int(wave->GetVolume()), 50) << "the label's own volume";
        EXPECT_EQ(int(wave->GetCategoryVolume()), music.GetStreamVolume());
        EXPECT_NEAR(wave->GetLevel(), s.level, 1e-5f);
    }
}

// A mute silences the piece that plays: the next piece (the menu's music after a mission that muted
// its own) plays at the music volume, and a later mute fades it out from there. A piece started while
// a fade still moves goes along with that fade.
TEST_F(snwStreamTest, AMuteEndsWithItsPieceAndAFadeUnderWayTakesTheNextPieceAlong)
{
    const auto level = [&](const snwSoundStreamManager& music) {
        const msSoundWave* wave = m_engine->GetWave(music.GetHandle());
        return wave ? wave->GetLevel() : -1.0f;
    };
    snwSoundStreamManager music;
    music.SetVolume(80);
    music.PlayStream("MUSIC_A");
    music.FadeToVolume(0); // the mission's script mutes its music
    for (int frame = 0; frame < 20; ++frame)
        music.UpdateFade(0.1f);
    EXPECT_FLOAT_EQ(level(music), 0.0f);

    music.PlayStream("MUSIC_B"); // the mission ends: the home page's music
    EXPECT_FLOAT_EQ(level(music), 0.8f) << "the next piece is heard";
    EXPECT_FALSE(music.IsMuted());
    EXPECT_EQ(music.GetVolume(), 80);
    EXPECT_EQ(music.GetTargetVolume(), 80);
    music.UpdateFade(1.0f);
    EXPECT_FLOAT_EQ(level(music), 0.8f) << "and stays so";
    music.SetVolume(40); // the options page's slider
    EXPECT_FLOAT_EQ(level(music), 0.4f);

    music.FadeToVolume(0); // a cut-scene mutes it: from the music volume down
    music.UpdateFade(0.2f);
    EXPECT_EQ(music.GetVolume(), 30);
    EXPECT_FLOAT_EQ(level(music), 0.3f);
    music.PlayStream("MUSIC_A"); // started while the fade moves
    EXPECT_FLOAT_EQ(level(music), 0.3f) << "the fade under way holds the new piece";
    EXPECT_TRUE(music.IsMuted());
    music.UpdateFade(1.0f);
    EXPECT_FLOAT_EQ(level(music), 0.0f);
    music.FadeToVolume(40);
    music.UpdateFade(1.0f);
    EXPECT_FLOAT_EQ(level(music), 0.4f) << "the restore brings it back";
}

TEST(snwSilentSoundsTest, WithoutAnEngineNothingOpensButRequestsAreKept)
{
    snwSound2DObjectManager sounds;
    sounds.PlaySound("BEEP");
    sounds.FadeSound("beep", 2.0f, true);
    ASSERT_EQ(sounds.GetSounds().size(), 1u);
    EXPECT_TRUE(snwIsNoSound(sounds.GetSounds()[0].GetHandle()));
    EXPECT_FLOAT_EQ(sounds.GetSounds()[0].fadeTime, 2.0f);

    snwSoundStreamManager music;
    music.PlayStream("MUSIC_A");
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_STREQ(music.GetCurrent().GetText(), "MUSIC_A");
    music.SetVolume(60);
    music.FadeToVolume(0);
    music.UpdateFade(0.2f);
    EXPECT_EQ(music.GetVolume(), 50) << "the fade runs without an engine";
}

TEST(snwSoundBlocksTest, SubManagerBlocksAreEmptyVersionOneBlocks)
{
    kxStreamBin out;
    snwSound2DObjectManager sounds;
    snwSoundStreamManager music;
    out.SetDirection(2);
    ASSERT_TRUE(sounds.Serialize(out));
    ASSERT_TRUE(music.LevelSerialize(out));
    EXPECT_EQ(out.GetSize(), 18u);
    out.SetDirection(1);
    out.Seek(0, 0);
    EXPECT_TRUE(music.Serialize(out));
    EXPECT_TRUE(sounds.LevelSerialize(out));
    EXPECT_FALSE(sounds.Serialize(out)) << "the stream has ended";
}
} // namespace
