#pragma once
// The movie decoder: WebM (or any container and codec FFmpeg reads) decoded frame by frame through
// libavformat and libavcodec, converted by libswscale. The file comes through read and seek callbacks
// that the engine supplies, so movie names resolve like every other data file (disk, pak archive,
// memory). The calls follow the engine's movie loop: ask whether the current frame is due on the
// caller's clock, decode it, copy it into a surface, step to the next frame; after the last frame the
// caller goes back to frame 1 or stops. Frames are numbered from 1. Main thread only; no FFmpeg type
// appears here, and only this folder includes FFmpeg.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reading the file. read returns the bytes copied (0 at the end, below 0 on an error); seek takes
// SEEK_SET, SEEK_CUR or SEEK_END and returns the new position, or, with PLMOVIE_SEEK_SIZE, the size
// of the file (below 0 when unknown, or on an error). close, when given, is called once when the movie
// is closed (also when the open fails).
constexpr int PLMOVIE_SEEK_SIZE = 0x10000;
struct plMovieIO
{
    void* user = nullptr;
    int (*read)(void* user, uint8_t* buffer, int size) = nullptr;
    int64_t (*seek)(void* user, int64_t offset, int whence) = nullptr;
    void (*close)(void* user) = nullptr;
};

// A file held in memory (not copied: it must outlive the movie).
struct plMovieMemory
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};
plMovieIO plMovieMemoryIO(plMovieMemory* memory);

// Open flags.
constexpr uint32_t PLMOVIE_PRELOAD = 0x2000; // the whole file is read into memory at open
constexpr uint32_t PLMOVIE_ALPHA = 0x100000; // keep the alpha plane of a stream that has one (32-bit copies)

// Frames larger than this on either side are refused at open.
constexpr int32_t PLMOVIE_MAX_SIDE = 4096;

// Copy types: the pixel layouts of the surfaces a frame is copied into (little-endian words).
enum plMovieCopyType : int32_t
{
    PLMOVIE_COPY_GREY8 = 0,     // one byte of luminance per pixel
    PLMOVIE_COPY_ARGB4444 = 7,  // 16 bits, alpha in the top nibble
    PLMOVIE_COPY_ARGB8888 = 5,  // 32 bits: bytes blue, green, red, alpha
    PLMOVIE_COPY_RGB565 = 10,   // 16 bits
    PLMOVIE_COPY_ARGB1555 = 11, // 16 bits, the top bit set (opaque)
};
// Bytes per pixel of a copy type; 0 for a type that is not one of the above.
int32_t plMovieBytesPerPixel(int32_t copyType);

struct plMovie;

// Opens a movie; null when the file cannot be read, holds no video stream the decoder knows, has a
// side of 0 or above PLMOVIE_MAX_SIDE, or a rate of 0. *why (when given) then says what was wrong.
plMovie* plMovieOpen(const plMovieIO& io, uint32_t flags, std::string* why = nullptr);
void plMovieClose(plMovie* movie); // null is allowed

// The names tried for a movie name: the name as written, then the name with ".webm" in place of its
// extension (added when it has none); one name when it already ends in ".webm".
std::vector<std::string> plMovieCandidateNames(const std::string& name);

int32_t plMovieWidth(const plMovie* movie);
int32_t plMovieHeight(const plMovie* movie);
// Frames of the movie: the stream's count, else the frames counted once at open. A stream that ends
// before its announced count is cut to the frames it really has when its end is met.
uint32_t plMovieFrameCount(const plMovie* movie);
uint32_t plMovieCurrentFrame(const plMovie* movie); // the frame the next decode gives, 1..count
uint32_t plMovieLastFrame(const plMovie* movie);    // the frame last decoded, 0 before any
uint32_t plMovieFrameRate(const plMovie* movie);    // frames per second = rate / divisor
uint32_t plMovieFrameRateDivisor(const plMovie* movie);
bool plMovieHasAlpha(const plMovie* movie); // opened with the alpha flag and the frames carry alpha
bool plMovieHasAudio(const plMovie* movie); // the file holds an audio stream

// Sound on or off. With sound on, the movie's audio (when it has some) is decoded as the demuxer
// passes its packets on the way to the frames, resampled to 16-bit interleaved stereo at
// plMovieSoundRate, and kept until the caller takes it with plMovieReadSound (at most
// PLMOVIE_MAX_SOUND_MS of it: older sound is dropped first). Turning sound off drops what is kept.
// Going back to frame 1 starts the sound again from the beginning.
void plMovieSetSoundOnOff(plMovie* movie, bool on);
bool plMovieIsSoundOn(const plMovie* movie);
constexpr uint32_t PLMOVIE_MAX_SOUND_MS = 10000;
// Hz of the sound handed out (the audio stream's own rate, or 48000 for a rate outside 8000..96000);
// 0 for a movie without audio or when sound is off or the audio cannot be decoded.
uint32_t plMovieSoundRate(const plMovie* movie);
uint32_t plMovieSoundFramesReady(const plMovie* movie); // stereo frames kept
// Takes up to maxFrames stereo frames (2 x maxFrames samples) into out; returns the frames taken.
uint32_t plMovieReadSound(plMovie* movie, int16_t* out, uint32_t maxFrames);

// True when the current frame is due at nowMs on the caller's clock. The first question starts the
// movie's clock at that time; frame n is due (n - first) x 1000 x divisor / rate ms after it, first
// being the frame the clock started (or last went back to frame 1) on.
bool plMovieIsFrameDue(plMovie* movie, int64_t nowMs);
// Moves the movie's clock on by ms (the time a caller held the movie paused), so that the frames due
// after a pause come at their pace instead of all at once. Nothing before the clock started.
void plMovieShiftClock(plMovie* movie, int64_t ms);
// Decodes the current frame (once: a second call for the same frame does nothing). Frames stepped
// over by plMovieNextFrame without a decode are decoded and dropped on the way. False when no frame
// could be had (a damaged stream); the previous picture stays.
bool plMovieDoFrame(plMovie* movie);
// Steps to the next frame; after the last one, back to frame 1.
void plMovieNextFrame(plMovie* movie);
// Goes back to the first frame (the only frame number taken); the next decode gives it.
bool plMovieGoto(plMovie* movie, uint32_t frame);

// Copies the last decoded frame into a buffer of destWidth x destHeight pixels with the given pitch
// (bytes per row), placed at (x, y) of the buffer: at most the buffer's rows and columns are written.
// A type that is not one of plMovieCopyType is copied as PLMOVIE_COPY_GREY8 and *usedType says so.
// False (nothing written) before the first decode or for a buffer too small for its pitch.
bool plMovieCopyToBuffer(plMovie* movie, void* dest, int32_t pitch, int32_t destWidth, int32_t destHeight,
                         int32_t x, int32_t y, int32_t copyType, int32_t* usedType = nullptr);
