#include "tools/contentgen/contentgenMovies.h"

#include "PLATFORM/Movie/plMovie.h"
#include "PLATFORM/Movie/plMovieWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
constexpr int32_t SOUND_RATE = 22050;
constexpr double PI = 3.14159265358979323846;
constexpr const char* BRIEFING_SUBTITLES = "Data/Video/DemoBriefing.subtitle";

// The briefing's lines: each shown over one scene of the briefing movie (2 s a scene).
const char* const kSubtitleFile = "0\t1960\t&DemoBriefing1\n"
                                  "2000\t3960\t&DemoBriefing2\n"
                                  "4000\t0\t&DemoBriefing3\n";

// A small generator of its own, so the bytes never depend on the C library.
uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Frame n of a movie: the scene's colour, and in the bottom sixth a row of flames whose heights
// flicker from frame to frame and a white square crossing the strip once over the movie.
void DrawFrame(const cgMovie& movie, int32_t n, int32_t total, const cgMovieScene& scene, uint32_t& seed,
               std::vector<uint8_t>& rgb)
{
    const int32_t w = movie.width, h = movie.height;
    const int32_t strip = h / 6;
    constexpr int32_t FLAMES = 16;
    int32_t heights[FLAMES];
    for (int32_t& f : heights)
        f = strip / 3 + static_cast<int32_t>(Next(seed) % static_cast<uint32_t>(strip * 2 / 3));
    const int32_t square = strip / 2;
    const int32_t squareX = (w - square) * n / std::max(1, total - 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = scene.r;
            p[1] = scene.g;
            p[2] = scene.b;
            const int32_t above = h - 1 - y; // height over the bottom edge
            if (above >= strip) continue;
            p[0] = 40, p[1] = 10, p[2] = 5; // the strip's dark ground
            if (above < heights[x * FLAMES / w])
            {
                const int32_t heat = 255 - 160 * above / strip;
                p[0] = 255, p[1] = static_cast<uint8_t>(std::max(0, heat - 60)), p[2] = 0;
            }
            if (x >= squareX && x < squareX + square && above >= (strip - square) / 2 &&
                above < (strip - square) / 2 + square)
                p[0] = p[1] = p[2] = 255;
        }
}

// The tone of a scene: a sine at the scene's pitch with its octave, fading in and out over 30 ms.
void AddTone(const cgMovieScene& scene, std::vector<int16_t>& out)
{
    const int32_t count = scene.frames * SOUND_RATE / CG_MOVIE_RATE;
    const double fade = SOUND_RATE * 0.03;
    for (int32_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / SOUND_RATE;
        const double edge = std::min(1.0, std::min(i, count - 1 - i) / fade);
        const double v = edge * (0.3 * std::sin(2 * PI * scene.toneHz * t) + 0.1 * std::sin(4 * PI * scene.toneHz * t));
        out.push_back(static_cast<int16_t>(std::lround(v * 32767.0)));
    }
}

bool WriteMovie(const cgMovie& movie, const std::string& path)
{
    plMovieWriterParams params;
    params.width = movie.width;
    params.height = movie.height;
    params.rate = CG_MOVIE_RATE;
    params.videoBitRate = 150000;
    params.soundRate = SOUND_RATE;
    params.soundChannels = 1;
    params.soundBitRate = 32000;
    std::string why;
    plMovieWriter* writer = plMovieWriterOpen(path, params, &why);
    if (!writer)
    {
        std::fprintf(stderr, "contentgen: %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    int32_t total = 0;
    for (const cgMovieScene& scene : movie.scenes)
        total += scene.frames;
    std::vector<uint8_t> rgb(static_cast<size_t>(movie.width) * movie.height * 3);
    std::vector<int16_t> tone;
    uint32_t seed = 7;
    bool ok = true;
    int32_t n = 0;
    for (const cgMovieScene& scene : movie.scenes)
    {
        tone.clear();
        AddTone(scene, tone);
        // The scene's sound goes in a frame's worth at a time, beside its frames.
        const size_t perFrame = SOUND_RATE / CG_MOVIE_RATE;
        for (int32_t f = 0; f < scene.frames; ++f, ++n)
        {
            DrawFrame(movie, n, total, scene, seed, rgb);
            ok = plMovieWriterAddFrame(writer, rgb.data(), movie.width * 3) && ok;
            const size_t from = f * perFrame;
            const size_t to = f + 1 == scene.frames ? tone.size() : std::min(tone.size(), from + perFrame);
            if (from < to) ok = plMovieWriterAddSound(writer, tone.data() + from, static_cast<uint32_t>(to - from)) && ok;
        }
    }
    ok = plMovieWriterClose(writer) && ok;
    if (!ok) std::fprintf(stderr, "contentgen: %s could not be written whole\n", path.c_str());
    return ok;
}

std::vector<uint8_t> Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes a written movie and compares it with its table: size, frames, sound, and the colour in the
// middle of the part above the strip on each scene's first and last frames.
int CheckMovie(const cgMovie& movie, const std::string& path)
{
    std::vector<uint8_t> bytes = Load(path);
    plMovieMemory memory{bytes.data(), bytes.size(), 0};
    std::string why;
    plMovie* m = plMovieOpen(plMovieMemoryIO(&memory), 0, &why);
    if (!m)
    {
        std::fprintf(stderr, "contentgen: %s does not open: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    int failures = 0;
    auto fail = [&](const std::string& what)
    {
        std::fprintf(stderr, "contentgen: %s: %s\n", path.c_str(), what.c_str());
        ++failures;
    };
    uint32_t total = 0;
    for (const cgMovieScene& scene : movie.scenes)
        total += static_cast<uint32_t>(scene.frames);
    if (plMovieWidth(m) != movie.width || plMovieHeight(m) != movie.height) fail("size differs");
    if (plMovieFrameCount(m) != total) fail("frame count differs");
    if (plMovieFrameRate(m) != CG_MOVIE_RATE * plMovieFrameRateDivisor(m)) fail("rate differs");
    if (!plMovieHasAudio(m)) fail("no sound");
    std::vector<uint8_t> bgra(static_cast<size_t>(movie.width) * movie.height * 4);
    uint32_t frame = 1;
    for (const cgMovieScene& scene : movie.scenes)
    {
        const uint32_t first = frame, last = frame + static_cast<uint32_t>(scene.frames) - 1;
        for (; frame <= last; ++frame)
        {
            if (!plMovieDoFrame(m))
            {
                fail("frame " + std::to_string(frame) + " does not decode");
                break;
            }
            if ((frame == first || frame == last) &&
                plMovieCopyToBuffer(m, bgra.data(), movie.width * 4, movie.width, movie.height, 0, 0,
                                    PLMOVIE_COPY_ARGB8888))
            {
                const uint8_t* p = &bgra[(static_cast<size_t>(movie.height * 5 / 12) * movie.width + movie.width / 2) * 4];
                if (std::abs(p[2] - scene.r) > 8 || std::abs(p[1] - scene.g) > 8 || std::abs(p[0] - scene.b) > 8)
                    fail("frame " + std::to_string(frame) + " is not the scene's colour");
            }
            plMovieNextFrame(m);
        }
    }
    plMovieClose(m);
    return failures;
}
} // namespace

const std::vector<cgMovie>& cgMovies()
{
    static const std::vector<cgMovie> movies = {
        // The home page's background, played in a loop.
        {"Data/Video/Menu.webm", 320, 240, {{110, 24, 12, 50, 220}, {150, 60, 16, 50, 330}}},
        {"Data/Video/Intro.webm", 320, 240, {{16, 24, 80, 38, 262}, {190, 90, 24, 37, 392}}},
        {"Data/Video/Credits.webm", 320, 240, {{28, 28, 36, 50, 196}, {56, 60, 140, 50, 294}}},
        // The demo mission's briefing: one scene for each subtitle line.
        {"Data/Video/DemoBriefing.webm", 320, 240, {{180, 40, 30, 50, 440}, {40, 90, 170, 50, 550}, {40, 150, 60, 50, 660}}},
    };
    return movies;
}

std::vector<std::string> cgMoviePaths()
{
    std::vector<std::string> paths;
    for (const cgMovie& movie : cgMovies())
        paths.push_back(movie.path);
    paths.push_back(BRIEFING_SUBTITLES);
    return paths;
}

bool cgWriteMovies(const std::string& folder)
{
    bool ok = true;
    std::filesystem::create_directories(std::filesystem::path(folder) / "Data" / "Video");
    for (const cgMovie& movie : cgMovies())
        ok = WriteMovie(movie, folder + "/" + movie.path) && ok;
    std::ofstream out(folder + "/" + BRIEFING_SUBTITLES, std::ios::binary);
    out << kSubtitleFile;
    if (!out)
    {
        std::fprintf(stderr, "contentgen: cannot write %s\n", BRIEFING_SUBTITLES);
        ok = false;
    }
    return ok;
}

int cgCheckMovies(const std::string& folder)
{
    int failures = 0;
    for (const cgMovie& movie : cgMovies())
        failures += CheckMovie(movie, folder + "/" + movie.path);
    return failures;
}
