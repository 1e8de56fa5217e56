#include "tools/contentgen/contentgenMovies.h"

#include "PLATFORM/Movie/plMovie.h"
#include "PLATFORM/Movie/plMovieWriter.h"
#include "tools/contentgen/contentgenText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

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

// The lines of text of a scene, rendered once for all its frames.
std::vector<cgTextLine> RenderTexts(const cgMovieScene& scene, bool& ok)
{
    std::vector<cgTextLine> lines(scene.texts.size());
    for (size_t i = 0; i < scene.texts.size(); ++i)
    {
        const cgMovieText& t = scene.texts[i];
        std::string error;
        if (!cgRenderLine(t.bold ? cgTextBoldFace() : cgTextFace(), t.size, t.text, lines[i], error))
        {
            std::fprintf(stderr, "contentgen: \"%s\": %s\n", t.text, error.c_str());
            ok = false;
        }
    }
    return lines;
}

// The scene's text over the part above the strip, each line blended by its coverage.
void DrawTexts(const cgMovie& movie, const cgMovieScene& scene, const std::vector<cgTextLine>& lines,
               std::vector<uint8_t>& rgb)
{
    const int32_t w = movie.width, top = movie.height - movie.height / 6;
    for (size_t i = 0; i < lines.size() && i < scene.texts.size(); ++i)
    {
        const cgMovieText& t = scene.texts[i];
        const cgTextLine& line = lines[i];
        const int32_t x0 = t.x < 0 ? (w - line.width) / 2 : t.x, y0 = t.y - line.baseline;
        for (int32_t y = std::max(0, y0); y < std::min(top, y0 + line.height); ++y)
            for (int32_t x = std::max(0, x0); x < std::min(w, x0 + line.width); ++x)
                if (const int32_t c = line.At(x - x0, y - y0))
                {
                    uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                    p[0] = static_cast<uint8_t>((p[0] * (255 - c) + t.r * c) / 255);
                    p[1] = static_cast<uint8_t>((p[1] * (255 - c) + t.g * c) / 255);
                    p[2] = static_cast<uint8_t>((p[2] * (255 - c) + t.b * c) / 255);
                }
    }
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

// The score of a movie, stereo interleaved at the movie's sound rate: its tune, levelled under its
// ceiling (a little under the common one: the lossy coding may lift a peak by a fraction of a
// decibel), as long as its scenes.
std::vector<int16_t> Score(const cgMovie& movie)
{
    int32_t frames = 0;
    for (const cgMovieScene& scene : movie.scenes)
        frames += scene.frames;
    const size_t count = static_cast<size_t>(frames) * (SOUND_RATE / CG_MOVIE_RATE) * 2;
    std::vector<double> stereo = cgCompose(*movie.score, movie.bars, SOUND_RATE, movie.loops, 0.0);
    stereo.resize(count, 0.0);
    cgLevel(stereo, 2, SOUND_RATE, movie.ceilingDbfs);
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::lround(stereo[i] * 32767.0));
    return out;
}

// The scores: the intro's opening, the credits' and the briefing's dispatch (the menu's movie has none).
const cgTune kIntroScore = {160, 57, true, "1645", true, "k.h.s.h.k.h.s.hs", "x..x..x.x..x..x.", "1.2.3.4.3.2.1.2.",
                            0.16, 0.28, 0.12, 0.55, 42};
const cgTune kCreditsScore = {120, 55, false, "1465", true, "k...h...s...h...", "x.......x.x.....", "1.3.2.4.1.3.2.4.",
                              0.18, 0.28, 0.12, 0.40, 43};
const cgTune kBriefingScore = {120, 50, true, "167145", true, "k...h...s...h.h.", "x..x..x.x..x..x.", "1.3.2.4.1.3.2.4.",
                               0.16, 0.28, 0.12, 0.45, 44};

bool WriteMovie(const cgMovie& movie, const std::string& path)
{
    plMovieWriterParams params;
    params.width = movie.width;
    params.height = movie.height;
    params.rate = CG_MOVIE_RATE;
    params.videoBitRate = movie.videoBitRate;
    params.keyFrameInterval = movie.keyFrameInterval;
    params.soundRate = movie.score ? SOUND_RATE : 0; // a movie without a score has no sound track
    params.soundChannels = 2;
    params.soundBitRate = 64000;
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
    const std::vector<int16_t> score = movie.score ? Score(movie) : std::vector<int16_t>();
    uint32_t seed = 7;
    bool ok = true;
    int32_t n = 0;
    // The score goes in a frame's worth at a time, beside the frames.
    const size_t perFrame = SOUND_RATE / CG_MOVIE_RATE;
    for (const cgMovieScene& scene : movie.scenes)
    {
        const std::vector<cgTextLine> lines = RenderTexts(scene, ok);
        for (int32_t f = 0; f < scene.frames; ++f, ++n)
        {
            DrawFrame(movie, n, total, scene, seed, rgb);
            DrawTexts(movie, scene, lines, rgb);
            ok = plMovieWriterAddFrame(writer, rgb.data(), movie.width * 3) && ok;
            const size_t from = static_cast<size_t>(n) * perFrame * 2;
            const size_t to = n + 1 == total ? score.size() : std::min(score.size(), from + perFrame * 2);
            if (from < to)
                ok = plMovieWriterAddSound(writer, score.data() + from, static_cast<uint32_t>((to - from) / 2)) && ok;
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

// How many pixels above the strip (a margin over it left out) stand clearly apart from the scene's
// colour: its text.
int64_t TextPixels(const cgMovie& movie, const cgMovieScene& scene, const std::vector<uint8_t>& bgra)
{
    const int32_t top = movie.height - movie.height / 6 - 8;
    int64_t count = 0;
    for (int32_t y = 0; y < top; ++y)
        for (int32_t x = 0; x < movie.width; ++x)
        {
            const uint8_t* p = &bgra[(static_cast<size_t>(y) * movie.width + x) * 4];
            if (std::abs(p[2] - scene.r) + std::abs(p[1] - scene.g) + std::abs(p[0] - scene.b) > 90)
                ++count;
        }
    return count;
}

// Decodes a written movie and compares it with its table: size, frames, sound, the colour near the
// left edge of the part above the strip, where no text stands, on each scene's first and last frames,
// and that those frames show text (at least one pixel in two hundred) where the scene has some, and
// none where it has not.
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
    if (plMovieHasAudio(m) != (movie.score != nullptr)) fail(movie.score ? "no sound" : "a sound, though it has no score");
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
                const uint8_t* p = &bgra[(static_cast<size_t>(movie.height * 5 / 12) * movie.width + movie.width / 32) * 4];
                if (std::abs(p[2] - scene.r) > 8 || std::abs(p[1] - scene.g) > 8 || std::abs(p[0] - scene.b) > 8)
                    fail("frame " + std::to_string(frame) + " is not the scene's colour: " + std::to_string(p[2]) + " " +
                         std::to_string(p[1]) + " " + std::to_string(p[0]));
                const int64_t text = TextPixels(movie, scene, bgra);
                const int64_t area = static_cast<int64_t>(movie.width) * (movie.height - movie.height / 6 - 8);
                if (!scene.texts.empty() && text * 200 < area)
                    fail("frame " + std::to_string(frame) + " shows no text");
                if (scene.texts.empty() && text * 2000 > area)
                    fail("frame " + std::to_string(frame) + " shows more than its scene's colour");
            }
            plMovieNextFrame(m);
        }
    }
    plMovieClose(m);
    return failures;
}
} // namespace

// The credits' three scenes (3 s, 7 s and 2 s), 640 x 480, the strip below row 400: the title; each
// library the game links, with its licence as Debian ships it; the thanks.
std::vector<cgMovieScene> CreditsScenes()
{
    constexpr uint8_t T[3] = {255, 200, 120}; // titles
    constexpr uint8_t W[3] = {240, 238, 230}; // names
    constexpr uint8_t L[3] = {190, 205, 240}; // licences
    const auto title = [&](const char* text, uint32_t size, int32_t y) {
        return cgMovieText{text, size, true, -1, y, T[0], T[1], T[2]};
    };
    const auto line = [&](const char* text, uint32_t size, int32_t y) {
        return cgMovieText{text, size, false, -1, y, W[0], W[1], W[2]};
    };
    std::vector<cgMovieText> libraries = {title("Built with these libraries", 26, 52)};
    static const std::pair<const char*, const char*> kLibraries[] = {
        {"SDL2", "zlib licence"},
        {"OpenGL: Mesa", "MIT licence"},
        {"libepoxy", "MIT licence"},
        {"OpenAL Soft", "GNU LGPL 2 or later"},
        {"FFmpeg", "GNU GPL 2 or later (Debian's build)"},
        {"zlib", "zlib licence"},
        {"FreeImage", "FreeImage Public Licence 1.0"},
        {"libsquish", "MIT licence"},
        {"LibTomCrypt", "public domain or WTFPL 2"},
    };
    int32_t y = 104;
    for (const auto& [name, licence] : kLibraries)
    {
        libraries.push_back({name, 20, true, 60, y, W[0], W[1], W[2]});
        libraries.push_back({licence, 20, false, 240, y, L[0], L[1], L[2]});
        y += 32;
    }
    return {
        {40, 24, 30, 75,
         {title("BRIGADE", 72, 150), line("A fire-fighting tactics game", 26, 214),
          line("Made by the Brigade developers", 24, 300)}},
        {20, 30, 64, 175, libraries},
        {56, 60, 140, 50, {title("Thank you for playing", 36, 200), line("The Brigade developers", 24, 260)}},
    };
}

const std::vector<cgMovie>& cgMovies()
{
    static const std::vector<cgMovie> movies = {
        // The home page's background, played in a loop, without a sound of its own: the menu's music
        // ("MENU_MUSIC" of the sound database) plays under the pages, at the options page's volume.
        {"Data/Video/Menu.webm", 320, 240, {{110, 24, 12, 50}, {150, 60, 16, 50}}, nullptr, 0, true},
        {"Data/Video/Intro.webm", 320, 240, {{16, 24, 80, 38}, {190, 90, 24, 37}}, &kIntroScore, 2, false},
        // The credits: the game and who made it, the libraries it ships with and their licences, thanks.
        {"Data/Video/Credits.webm", 640, 480, CreditsScenes(), &kCreditsScore, 6, false, CG_PEAK_DBFS - 1.5, 400000, 25},
        // The demo mission's briefing: one scene for each subtitle line. Its page plays the briefing's
        // music, the spoken lines and the typing with it: the score's peaks are held lower, so that the
        // page's mix keeps under the common ceiling.
        {"Data/Video/DemoBriefing.webm", 320, 240, {{180, 40, 30, 50}, {40, 90, 170, 50}, {40, 150, 60, 50}},
         &kBriefingScore, 3, false, CG_PEAK_DBFS - 6.0},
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

std::vector<int16_t> cgMovieSound(const std::string& path, int* rate)
{
    std::vector<int16_t> sound;
    std::vector<uint8_t> bytes = Load(path);
    plMovieMemory memory{bytes.data(), bytes.size(), 0};
    std::string why;
    plMovie* m = plMovieOpen(plMovieMemoryIO(&memory), 0, &why);
    if (!m)
        return sound;
    plMovieSetSoundOnOff(m, true);
    *rate = static_cast<int>(plMovieSoundRate(m));
    auto take = [&] {
        const uint32_t ready = plMovieSoundFramesReady(m);
        const size_t at = sound.size();
        sound.resize(at + 2 * static_cast<size_t>(ready));
        sound.resize(at + 2 * static_cast<size_t>(plMovieReadSound(m, sound.data() + at, ready)));
    };
    for (uint32_t frame = 1; frame <= plMovieFrameCount(m) && plMovieDoFrame(m); ++frame)
    {
        take();
        plMovieNextFrame(m);
    }
    take();
    plMovieClose(m);
    return sound;
}
