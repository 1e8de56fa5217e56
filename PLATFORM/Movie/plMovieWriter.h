#pragma once
// The movie encoder, for the tools that make the game's movies: frames given as RGB pictures and
// sound as 16-bit samples, written as VP8 and Vorbis in WebM through libavformat and libavcodec. The
// encoders run on one thread with their bit-exact flags and the container without its time stamps of
// writing or random identifiers, so the same input gives the same bytes on every run. Like the
// decoder, no FFmpeg type appears here.
#include <cstdint>
#include <string>

struct plMovieWriter;

struct plMovieWriterParams
{
    int32_t width = 320; // even sides (the frames are stored 4:2:0)
    int32_t height = 240;
    int32_t rate = 25; // frames per second = rate / divisor
    int32_t divisor = 1;
    int32_t videoBitRate = 200000; // bits per second
    int32_t keyFrameInterval = 50; // frames
    int32_t soundRate = 0;         // Hz; 0: no sound
    int32_t soundChannels = 1;     // 1 or 2
    int32_t soundBitRate = 48000;
};

// Creates the file; null (and *why) when a parameter is out of range, an encoder is missing or the
// file cannot be written.
plMovieWriter* plMovieWriterOpen(const std::string& path, const plMovieWriterParams& params,
                                 std::string* why = nullptr);
// One frame: width x height pixels of bytes red, green, blue, rows `pitch` bytes apart.
bool plMovieWriterAddFrame(plMovieWriter* writer, const uint8_t* rgb, int32_t pitch);
// Sound: `frames` frames of soundChannels interleaved samples, written beside the frames.
bool plMovieWriterAddSound(plMovieWriter* writer, const int16_t* samples, uint32_t frames);
// Flushes the encoders, ends the file and frees the writer; false when anything failed on the way
// (the file is then incomplete). Null is allowed (false).
bool plMovieWriterClose(plMovieWriter* writer);
