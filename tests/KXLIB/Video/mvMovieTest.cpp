// Movies in the video engine: pacing, looping and the end, duration and time, subtitles following the
// movie, refused and missing files, the fitting of a movie on the screen, the copy types.
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Video/mvSubtitle.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Movie/plMovie.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Movie/plMovieClip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Milliseconds on the fake clock; time stands still for the movies unless a test adds to it.
int64_t g_now = 0;
int64_t FakeNow()
{
    return g_now;
}

// Runs the movies with no engine or device, so only decoding and timing are at work. The clips are
// made once for the suite: at 25 frames a second, Three.webm lasts 120 ms and Hundred.webm 4000
// ms.
class mvMovieTest : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories("Data/Video");
        ASSERT_TRUE(plMakeClip("Data/Video/Three.webm", 16, 16, 25, 1, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
        ASSERT_TRUE(plMakeClip("Data/Video/Hundred.webm", 16, 16, 25, 1, std::vector<plClipColour>(100, {9, 9, 9})));
    }
    void SetUp() override
    {
        // Each test starts from the same time, whatever the one before added.
        g_now = 1000;
        mvMovie::s_SetClock(FakeNow);
    }
    void TearDown() override { mvMovie::s_SetClock(nullptr); }

    // One update a frame period later on the fake clock.
    static void Step(mvMovie& movie)
    {
        // The clock moves before the update, so the next frame is already due when the movie looks
        // at the time.
        g_now += 40;
        movie.Update();
    }
};

// Plays the three frames to the end in both modes. Reaching the last frame is what triggers the
// restart or the finish, within the same update that shows it, so no fourth step is needed to see
// either.
TEST_F(mvMovieTest, TheLastFrameRestartsALoopingMovieAndFinishesAnOther)
{
    for (bool loop : {true, false})
    {
        SCOPED_TRACE(loop ? "loop" : "once");
        mvVideoEngine video;
        // The name has backslashes and another extension on purpose: the file on disk is
        // Data/Video/Three.webm.
        mvMovie* movie = video.CreateTextureMovie("Data\\Video\\Three.bik", nullptr, false);
        ASSERT_EQ(movie->m_opened, 1) << "opened under its .webm name";
        EXPECT_EQ(movie->m_paused, 1);
        EXPECT_EQ(movie->m_loop, 0);
        movie->m_loop = loop;
        movie->m_paused = 0;
        for (uint32_t frame = 1; frame <= 3; ++frame)
        {
            Step(*movie);
            EXPECT_EQ(movie->m_newFrame, 1) << "frame " << frame;
            // With looping, the third update has already gone back when it returns, so the last
            // frame can't be read as 3 and the check is left out.
            if (!loop || frame < 3) // going back to frame 1 also forgets the last shown frame
                EXPECT_EQ(plMovieLastFrame(movie->GetHandle()), frame);
        }
        if (loop)
        {
            EXPECT_EQ(plMovieCurrentFrame(movie->GetHandle()), 1u);
            uint32_t frames = 0;
            for (int i = 0; i < 10; ++i)
            {
                Step(*movie);
                frames += movie->m_newFrame;
                EXPECT_EQ(movie->m_finished, 0);
            }
            // Ten steps over a three-frame clip pass the restart several times. One step in ten
            // may bring no new frame; a movie that stopped after its first round would give far
            // fewer.
            EXPECT_GE(frames, 9u) << "the movie keeps playing";
            EXPECT_FALSE(video.AreAllMoviesFinished());
        }
        else
        {
            EXPECT_EQ(movie->m_finished, 1);
            EXPECT_TRUE(video.AreAllMoviesFinished());
            // A rewind must clear the finished mark as well as the position, or
            // AreAllMoviesFinished would go on counting the movie as done.
            movie->Rewind();
            EXPECT_EQ(movie->m_finished, 0);
            EXPECT_EQ(plMovieCurrentFrame(movie->GetHandle()), 1u);
        }
    }
}

TEST_F(mvMovieTest, FramesComeOnlyWhenDueAndNotWhilePaused)
{
    mvVideoEngine video;
    mvMovie* movie = video.CreateTextureMovie("Data/Video/Three.webm", nullptr, true);
    ASSERT_EQ(movie->m_opened, 1);
    // Paused movies may be updated freely: no frame is decoded, so the last frame stays 0, which
    // means none yet.
    movie->Update();
    EXPECT_EQ(movie->m_newFrame, 0) << "created paused";
    EXPECT_EQ(plMovieLastFrame(movie->GetHandle()), 0u);
    movie->m_paused = 0;
    // The first frame is due at once after the pause ends, without any time passing.
    video.UpdateMovies();
    EXPECT_EQ(movie->m_newFrame, 1);
    video.UpdateMovies(); // same time: frame 2 not due yet
    EXPECT_EQ(movie->m_newFrame, 0);
    EXPECT_EQ(plMovieLastFrame(movie->GetHandle()), 1u);
    g_now += 40;
    video.UpdateMovies();
    EXPECT_EQ(plMovieLastFrame(movie->GetHandle()), 2u);
    // The time counts whole frames shown, including the current one: frame 2 of 40 ms each gives
    // 80.
    EXPECT_EQ(movie->GetTime(), 80u);
}

// A movie timing its frames from its start alone would find 50 of them overdue after this pause
// and rush through them. The pause must instead move the due time along.
TEST_F(mvMovieTest, AResumedMovieGoesOnFromWhereItWasPausedAtItsPace)
{
    mvVideoEngine video;
    mvMovie* movie = video.CreateTextureMovie("Data/Video/Hundred.webm", nullptr, false);
    ASSERT_EQ(movie->m_opened, 1);
    movie->m_paused = 0;
    for (int i = 0; i < 5; ++i)
        Step(*movie);
    const uint32_t before = plMovieLastFrame(movie->GetHandle());
    movie->m_paused = 1;
    // An update falls before the clock jumps and another after it, so the movie is seen paused at
    // both ends of the 2000 ms.
    video.UpdateMovies();
    g_now += 2000; // 50 frames' time, paused
    video.UpdateMovies();
    movie->m_paused = 0;
    // Several updates are made because a backlog might be worked off one frame at a time; any
    // overdue frame would raise the last frame above its value before the pause.
    for (int i = 0; i < 3; ++i)
        video.UpdateMovies(); // no time passes: nothing is overdue
    EXPECT_EQ(plMovieLastFrame(movie->GetHandle()), before) << "no frame fell due while paused";
    Step(*movie);
    EXPECT_EQ(plMovieLastFrame(movie->GetHandle()), before + 1) << "one frame a frame's time";
}

TEST_F(mvMovieTest, DurationAndTimeFollowTheRate)
{
    mvVideoEngine video;
    mvMovie* movie = video.CreateTextureMovie("Data/Video/Hundred.webm", nullptr, false);
    ASSERT_EQ(movie->m_opened, 1);
    // 100 frames at 25 a second are 4 s. The duration is known before anything is played, while
    // the time is still 0.
    EXPECT_EQ(movie->GetDuration(), 4000u);
    EXPECT_EQ(movie->GetTime(), 0u);
    movie->m_paused = 0;
    for (int i = 0; i < 25; ++i)
        Step(*movie);
    // 25 steps show 25 frames of 40 ms.
    EXPECT_EQ(movie->GetTime(), 1000u);
}

TEST_F(mvMovieTest, SubtitlesFollowThePlayingMovieOnly)
{
    // Each line is start, end and text, split by tabs, with times in ms. The spans match the
    // frames: the movie's time after frames 1, 2 and 3 is 40, 80 and 120, the last millisecond of
    // each span.
    std::ofstream("Data/Video/Three.subtitle", std::ios::binary) << "0\t40\tred\n41\t80\tRED\n81\t120\tblue\n";
    struct Seen
    {
        std::vector<std::string> texts;
        mvMovie* movie = nullptr;
    } seen;
    // Captures nothing, since it is passed as a callback with a separate user pointer; what it
    // sees goes into the Seen behind that pointer. A null text is stored as an empty string.
    auto callback = [](mvMovie* movie, const char* const* text, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->movie = movie;
        s->texts.push_back(*text ? *text : "");
    };
    mvVideoEngine video;
    mvMovie* movie = video.CreateTextureMovie("Data/Video/Three.webm", nullptr, false);
    ASSERT_TRUE(movie->SetSubtitles("Data/Video/Three.subtitle", callback, &seen));
    movie->m_paused = 0;
    Step(*movie); // frame 1: 40 ms
    Step(*movie); // frame 2: 80 ms
    Step(*movie); // frame 3: 120 ms
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"red", "blue"}))
        << "no call from red to RED: compared without case";
    EXPECT_EQ(seen.movie, movie);
    // Paused, the time stands and so do the subtitles, even when their text would change.
    movie->m_paused = 1;
    // Puts the subtitles back to time 0 behind the movie's back, so they show "red" while the
    // movie stands at 120 ms, where the text is "blue". If a paused update still drove the
    // subtitles, the steps below would call back with "blue". The list is cleared afterwards to
    // drop a call made by this line itself.
    movie->GetSubtitles()->Update(0.0f);
    seen.texts.clear();
    Step(*movie);
    Step(*movie);
    EXPECT_TRUE(seen.texts.empty());
    EXPECT_EQ(std::string(movie->GetSubtitles()->GetCurrentText().GetBuffer()), "red");
}

TEST_F(mvMovieTest, AMovieThatDoesNotOpenStaysInTheListFinishedAndDoesNothing)
{
    struct Case
    {
        const char* name;
        const char* report;
    };
    // Each report quotes the name as the caller gave it, so the missing movie is named with .bik.
    // Names that climb out with "..", start at the root or lie in another folder are refused with
    // a different message from a file that is just not there.
    const Case cases[] = {
        {"Data/Video/Missing.bik", "Can't open movie Data/Video/Missing.bik"},
        {"Data/Video/../Three.webm", "Movie file refused, not a name below Data/Video: Data/Video/../Three.webm"},
        {"/tmp/Data/Video/Three.webm", "Movie file refused, not a name below Data/Video: /tmp/Data/Video/Three.webm"},
        {"Data/Other/Three.webm", "Movie file refused, not a name below Data/Video: Data/Other/Three.webm"},
    };
    mvVideoEngine video;
    // With no movie to wait for, the answer is true; callers that wait on it don't hang.
    EXPECT_TRUE(video.AreAllMoviesFinished()) << "an empty list";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture capture({kxERR_FAILED});
        mvMovie* movie = video.CreateTextureMovie(c.name, nullptr, false);
        EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{c.report});
        EXPECT_EQ(movie->m_opened, 0);
        EXPECT_EQ(movie->GetHandle(), nullptr);
        // Creation hands back an object even on failure and appends it to the list, so callers
        // need no null check but must look at m_opened.
        EXPECT_EQ(video.GetMovie(video.GetMovieCount() - 1), movie);
        // Unpaused, stepped and rendered without a handle: each call has to notice that nothing is
        // open.
        movie->m_paused = 0;
        Step(*movie);
        movie->Render();
        EXPECT_EQ(movie->m_newFrame, 0);
        // Nothing to show: finished from the start, also after a rewind, so that no caller waits on it.
        EXPECT_EQ(movie->m_finished, 1);
        // Differs from an opened movie, where a rewind clears m_finished; here clearing it would
        // leave a movie that can never finish.
        movie->Rewind();
        EXPECT_EQ(movie->m_finished, 1);
        EXPECT_TRUE(video.AreAllMoviesFinished());
        EXPECT_EQ(movie->GetDuration(), 0u);
    }
    EXPECT_EQ(video.GetMovieCount(), 4u);
    video.DestroyMovie(video.GetMovie(1));
    EXPECT_EQ(video.GetMovieCount(), 3u);
    // A null movie removes nothing and leaves the list as it was.
    video.DestroyMovie(nullptr);
    EXPECT_EQ(video.GetMovieCount(), 3u);
    video.DestroyAllMovies();
    EXPECT_EQ(video.GetMovieCount(), 0u);
}

// Both kinds of screen movie have to keep time with no texture to copy into, so a game waiting for
// their end goes on even when nothing can be drawn.
TEST_F(mvMovieTest, ScreenMoviesKeepTheirCornersAndPlayWithoutADevice)
{
    mvVideoEngine video;
    const float topLeft[2] = {10, 20}, bottomRight[2] = {25, 35};
    mvMovieScreen* screen = video.CreateScreenMovie("Data/Video/Three.webm", topLeft, bottomRight, 0.5f, false, false);
    mvMovieFullScreen* full = video.CreateFullScreenMovie("Data/Video/Three.webm", 0.99f, true);
    EXPECT_EQ(video.GetMovieCount(), 2u);
    ASSERT_EQ(screen->m_opened, 1);
    ASSERT_EQ(full->m_opened, 1);
    EXPECT_EQ(screen->m_left, 10.0f);
    EXPECT_EQ(screen->m_bottom, 35.0f);
    EXPECT_EQ(screen->m_z, 0.5f);
    EXPECT_EQ(full->m_z, 0.99f);
    EXPECT_FALSE(screen->GetTexture()) << "no engine, no texture";
    screen->m_paused = full->m_paused = 0;
    // Three periods for three frames: both movies reach their last frame in the final round, with
    // the render calls doing no harm in between.
    for (int i = 0; i < 3; ++i)
    {
        g_now += 40;
        video.UpdateMovies();
        video.RenderMovies();
    }
    EXPECT_TRUE(video.AreAllMoviesFinished());
}

TEST(mvFitMovieTest, CornersOnTheScreen)
{
    struct Case
    {
        uint32_t W, H, w, h;
        bool fit;
        mvMovieCorners corners;
    };
    // Right and bottom are the last pixels covered. First case: the height limits the scale to 800
    // / 480, the width becomes 1066, so left is (1280 - 1066) / 2 = 107 and right 107 + 1066 - 1 =
    // 1172. Second case: the width limits it to 0.8, the height becomes 435, so the top is 166 and
    // the bottom 600. Without fit the size stays as it is, and left can be negative: (640 - 800) /
    // 2 = -80.
    const Case cases[] = {
        {1280, 800, 640, 480, true, {107, 0, 1172, 799}},  // 4:3 on 16:10: full height, centred across
        {1024, 768, 1280, 544, true, {0, 166, 1023, 600}}, // wider than the screen: full width
        {800, 600, 400, 300, true, {0, 0, 799, 599}},
        {640, 480, 320, 240, false, {160, 120, 479, 359}},
        {640, 480, 800, 600, false, {-80, -60, 719, 539}}, // larger without fit: centred over the screen
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " on " << c.W << "x" << c.H << " fit " << c.fit);
        const mvMovieCorners got = mvFitMovie(c.W, c.H, c.w, c.h, c.fit);
        EXPECT_EQ(got.left, c.corners.left);
        EXPECT_EQ(got.top, c.corners.top);
        EXPECT_EQ(got.right, c.corners.right);
        EXPECT_EQ(got.bottom, c.corners.bottom);
    }
}

TEST(mvMovieTextureTest, CopyTypeOfEachSurfaceFormat)
{
    // The expected values are written as numbers, so changing a constant shows up here. Formats
    // that differ only in whether the top bits are alpha share a type, and the 24-bit one gives 0.
    const std::pair<uint32_t, int32_t> cases[] = {
        {pl3DFMT_A8R8G8B8, 5}, {pl3DFMT_X8R8G8B8, 5}, {pl3DFMT_R5G6B5, 10}, {pl3DFMT_X1R5G5B5, 11},
        {pl3DFMT_A1R5G5B5, 11}, {pl3DFMT_A4R4G4B4, 7}, {pl3DFMT_R8G8B8, 0},
    };
    for (const auto& [format, type] : cases)
        EXPECT_EQ(mvMovieTexture::s_CopyTypeForFormat(format), type) << format;
}

} // namespace

namespace
{
TEST(mvMovieScreenTest, TextureFormatOfEachBackBuffer)
{
    struct Case
    {
        uint32_t backBuffer;
        bool alpha;
        int32_t format;
    };
    // The alpha flag matters for X8R8G8B8, which gives 10 with it and 11 without. A8R8G8B8 gives
    // 10 even when no alpha is asked for.
    const Case cases[] = {{pl3DFMT_X8R8G8B8, true, 10}, {pl3DFMT_X8R8G8B8, false, 11}, {pl3DFMT_R5G6B5, false, 4},
                          {pl3DFMT_X1R5G5B5, false, 7}, {pl3DFMT_A4R4G4B4, true, 7},   {pl3DFMT_A1R5G5B5, false, 5},
                          {pl3DFMT_A8R8G8B8, false, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(mvMovieScreen::s_TextureFormatFor(c.backBuffer, c.alpha), c.format) << c.backBuffer << " " << c.alpha;
}
} // namespace
