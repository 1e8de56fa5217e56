// The sound of movies: queued on an audio stream of the sound engine's driver when the video sound
// flag is set, rendered on OpenAL Soft's loopback device; silent without the flag or a driver, while
// paused, at video volume 0 and once the movie is gone.
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Audio/plAudio.h"
#include "PLATFORM/Movie/plMovie.h"
#include "tests/PLATFORM/Movie/plMovieClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{

int64_t g_now = 0;
int64_t FakeNow()
{
    return g_now;
}

constexpr int32_t kRate = 44100;
constexpr int32_t kFrameMs = 40; // the clip's frame period

class mvMovieSoundTest : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories("Data/Video");
        ASSERT_TRUE(plMakeToneClip("Data/Video/Tone.webm", 32, 32, 2.0, 441, kRate, 1));
    }
    void SetUp() override
    {
        g_now = 1000;
        mvMovie::s_SetClock(FakeNow);
        plAudioStartup();
        m_driver = plAudioOpenLoopbackDriver(kRate);
        if (!m_driver) GTEST_SKIP() << "OpenAL Soft without a loopback device";
    }
    void TearDown() override
    {
        plAudioCloseDigitalDriver(m_driver);
        plAudioShutdown();
        mvMovie::s_SetClock(nullptr);
        mvVideoEngine::s_SetVolume(100);
    }

    // Plays `frames` frame periods: the clock moves on by one period, the movies update, then one
    // period of output is mixed. Returns the level (root mean square) of the left side of what was
    // mixed after the first `settle` periods.
    double Play(mvVideoEngine& video, int frames, int settle = 2)
    {
        std::vector<int16_t> out(2 * size_t{kRate} * kFrameMs / 1000);
        double energy = 0;
        size_t count = 0;
        for (int i = 0; i < frames; ++i)
        {
            g_now += kFrameMs;
            video.UpdateMovies();
            EXPECT_TRUE(plAudioRenderLoopback(m_driver, out.data(), static_cast<int32_t>(out.size() / 2)));
            if (i < settle) continue;
            for (size_t s = 0; s < out.size(); s += 2)
                energy += double(out[s]) * out[s];
            count += out.size() / 2;
        }
        return count ? std::sqrt(energy / count) : 0.0;
    }

    plAudioDriver* m_driver = nullptr;
};

constexpr double kHeard = 500.0;  // the tone is about 2900
constexpr double kSilent = 20.0;

TEST_F(mvMovieSoundTest, TheToneIsHeardOnlyWithTheSoundFlagAndADriver)
{
    struct Case
    {
        const char* what;
        bool flag;
        bool driver;
    };
    for (const Case& c : {Case{"flag and driver", true, true}, Case{"flag off", false, true},
                          Case{"no driver", true, false}})
    {
        SCOPED_TRACE(c.what);
        const bool heard = c.flag && c.driver;
        mvVideoEngine video;
        video.Init(c.flag, c.driver ? m_driver : nullptr);
        mvMovie* movie = video.CreateTextureMovie("Data/Video/Tone.webm", nullptr, false);
        ASSERT_EQ(movie->m_opened, 1);
        EXPECT_EQ(movie->GetSoundStream() != nullptr, heard);
        EXPECT_EQ(plMovieIsSoundOn(movie->GetHandle()), heard) << "no sound is decoded for nothing";
        EXPECT_LT(Play(video, 10), kSilent) << "nothing plays before the movie does";
        movie->m_paused = 0;
        const double level = Play(video, 20, 6);
        if (heard)
        {
            EXPECT_GT(level, kHeard);
            EXPECT_EQ(plAudioStreamStatus(movie->GetSoundStream()), plAUDIO_PLAYING);
        }
        else
            EXPECT_LT(level, kSilent);
    }
}

TEST_F(mvMovieSoundTest, PauseVolumeAndTheEndOfTheMovieSilenceIt)
{
    mvVideoEngine video;
    video.Init(true, m_driver);
    mvMovie* movie = video.CreateTextureMovie("Data/Video/Tone.webm", nullptr, false);
    ASSERT_NE(movie->GetSoundStream(), nullptr);
    movie->m_paused = 0;
    EXPECT_GT(Play(video, 8, 5), kHeard);

    movie->m_paused = 1;
    EXPECT_LT(Play(video, 6), kSilent) << "paused";
    EXPECT_EQ(plAudioStreamStatus(movie->GetSoundStream()), plAUDIO_STOPPED);
    movie->m_paused = 0;
    EXPECT_GT(Play(video, 6), kHeard) << "resumed";

    mvVideoEngine::s_SetVolume(0);
    EXPECT_LT(Play(video, 4), kSilent) << "video volume 0";
    mvVideoEngine::s_SetVolume(50);
    const double half = Play(video, 4);
    mvVideoEngine::s_SetVolume(100);
    const double full = Play(video, 4);
    EXPECT_GT(half, kHeard / 2);
    EXPECT_LT(half, full * 0.75) << "the video volume scales the sound";

    video.DestroyMovie(movie);
    EXPECT_LT(Play(video, 4, 1), kSilent) << "the stream goes with the movie";
}

// A driver about to close: the engine is told there is no sound any more, and its movies drop their
// streams, so that closing the driver first and the movies after is safe.
TEST_F(mvMovieSoundTest, MoviesDropTheirSoundWhenTheEngineLosesItsDriver)
{
    mvVideoEngine video;
    video.Init(true, m_driver);
    mvMovie* movie = video.CreateTextureMovie("Data/Video/Tone.webm", nullptr, false);
    ASSERT_NE(movie->GetSoundStream(), nullptr);
    movie->m_paused = 0;
    EXPECT_GT(Play(video, 8, 5), kHeard);
    video.Init(false, nullptr);
    EXPECT_EQ(movie->GetSoundStream(), nullptr);
    EXPECT_FALSE(plMovieIsSoundOn(movie->GetHandle()));
    EXPECT_LT(Play(video, 4, 1), kSilent);
    plAudioCloseDigitalDriver(m_driver);
    m_driver = nullptr;
    g_now += 40;
    video.UpdateMovies(); // plays on silent
    EXPECT_EQ(movie->m_newFrame, 1);
}

} // namespace
