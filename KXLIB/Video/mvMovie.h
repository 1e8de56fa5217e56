#pragma once
// A movie played frame by frame at its own rate by the movie decoder. A movie is created paused; the
// owner clears m_paused to play it and sets m_loop to restart it after its last frame; m_finished is
// set when the last frame has been shown and the movie does not loop. Movie files are read through the
// engine's file layer (disk or pak archive) and only from plain names below "Data/Video". Main thread
// only.
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

#include <cstdint>
#include <vector>

struct plMovie;
struct plAudioStream;
class mvSubtitle;
class mvMovie;

// Called when the subtitle text changes: the movie, the address of the new text (null for none), the
// user data given to SetSubtitles.
using mvSubtitleCallback = void (*)(mvMovie* movie, const char* const* text, void* user);

class mvMovie
{
  public:
    // Opens the file (the name as written, else with ".webm" in place of its extension). A refused
    // name or a file that does not open leaves a movie with m_opened 0 and m_finished 1 (also after
    // a rewind) whose update and render do nothing, after a report on the "Failed" channel.
    mvMovie(const char* fileName, bool preload, bool alpha);
    virtual ~mvMovie();
    mvMovie(const mvMovie&) = delete;
    mvMovie& operator=(const mvMovie&) = delete;

    // Decodes the next frame when it is due on the movie clock; after the last frame, back to frame 1
    // when looping, else finished. Subtitles follow the movie time. Paused: nothing but clearing the
    // new-frame flag; the time spent paused moves the movie clock on, so that a resumed movie goes on
    // from where it stopped rather than decoding every frame that fell due meanwhile.
    virtual void Update();
    virtual void Render() = 0;

    void Rewind(); // back to frame 1, finished cleared
    // Loads the subtitle file for this movie's duration; the callback is called on each change of text.
    bool SetSubtitles(const char* fileName, mvSubtitleCallback callback, void* user);
    uint32_t GetTime() const;     // ms of the last shown frame
    uint32_t GetDuration() const; // ms of the whole movie

    plMovie* GetHandle() const { return m_handle; }
    // The audio stream the movie's sound is queued on: made at open when the video sound flag is set,
    // the video engine was given the sound engine's driver and the file has sound; null otherwise.
    plAudioStream* GetSoundStream() const { return m_sound; }
    // Closes the sound stream (the movie plays on silent).
    void DropSound();
    mvSubtitle* GetSubtitles() const { return m_subtitles; }

    // The clock movies are paced on (milliseconds); by default a steady clock of the process. Tests
    // give a fake one; null restores the default.
    static void s_SetClock(int64_t (*now)());
    static int64_t s_Now();

    plMovie* m_handle = nullptr;
    uint8_t m_opened = 0;
    uint8_t m_alpha = 0;
    uint8_t m_loop = 0;
    uint8_t m_paused = 1;
    uint8_t m_finished = 0;
    uint8_t m_newFrame = 0;
    mvSubtitle* m_subtitles = nullptr;
    mvSubtitleCallback m_subtitleCallback = nullptr;
    void* m_userData = nullptr;

  private:
    void OpenSound();
    void UpdateSound(); // queues the decoded sound, starts the stream, applies the video volume

    int64_t m_pausedSince = -1; // the clock's time when an update first saw the movie paused; -1: playing
    plAudioStream* m_sound = nullptr;
    uint32_t m_soundRate = 0;
    uint64_t m_soundQueued = 0; // stereo frames queued on the stream
    bool m_soundStarted = false;
    int32_t m_soundVolume = -1; // the video volume last given to the stream
    std::vector<int16_t> m_soundChunk;
};

// A movie copied into a texture that the caller draws.
class mvMovieTexture : public mvMovie
{
  public:
    mvMovieTexture(const char* fileName, const mgTextureDxPtr& texture, bool preload);
    ~mvMovieTexture() override;
    void Render() override { CopyFrame(); }
    // After an update that decoded a frame, copies it into level 0 of the texture (at most the
    // texture's rows and columns), in the layout of the texture's format.
    void CopyFrame();
    // The copy type for a device surface format; 0 for a format with no copy (warned by CopyFrame).
    static int32_t s_CopyTypeForFormat(uint32_t surfaceFormat);

    const mgTextureDxPtr& GetTexture() const { return m_texture; }

  protected:
    mvMovieTexture(const char* fileName, bool preload, bool alpha);
    mgTextureDxPtr m_texture;
};

// The corners of a movie of w x h drawn on a back buffer of W x H: with fit, scaled to the whole width
// or the whole height keeping its shape and centred; without, at its own size, centred.
struct mvMovieCorners
{
    float left, top, right, bottom; // inclusive corners
};
mvMovieCorners mvFitMovie(uint32_t screenWidth, uint32_t screenHeight, uint32_t movieWidth,
                          uint32_t movieHeight, bool fit);

// A movie drawn as a screen rectangle: its frames go into a texture of the movie's size, made in a
// format suited to the back buffer, drawn from the top-left to the bottom-right corner (inclusive)
// texel for texel at depth z. Without an engine device the movie has no texture and draws nothing.
class mvMovieScreen : public mvMovieTexture
{
  public:
    mvMovieScreen(const char* fileName, float left, float top, float right, float bottom, float z, bool preload,
                  bool alpha);
    ~mvMovieScreen() override;
    void Render() override;
    // The engine texture format for a movie texture on a back buffer of the given device format.
    static int32_t s_TextureFormatFor(uint32_t backBufferFormat, bool alpha);

    float m_left, m_top, m_right, m_bottom, m_z;
};

// A movie over the back buffer: at its own size, centred, or fitted to the whole width or height.
class mvMovieFullScreen : public mvMovieScreen
{
  public:
    mvMovieFullScreen(const char* fileName, float z, bool fit);

    pl3DSurfaceDesc m_backBuffer{};
};
