// Fuzzes the movies and their subtitles. The first byte chooses: an even byte makes the rest a
// subtitle file (the second byte sets the movie length), loaded and asked for its text over the whole
// movie; an odd byte makes the rest a movie opened from memory (bit 1: preloaded; bits 2 to 4: the
// copy type; bit 5: with alpha; bit 6: with sound, taken after each frame), stepped on a fake clock
// (40 ms a tick) for at most 30 frames, each copied into a 64 x 64 buffer.
#include "KXLIB/Video/mvSubtitle.h"
#include "PLATFORM/Movie/plMovie.h"
#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

void FuzzSubtitles(const uint8_t* data, size_t size)
{
    // The subtitles are read from "Data/Video" of the process's own folder, the working folder while
    // they load (the replay names its inputs relative to the caller's).
    static const bool made = []
    {
        std::filesystem::create_directories(fuzzTempFolder() / "Data" / "Video");
        return true;
    }();
    (void)made;
    struct InFolder
    {
        std::filesystem::path previous = std::filesystem::current_path();
        InFolder() { std::filesystem::current_path(fuzzTempFolder()); }
        ~InFolder() { std::filesystem::current_path(previous); }
    } inFolder;
    const float length = size > 0 ? 1000.0f + 100.0f * data[0] : 9000.0f;
    if (size > 0)
    {
        ++data;
        --size;
    }
    std::ofstream("Data/Video/Fuzz.subtitle", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    mvSubtitle subtitles;
    if (!subtitles.Load("Data/Video/Fuzz.subtitle", length))
    {
        if (subtitles.GetEntryCount() != 0) __builtin_trap(); // a failed load leaves no entries
        return;
    }
    if (subtitles.GetEntryCount() == 0 || subtitles.GetEntry(subtitles.GetEntryCount()) != nullptr)
        __builtin_trap();
    std::string current;
    for (float t = -500.0f; t <= length + 500.0f; t += 250.0f)
    {
        subtitles.Update(t);
        const kxString& previous = subtitles.GetPreviousText();
        if (std::string(previous.GetBuffer() ? previous.GetBuffer() : "") != current)
            __builtin_trap(); // the text before the update becomes the previous text
        const kxString& now = subtitles.GetCurrentText();
        current = now.GetBuffer() ? now.GetBuffer() : "";
    }
}

void FuzzMovie(uint8_t options, const uint8_t* data, size_t size)
{
    static const int32_t types[8] = {5, 10, 11, 7, 0, 3, 5, -1};
    const int32_t type = types[(options >> 2) & 7];
    plMovieMemory memory{data, size, 0};
    const uint32_t flags = ((options & 2) ? PLMOVIE_PRELOAD : 0u) | ((options & 0x20) ? PLMOVIE_ALPHA : 0u);
    plMovie* movie = plMovieOpen(plMovieMemoryIO(&memory), flags);
    if (!movie) return;
    if (plMovieWidth(movie) < 1 || plMovieWidth(movie) > PLMOVIE_MAX_SIDE || plMovieHeight(movie) < 1 ||
        plMovieHeight(movie) > PLMOVIE_MAX_SIDE || plMovieFrameRate(movie) == 0 ||
        plMovieFrameRateDivisor(movie) == 0 || plMovieFrameCount(movie) == 0)
        __builtin_trap(); // what the open refuses
    std::vector<uint8_t> texture(64 * 64 * 4);
    std::vector<int16_t> sound(2 * 4096);
    if (options & 0x40) plMovieSetSoundOnOff(movie, true);
    // A slow movie (one frame an hour) would keep the clock going for long: 2000 ticks at most.
    int64_t now = 0;
    int stepped = 0;
    for (int tick = 0; tick < 2000 && stepped < 30; ++tick, now += 40)
    {
        if (!plMovieIsFrameDue(movie, now)) continue;
        ++stepped;
        plMovieDoFrame(movie);
        plMovieCopyToBuffer(movie, texture.data(), 64 * 4, 64, 64, stepped & 7, stepped & 3, type);
        const uint32_t ready = plMovieSoundFramesReady(movie);
        if (uint64_t{ready} * 1000 > uint64_t{plMovieSoundRate(movie)} * PLMOVIE_MAX_SOUND_MS ||
            plMovieReadSound(movie, sound.data(), 4096) != std::min<uint32_t>(ready, 4096))
            __builtin_trap(); // the sound kept stays bounded, and what is kept is given
        if (plMovieCurrentFrame(movie) < 1 || plMovieCurrentFrame(movie) > plMovieFrameCount(movie) ||
            plMovieLastFrame(movie) > plMovieFrameCount(movie))
            __builtin_trap();
        if (plMovieCurrentFrame(movie) == plMovieFrameCount(movie))
            plMovieGoto(movie, 1);
        else
            plMovieNextFrame(movie);
    }
    plMovieClose(movie);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    if (size == 0) return 0;
    if (data[0] & 1)
        FuzzMovie(data[0], data + 1, size - 1);
    else
        FuzzSubtitles(data + 1, size - 1);
    return 0;
}
