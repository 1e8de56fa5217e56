// The movie decoder on clips made by the ffmpeg program: sizes, counts and rates, frame colours in
// every copy type, clipping to the buffer, pacing on a fake clock, going back to frame 1, refusals.
#include "PLATFORM/Movie/plMovie.h"
#include "PLATFORM/Movie/plMovieWriter.h"
#include "tests/PLATFORM/Movie/plMovieClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

// Frame i + 1 of colours.webm shows entry i. The order matters to other tests too: the copy tests
// rely on frame 1 being red, and the writer test uses the first four entries.
const std::vector<plClipColour> kColours = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},    {255, 255, 255},
                                            {0, 0, 0},   {255, 255, 0}, {40, 120, 200}, {200, 60, 20}};

// One movie file held in memory, with a count of how often the decoder closed it. The decoder gets
// pointers to this object and its bytes, so while the movie is open the object must stay where it
// is and the bytes must not be resized.
struct OpenFile
{
    std::vector<uint8_t> bytes;
    plMovieMemory memory;
    int closes = 0;
};

// Opens the movie through callbacks that wrap the memory reader of plMovieMemoryIO, so that the
// test can count the closes. Returns null and fills why when the decoder refuses the bytes.
plMovie* OpenBytes(OpenFile& file, uint32_t flags = 0, std::string* why = nullptr)
{
    // Built afresh for each open, so one OpenFile can be opened twice in a row, as the refusal
    // test does with its two flag values.
    file.memory = plMovieMemory{file.bytes.data(), file.bytes.size(), 0};
    plMovieIO io = plMovieMemoryIO(&file.memory);
    // The callbacks now receive the OpenFile in place of the memory record. Read and seek
    // therefore have to pick out f->memory and pass that on, because the wrapped callbacks expect
    // a plMovieMemory.
    io.user = &file;
    io.read = [](void* u, uint8_t* b, int n)
    {
        auto* f = static_cast<OpenFile*>(u);
        return plMovieMemoryIO(&f->memory).read(&f->memory, b, n);
    };
    io.seek = [](void* u, int64_t o, int w)
    {
        auto* f = static_cast<OpenFile*>(u);
        return plMovieMemoryIO(&f->memory).seek(&f->memory, o, w);
    };
    io.close = [](void* u) { ++static_cast<OpenFile*>(u)->closes; };
    return plMovieOpen(io, flags, why);
}

// The centre pixel of the current picture as (r, g, b).
plClipColour CentreColour(plMovie* movie)
{
    // Goes through the public copy call, so it needs a frame decoded before it. The alpha check
    // below also limits it to movies that come out opaque.
    const int w = plMovieWidth(movie), h = plMovieHeight(movie);
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    EXPECT_TRUE(plMovieCopyToBuffer(movie, bgra.data(), w * 4, w, h, 0, 0, PLMOVIE_COPY_ARGB8888));
    // ARGB8888 lies in memory as blue, green, red, alpha. For 32 x 24 the centre is row 12, column
    // 16, so the pixel starts at byte (12 * 32 + 16) * 4 = 1600, and p[2] is its red.
    const uint8_t* p = &bgra[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
    EXPECT_EQ(p[3], 255);
    return {p[2], p[1], p[0]};
}

// The colours went from RGB to YUV and through a lossy codec, so they come back a little off. 12
// steps absorb that and still tell the test colours apart.
void ExpectNear(plClipColour got, plClipColour want)
{
    EXPECT_NEAR(got.r, want.r, 12);
    EXPECT_NEAR(got.g, want.g, 12);
    EXPECT_NEAR(got.b, want.b, 12);
}

class plMovieTest : public testing::Test
{
  protected:
    // Encodes the shared clips once for the whole suite, into the working directory, where Load
    // finds them by their bare names. The tests only read them.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(plMakeClip("colours.webm", 32, 24, 25, 1, kColours));
        // One colour for all the frames, because this clip serves the pacing test, where only the
        // times count.
        std::vector<plClipColour> hundred(100, plClipColour{10, 200, 10});
        ASSERT_TRUE(plMakeClip("hundred.webm", 16, 16, 25, 1, hundred));
        ASSERT_TRUE(plMakeClip("ntsc.webm", 16, 16, 30000, 1001, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    }

    // A missing file gives empty bytes, which the decoder refuses, so the test then stops at its
    // null check. Returning by value does no harm, as pointers into the object are taken only in
    // OpenBytes.
    OpenFile Load(const char* name)
    {
        OpenFile f;
        f.bytes = plReadFile(name);
        return f;
    }
};

TEST_F(plMovieTest, SizesCountsAndRatesOfTheStream)
{
    struct Case
    {
        const char* name;
        int32_t w, h;
        uint32_t count, rate, divisor;
    };
    const Case cases[] = {{"colours.webm", 32, 24, 8, 25, 1}, {"ntsc.webm", 16, 16, 3, 30000, 1001}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpenFile f = Load(c.name);
        plMovie* m = OpenBytes(f);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(plMovieWidth(m), c.w);
        EXPECT_EQ(plMovieHeight(m), c.h);
        EXPECT_EQ(plMovieFrameCount(m), c.count);
        EXPECT_EQ(plMovieFrameRate(m), c.rate);
        EXPECT_EQ(plMovieFrameRateDivisor(m), c.divisor);
        // Right after the open the movie stands on frame 1 with nothing decoded yet, which the
        // last frame number 0 tells.
        EXPECT_EQ(plMovieCurrentFrame(m), 1u);
        EXPECT_EQ(plMovieLastFrame(m), 0u);
        EXPECT_FALSE(plMovieHasAudio(m));
        EXPECT_FALSE(plMovieHasAlpha(m));
        plMovieClose(m);
        EXPECT_EQ(f.closes, 1);
    }
}

TEST_F(plMovieTest, FramesComeInOrderAndTheMovieGoesBackToFrameOne)
{
    // Reading from the file as it goes and loading it beforehand must look the same to the caller,
    // so every step runs with both flag values.
    for (uint32_t flags : {0u, PLMOVIE_PRELOAD})
    {
        SCOPED_TRACE(flags);
        OpenFile f = Load("colours.webm");
        plMovie* m = OpenBytes(f, flags);
        ASSERT_NE(m, nullptr);
        // Nothing to copy before the first frame.
        uint8_t pixel[4] = {};
        EXPECT_FALSE(plMovieCopyToBuffer(m, pixel, 4, 1, 1, 0, 0, PLMOVIE_COPY_ARGB8888));
        // The second round shows that stepping past frame 8 really restarts the decoding: frame 1
        // must be red again, not just numbered 1.
        for (int round = 0; round < 2; ++round)
        {
            for (uint32_t i = 0; i < kColours.size(); ++i)
            {
                SCOPED_TRACE(testing::Message() << "round " << round << " frame " << i + 1);
                EXPECT_EQ(plMovieCurrentFrame(m), i + 1);
                ASSERT_TRUE(plMovieDoFrame(m));
                // The engine may ask for the same frame twice. If the second call took another
                // packet from the stream, the colour checked below would already be that of the
                // next frame.
                ASSERT_TRUE(plMovieDoFrame(m)) << "a second decode of the same frame changes nothing";
                EXPECT_EQ(plMovieLastFrame(m), i + 1);
                ExpectNear(CentreColour(m), kColours[i]);
                plMovieNextFrame(m); // after the last frame: frame 1
            }
            EXPECT_EQ(plMovieCurrentFrame(m), 1u);
        }
        // Frames stepped over without a decode are skipped; going back from the middle gives frame 1.
        plMovieNextFrame(m);
        // Two steps from frame 1 lead to frame 3, and the next decode must give its blue. A
        // decoder that only took the next packet would show the green of frame 2.
        plMovieNextFrame(m);
        ASSERT_TRUE(plMovieDoFrame(m));
        ExpectNear(CentreColour(m), kColours[2]);
        EXPECT_TRUE(plMovieGoto(m, 1));
        // The refused jump must leave the movie where the jump before it put it: the decode that
        // follows still gives frame 1.
        EXPECT_FALSE(plMovieGoto(m, 4)) << "only frame 1 is a target";
        ASSERT_TRUE(plMovieDoFrame(m));
        EXPECT_EQ(plMovieLastFrame(m), 1u);
        ExpectNear(CentreColour(m), kColours[0]);
        plMovieClose(m);
    }
}

TEST_F(plMovieTest, CopyTypesGiveTheSurfaceLayouts)
{
    OpenFile f = Load("colours.webm");
    plMovie* m = OpenBytes(f);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(plMovieDoFrame(m)); // red
    // One copy type asked for and the type the decoder reports it used. GREY8, 3 and -1 all come
    // back as type 0, in grey.
    struct Case
    {
        int32_t type, used;
        uint32_t want, mask; // the centre pixel's value, compared on the bits of mask
    };
    // The masks leave out the low bits that lossy coding may change. RGB565 skips the lowest red
    // bit (0x0800), ARGB1555 does the same with 0x0400, and ARGB4444 ignores blue. For grey, 0x40
    // under 0xC0 accepts 64 to 127; pure red has a luma of about 0.299 * 255 = 76.
    const Case cases[] = {{PLMOVIE_COPY_ARGB8888, 5, 0xFFF00000u, 0xFFF0F0F0u},
                          {PLMOVIE_COPY_RGB565, 10, 0xF800u, 0xF000u | 0x07E0u | 0x1Fu},
                          {PLMOVIE_COPY_ARGB1555, 11, 0xFC00u, 0xF000u | 0x03E0u | 0x1Fu | 0x0800u},
                          {PLMOVIE_COPY_ARGB4444, 7, 0xFF00u, 0xFFF0u},
                          {PLMOVIE_COPY_GREY8, 0, 0x40u, 0xC0u},
                          {3, 0, 0x40u, 0xC0u},
                          {-1, 0, 0x40u, 0xC0u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const int bpp = plMovieBytesPerPixel(c.used);
        // Four bytes a pixel is enough for every type tried here; the narrower ones fill only the
        // front, as their pitch is 32 * bpp.
        std::vector<uint8_t> buffer(32 * 24 * 4, 0);
        // A value that no case expects, so an output the copy left unwritten shows up.
        int32_t used = -99;
        ASSERT_TRUE(plMovieCopyToBuffer(m, buffer.data(), 32 * bpp, 32, 24, 0, 0, c.type, &used));
        EXPECT_EQ(used, c.used);
        uint32_t v = 0;
        // Copies only the pixel's own bytes into a zeroed integer, so the low bytes hold the value
        // on a little-endian machine and the rest stay 0.
        std::memcpy(&v, &buffer[(12 * 32 + 16) * bpp], bpp);
        EXPECT_EQ(v & c.mask, c.want & c.mask) << std::hex << v;
    }
    plMovieClose(m);
}

TEST_F(plMovieTest, CopyWritesOnlyInsideTheBuffer)
{
    OpenFile f = Load("colours.webm");
    plMovie* m = OpenBytes(f);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(plMovieDoFrame(m));
    // A target buffer, its pitch in bytes and the movie's offset in it. An offset at or past the
    // right or bottom edge copies nothing, and a negative one is refused whole instead of being
    // clipped.
    struct Case
    {
        int32_t w, h, pitch, x, y;
        bool copies;
    };
    // The 32 x 24 movie into buffers smaller than it, at offsets, with a short pitch.
    const Case cases[] = {{16, 8, 64, 0, 0, true},   {16, 8, 64, 10, 5, true}, {64, 64, 40, 0, 0, true},
                          {16, 8, 64, 16, 0, false}, {16, 8, 64, 0, 8, false}, {16, 8, 64, -1, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " pitch " << c.pitch << " at " << c.x << "," << c.y);
        const size_t size = static_cast<size_t>(c.pitch) * c.h;
        // The 64 bytes after the last row are a guard: with the 0xAB fill, a write past the end is
        // seen as well as one beside the picture.
        std::vector<uint8_t> buffer(size + 64, 0xAB);
        EXPECT_EQ(plMovieCopyToBuffer(m, buffer.data(), c.pitch, c.w, c.h, c.x, c.y, PLMOVIE_COPY_ARGB8888),
                  c.copies);
        // The width is cut by the movie, the buffer and the pitch, whichever is smallest. At x =
        // 10 in the 16 wide buffer with pitch 64: min(32, 6, 16 - 10) = 6 columns. With pitch 40
        // at x = 0: min(32, 64, 10) = 10.
        const int32_t columns = std::min({32, c.w - c.x, c.pitch / 4 - c.x});
        const int32_t rows = std::min(24, c.h - c.y);
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            // Turns the byte index back into a pixel position. This, and taking i % 4 == 2 as the
            // red byte below, works because each pitch in the table is a multiple of 4.
            const int32_t row = static_cast<int32_t>(i / c.pitch),
                          column = static_cast<int32_t>(i % c.pitch) / 4;
            const bool inside = c.copies && i < size && row >= c.y && row < c.y + rows && column >= c.x &&
                                column < c.x + columns;
            if (!inside)
            {
                ASSERT_EQ(buffer[i], 0xAB) << "byte " << i;
            }
            else if (i % 4 == 2)
            {
                // Frame 1 is red, so its red byte is close to 255. The fill 0xAB is 171, so a
                // pixel that should have been copied and was not fails here too.
                ASSERT_GT(buffer[i], 200) << "red of byte " << i;
            }
        }
    }
    plMovieClose(m);
}

TEST_F(plMovieTest, FramesAreDueAtTheMovieRateOnTheCallersClock)
{
    OpenFile f = Load("hundred.webm");
    plMovie* m = OpenBytes(f);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(plMovieFrameCount(m), 100u);
    // The engine's loop, driven every millisecond from 5000 ms: 100 frames at 25 a second last 4000 ms,
    // frame n comes at 40 (n - 1) ms; then the movie goes on at frame 1 without a gap.
    std::vector<int64_t> shown;
    // The last of 200 frames is due at 199 * 40 = 7960 ms and the next one only at 8000, just past
    // the loop, so the count of 200 is exact.
    for (int64_t now = 5000; now < 5000 + 8000; ++now)
    {
        // The first question sets the start of the clock: frame 1 is due at once, at 5000 ms here
        // and at 0 ms in the second half of the test.
        if (!plMovieIsFrameDue(m, now)) continue;
        ASSERT_TRUE(plMovieDoFrame(m));
        shown.push_back(now - 5000);
        // Going back by plMovieGoto must not restart the pacing. Entry 100, which is frame 1
        // again, has to come at 4000 ms, 40 ms after the last frame at 3960.
        if (plMovieCurrentFrame(m) == plMovieFrameCount(m))
            ASSERT_TRUE(plMovieGoto(m, 1));
        else
            plMovieNextFrame(m);
    }
    ASSERT_EQ(shown.size(), 200u);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], static_cast<int64_t>(i) * 40) << "frame " << i;
    plMovieClose(m);

    // 30000 / 1001 frames a second: frame 3 is due after 2 x 33.37 ms, at 67 ms and not at 66.
    OpenFile n = Load("ntsc.webm");
    m = OpenBytes(n);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(plMovieIsFrameDue(m, 0));
    // Frame 2 is decoded without asking whether it is due. Frame 3 still has its own time, 2 *
    // 1001 / 30000 s = 66.73 ms after the start, so the due time follows from the frame number and
    // rounding does not add up.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(plMovieDoFrame(m));
        plMovieNextFrame(m);
    }
    EXPECT_EQ(plMovieCurrentFrame(m), 3u);
    EXPECT_FALSE(plMovieIsFrameDue(m, 66));
    EXPECT_TRUE(plMovieIsFrameDue(m, 67));
    plMovieClose(m);
}

TEST_F(plMovieTest, FilesThatAreNotPlayableMoviesAreRefused)
{
    ASSERT_TRUE(plMakeClip("wide.webm", 4100, 16, 25, 1, {{1, 2, 3}}));
    ASSERT_TRUE(plMakeClip("rate.ivf", 16, 16, 25, 1, {{1, 2, 3}, {3, 2, 1}}));
    ASSERT_EQ(
        std::system("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=0.2 -c:a libvorbis tone.webm"), 0);
    std::vector<uint8_t> rate0 = plReadFile("rate.ivf");
    ASSERT_GT(rate0.size(), 32u);
    std::memset(&rate0[16], 0, 4); // the rate of the IVF header
    std::vector<uint8_t> colours = plReadFile("colours.webm");
    // Each case fails for a reason of its own: no data, no known format, a width above the limit,
    // a rate that gives no frame time, no video stream, or a file cut within its first 200 bytes.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"empty", {}},
                          {"garbage", std::vector<uint8_t>(4000, 0x5A)},
                          {"wider than 4096", plReadFile("wide.webm")},
                          {"rate 0", rate0},
                          {"sound only", plReadFile("tone.webm")},
                          {"header only", std::vector<uint8_t>(colours.begin(), colours.begin() + 200)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenFile f;
        f.bytes = c.bytes;
        std::string why;
        for (uint32_t flags : {0u, PLMOVIE_PRELOAD})
        {
            EXPECT_EQ(OpenBytes(f, flags, &why), nullptr);
            EXPECT_FALSE(why.empty());
        }
        // One close for each of the two failed opens. The decoder owns the file from the moment
        // plMovieOpen is called, so a caller must not close it again after a refusal.
        EXPECT_EQ(f.closes, 2) << "the file is closed when the open fails";
    }
    // The same IVF with its rate plays.
    OpenFile good;
    // The control for the rate 0 case: these bytes differ only in the four that were zeroed, so
    // the refusal came from the rate alone.
    good.bytes = plReadFile("rate.ivf");
    plMovie* m = OpenBytes(good);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(plMovieFrameRate(m), 25u);
    plMovieClose(m);
}

TEST_F(plMovieTest, AStreamEndingBeforeItsCountEndsAtItsLastFrame)
{
    // An AVI announces its 10 frames in its header; cut at two thirds, only the first few remain.
    ASSERT_EQ(
        std::system("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=16x16:r=25:d=0.4 -c:v mjpeg "
                    "ten.avi"),
        0);
    OpenFile f = Load("ten.avi");
    // Cuts off the end of the file, so the header still promises 10 frames. Motion JPEG frames do
    // not depend on each other, so those that remain whole can be decoded.
    f.bytes.resize(f.bytes.size() * 2 / 3);
    plMovie* m = OpenBytes(f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(plMovieFrameCount(m), 10u);
    // The engine's loop reaches the last frame there is, and goes back to frame 1 after it.
    int steps = 0;
    // The count is read anew on each pass because it can drop while the loop runs, once the
    // decoder meets the end of the data. The limit of 20 steps keeps a movie that never gets there
    // from hanging the test.
    while (plMovieCurrentFrame(m) != plMovieFrameCount(m) && steps < 20)
    {
        plMovieDoFrame(m);
        // Asked again after the decode, which may just have lowered the count. Without this the
        // step would go from the last frame back to frame 1, and the loop would miss the end.
        if (plMovieCurrentFrame(m) != plMovieFrameCount(m)) plMovieNextFrame(m);
        ++steps;
    }
    ASSERT_EQ(plMovieCurrentFrame(m), plMovieFrameCount(m));
    EXPECT_LT(plMovieFrameCount(m), 10u);
    EXPECT_GT(plMovieFrameCount(m), 1u);
    EXPECT_EQ(plMovieLastFrame(m), plMovieFrameCount(m));
    ASSERT_TRUE(plMovieGoto(m, 1));
    // Having met the end must not stick: after the jump, frame 1 decodes again.
    EXPECT_TRUE(plMovieDoFrame(m));
    EXPECT_EQ(plMovieLastFrame(m), 1u);
    plMovieClose(m);
}

TEST_F(plMovieTest, AlphaIsKeptOnlyWhenAsked)
{
    ASSERT_EQ(
        std::system("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red@0.5:s=16x16:r=25:d=0.12,"
                    "format=yuva420p -threads 1 -c:v libvpx -auto-alt-ref 0 -pix_fmt yuva420p alpha.webm"),
        0);
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool alpha;
        int wantAlpha;
    };
    // An opacity of 0.5 is about 128 of 255. Without the flag the same clip comes out opaque, and
    // the flag on a clip without alpha neither fails nor reports any.
    const Case cases[] = {{"alpha.webm", PLMOVIE_ALPHA, true, 128},
                          {"alpha.webm", 0, false, 255},
                          {"colours.webm", PLMOVIE_ALPHA, false, 255}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.flags);
        OpenFile f = Load(c.name);
        plMovie* m = OpenBytes(f, c.flags);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(plMovieHasAlpha(m), c.alpha);
        ASSERT_TRUE(plMovieDoFrame(m));
        std::vector<uint8_t> bgra(static_cast<size_t>(plMovieWidth(m)) * plMovieHeight(m) * 4);
        ASSERT_TRUE(plMovieCopyToBuffer(m, bgra.data(), plMovieWidth(m) * 4, plMovieWidth(m),
                                        plMovieHeight(m), 0, 0, PLMOVIE_COPY_ARGB8888));
        // The alpha byte of the first pixel stands for the whole picture, since the clip is one
        // flat colour.
        EXPECT_NEAR(bgra[3], c.wantAlpha, 3);
        plMovieClose(m);
    }
}

TEST(plMovieNames, NamesTriedForAMovie)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> tried;
    };
    // The name as given comes first. Then .webm takes the place of an extension, or is added when
    // there is none; a name that already ends in .webm is tried once. The dot in the directory
    // Vid.eo does not count as an extension.
    const Case cases[] = {{"Data\\Video\\Menu.bik", {"Data\\Video\\Menu.bik", "Data\\Video\\Menu.webm"}},
                          {"Data/Video/Intro", {"Data/Video/Intro", "Data/Video/Intro.webm"}},
                          {"Data/Video/Credits.webm", {"Data/Video/Credits.webm"}},
                          {"Data/Vid.eo/Clip", {"Data/Vid.eo/Clip", "Data/Vid.eo/Clip.webm"}}};
    for (const Case& c : cases)
        EXPECT_EQ(plMovieCandidateNames(c.name), c.tried) << c.name;
}


// Sound of a movie: decoded on the way to the frames only while sound is on, as 16-bit stereo at the
// stream's rate, the whole tone once the last frame is decoded, and again after going back to frame 1.
TEST(plMovieSound, TheToneComesAsStereoAtTheStreamRateWhileSoundIsOn)
{
    struct Case
    {
        int sampleRate, channels;
    };
    // One channel and two, at different rates: both must come out as stereo, and neither rate may
    // be converted.
    for (const Case& c : {Case{44100, 1}, Case{48000, 2}})
    {
        SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz, " + std::to_string(c.channels) + " channels");
        const std::string name = "tone" + std::to_string(c.sampleRate) + ".webm";
        ASSERT_TRUE(plMakeToneClip(name, 32, 32, 1.0, 441, c.sampleRate, c.channels));
        OpenFile file;
        file.bytes = plReadFile(name);
        plMovie* movie = OpenBytes(file);
        ASSERT_NE(movie, nullptr);
        EXPECT_TRUE(plMovieHasAudio(movie));
        EXPECT_EQ(plMovieSoundRate(movie), 0u) << "sound is off at open";
        ASSERT_TRUE(plMovieDoFrame(movie));
        EXPECT_EQ(plMovieSoundFramesReady(movie), 0u) << "nothing is decoded while sound is off";

        plMovieSetSoundOnOff(movie, true);
        EXPECT_EQ(plMovieSoundRate(movie), static_cast<uint32_t>(c.sampleRate));
        std::vector<int16_t> sound;
        // Empties the sound kept so far. Counts are in stereo frames of two samples: with 1764
        // ready the chunk has 3536 samples, the call offers room for 1768 frames, and 2 * got
        // samples are kept. The spare room shows that no more than the announced number comes.
        auto take = [&]
        {
            std::vector<int16_t> chunk(2 * size_t{plMovieSoundFramesReady(movie)} + 8);
            const uint32_t got = plMovieReadSound(movie, chunk.data(), static_cast<uint32_t>(chunk.size() / 2));
            sound.insert(sound.end(), chunk.begin(), chunk.begin() + 2 * got);
            EXPECT_EQ(plMovieSoundFramesReady(movie), 0u);
        };
        // Starts at 2 because frame 1 was decoded above with the sound still off.
        for (uint32_t frame = 2; frame <= plMovieFrameCount(movie); ++frame)
        {
            plMovieNextFrame(movie);
            ASSERT_TRUE(plMovieDoFrame(movie));
            take();
        }
        // All the sound but what came with the first frame, before sound was on (Vorbis' first
        // packets are short): most of the second of the tone.
        const size_t frames = sound.size() / 2;
        // At 44100 Hz the second of tone must give more than 35280 and at most 46305 frames. The
        // lower bound allows for the lost start, the upper one for padding by the codec.
        EXPECT_GT(frames, size_t(c.sampleRate) * 8 / 10);
        EXPECT_LE(frames, size_t(c.sampleRate) * 105 / 100);
        double energy = 0;
        int sameSides = 0;
        for (size_t i = 0; i < frames; ++i)
        {
            // Sums the squares of the left side; the root of their mean is the loudness, which
            // silence would leave near 0.
            energy += double(sound[2 * i]) * sound[2 * i];
            sameSides += std::abs(sound[2 * i] - sound[2 * i + 1]) <= 2;
        }
        EXPECT_GT(std::sqrt(energy / frames), 1000.0) << "the tone is heard";
        EXPECT_GT(sameSides, int(frames * 9 / 10)) << "one tone on both sides";

        // Back to frame 1: the sound starts again.
        plMovieNextFrame(movie);
        EXPECT_EQ(plMovieCurrentFrame(movie), 1u);
        // The sound is left unread here, so it piles up: 10 frames at 25 a second are 0.4 s, of
        // which a quarter of a second must be ready.
        for (int i = 0; i < 10; ++i)
        {
            ASSERT_TRUE(plMovieDoFrame(movie));
            plMovieNextFrame(movie);
        }
        EXPECT_GT(plMovieSoundFramesReady(movie), uint32_t(c.sampleRate) / 4);
        plMovieSetSoundOnOff(movie, false);
        EXPECT_EQ(plMovieSoundFramesReady(movie), 0u) << "turning sound off drops what was kept";
        // With the sound off nothing is written, so even a null buffer is accepted.
        EXPECT_EQ(plMovieReadSound(movie, nullptr, 10), 0u);
        plMovieClose(movie);
    }
}

// The encoder: what it writes decodes to the frames and the sound it was given, and the same input
// gives the same bytes; sizes the stored layout cannot hold are refused.
TEST(plMovieWriter, WritesWhatDecodesBackAndTheSameBytesEachTime)
{
    // Writes 0.8 s of movie: 20 frames in four colours of five frames each, with a tone. The frame
    // rate is left at its default, which the check for 25 further down depends on.
    auto write = [](const std::string& path)
    {
        plMovieWriterParams params;
        params.width = 64;
        params.height = 48;
        params.soundRate = 22050;
        plMovieWriter* writer = plMovieWriterOpen(path, params);
        if (!writer) return false;
        std::vector<uint8_t> rgb(64 * 48 * 3);
        // The sound of one picture: 22050 / 25 = 882 samples.
        std::vector<int16_t> tone(22050 / 25);
        for (int frame = 0; frame < 20; ++frame)
        {
            const plClipColour c = kColours[frame / 5];
            for (size_t i = 0; i < rgb.size(); i += 3)
                rgb[i] = c.r, rgb[i + 1] = c.g, rgb[i + 2] = c.b;
            // The sample number runs on over the frames, frame * 882 + i, so the tone has no jumps
            // where the blocks meet.
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = static_cast<int16_t>(8000 * std::sin(0.1 * double(frame * tone.size() + i)));
            if (!plMovieWriterAddFrame(writer, rgb.data(), 64 * 3) ||
                !plMovieWriterAddSound(writer, tone.data(), static_cast<uint32_t>(tone.size())))
            {
                // The writer must be closed on the failing path too, as the caller owns it. On the
                // good path the result of the close decides, since the file is finished only
                // there.
                plMovieWriterClose(writer);
                return false;
            }
        }
        return plMovieWriterClose(writer);
    };
    ASSERT_TRUE(write("written1.webm"));
    ASSERT_TRUE(write("written2.webm"));
    EXPECT_EQ(plReadFile("written1.webm"), plReadFile("written2.webm"));

    OpenFile file;
    file.bytes = plReadFile("written1.webm");
    plMovie* movie = OpenBytes(file);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(plMovieWidth(movie), 64);
    EXPECT_EQ(plMovieHeight(movie), 48);
    EXPECT_EQ(plMovieFrameCount(movie), 20u) << "one packet a frame: no hidden frames";
    // Compares the quotient, so any pair that means 25 a second will do.
    EXPECT_EQ(plMovieFrameRate(movie) / plMovieFrameRateDivisor(movie), 25u);
    EXPECT_TRUE(plMovieHasAudio(movie));
    plMovieSetSoundOnOff(movie, true);
    for (int frame = 0; frame < 20; ++frame)
    {
        ASSERT_TRUE(plMovieDoFrame(movie));
        // Looks only at the fifth frame of each colour, which gives the lossy codec four frames to
        // settle after the change.
        if (frame % 5 == 4)
        {
            SCOPED_TRACE("frame " + std::to_string(frame + 1));
            ExpectNear(CentreColour(movie), kColours[frame / 5]);
        }
        plMovieNextFrame(movie);
    }
    // The sound was never read in the loop, so all of it is still kept. 20 * 882 = 17640 frames
    // went in; more than 13230 must be there.
    EXPECT_GT(plMovieSoundFramesReady(movie), 22050u * 6 / 10);
    plMovieClose(movie);

    plMovieWriterParams odd;
    // Colour is stored at half the width and height, so an odd width has no exact half.
    odd.width = 63;
    std::string why;
    EXPECT_EQ(plMovieWriterOpen("odd.webm", odd, &why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(plMovieWriterClose(nullptr));
}

} // namespace
