/*
 * Plays movie files with sound and subtitles, and puts their frames into a texture or onto the
 * screen. The base class opens the file through read, seek and close callbacks, and its Update
 * advances frames by a millisecond clock, feeds the sound stream and reports subtitle changes. The
 * derived classes add a texture, then a rectangle to draw it in, then a rectangle worked out from
 * the back buffer. Update must run before the frame is copied or rendered, because it sets the
 * new-frame flag that the copy depends on.
 */
#include "KXLIB/Video/mvMovie.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Video/mvSubtitle.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Audio/plAudio.h"
#include "PLATFORM/Movie/plMovie.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <strings.h>

namespace
{
// The steady clock does not jump when the system time is changed, so frame timing is unaffected.
// Its starting point is arbitrary; only differences between two readings mean anything.
int64_t SteadyNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
int64_t (*s_clock)() = SteadyNow;

// A movie file read through the engine's file layer; the position is kept here so that seeking works
// the same on the disk and in a pak archive.
struct FileStream
{
    kxFile file;
    int64_t size = 0;
    int64_t position = 0;
};

int ReadFile(void* user, uint8_t* buffer, int size)
{
    auto* stream = static_cast<FileStream*>(user);
    // Stops a negative size from turning into a huge unsigned count in the cast below.
    if (size <= 0) return 0;
    const uint32_t got = stream->file.Read(buffer, 1, static_cast<uint32_t>(size));
    stream->position += got;
    return static_cast<int>(got);
}

// Returns the new position, or -1 with the position unchanged when the target lies outside the
// file. With size 1000 and position 900, SEEK_CUR by 200 aims at 1100 and fails, while a target of
// exactly 1000, the end, is allowed.
int64_t SeekFile(void* user, int64_t offset, int whence)
{
    auto* stream = static_cast<FileStream*>(user);
    int64_t target = 0;
    switch (whence)
    {
    // A query for the size alone; nothing moves.
    case PLMOVIE_SEEK_SIZE: return stream->size;
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = stream->position + offset; break;
    case SEEK_END: target = stream->size + offset; break;
    default: return -1;
    }
    if (target < 0 || target > stream->size) return -1;
    stream->file.Seek(static_cast<int32_t>(target), SEEK_SET);
    stream->position = target;
    return target;
}

void CloseFile(void* user)
{
    delete static_cast<FileStream*>(user);
}
} // namespace

// Replaces the time source for all movies at once; null brings the steady clock back. The
// replacement must also count in milliseconds.
void mvMovie::s_SetClock(int64_t (*now)())
{
    s_clock = now ? now : SteadyNow;
}

int64_t mvMovie::s_Now()
{
    return s_clock();
}

mvMovie::mvMovie(const char* fileName, bool preload, bool alpha)
{
    m_alpha = alpha ? 1 : 0;
    // Finished until the file opens: a movie with nothing to show keeps no caller waiting for its end.
    m_finished = 1;
    // A std::string must not be built from a null pointer.
    const std::string name = fileName ? fileName : "";
    if (!mvSubtitle::s_IsMovieFolderName(name.c_str()))
    {
        kxERROR(kxERR_FAILED, "Movie file refused, not a name below Data/Video: %s", name.c_str());
        return;
    }
    std::string why;
    // The first candidate that can be opened decides. If its content is then refused, the
    // constructor gives up instead of trying the remaining names.
    for (const std::string& candidate : plMovieCandidateNames(name))
    {
        auto* stream = new FileStream;
        if (!stream->file.Open(candidate.c_str(), "rb"))
        {
            delete stream;
            continue;
        }
        stream->size = stream->file.GetSize();
        plMovieIO io;
        io.user = stream;
        io.read = ReadFile;
        io.seek = SeekFile;
        io.close = CloseFile; // also called when the open fails
        const uint32_t flags = (preload ? PLMOVIE_PRELOAD : 0u) | (alpha ? PLMOVIE_ALPHA : 0u);
        // From here the stream belongs to the movie reader, which deletes it through CloseFile
        // even on failure. Deleting it in the error branch below would free it twice.
        m_handle = plMovieOpen(io, flags, &why);
        if (!m_handle)
        {
            kxERROR(kxERR_FAILED, "Movie %s refused: %s", candidate.c_str(), why.c_str());
            return;
        }
        m_opened = 1;
        m_finished = 0;
        OpenSound();
        return;
    }
    kxERROR(kxERR_FAILED, "Can't open movie %s", name.c_str());
}

mvMovie::~mvMovie()
{
    plAudioCloseStream(m_sound);
    plMovieClose(m_handle);
    delete m_subtitles;
}

// Advances by at most one frame per call, so it has to be called at least as often as the movie's
// frame rate for playback to keep up.
void mvMovie::Update()
{
    if (!m_opened) return;
    if (m_paused)
    {
        m_newFrame = 0;
        // Only the first update of a pause records the time and halts the sound; -1 in
        // m_pausedSince means no pause is being timed.
        if (m_pausedSince < 0)
        {
            m_pausedSince = s_Now();
            if (m_soundStarted) plAudioPauseStream(m_sound, true);
        }
        return;
    }
    if (m_pausedSince >= 0)
    {
        // Moves the movie's schedule on by the length of the pause: paused at 5000 and resumed at
        // 8000, it shifts by 3000 ms. Without this the paused time would count as playing time.
        plMovieShiftClock(m_handle, s_Now() - m_pausedSince);
        m_pausedSince = -1;
        if (m_soundStarted) plAudioPauseStream(m_sound, false);
    }
    m_newFrame = plMovieIsFrameDue(m_handle, s_Now()) ? 1 : 0;
    if (m_newFrame)
    {
        plMovieDoFrame(m_handle);
        // Frames count from 1, so current equal to count means the last frame has just been
        // decoded. The movie then goes back to frame 1 or is marked finished, and does not step
        // past the end.
        if (plMovieCurrentFrame(m_handle) == plMovieFrameCount(m_handle))
        {
            if (m_loop)
                Rewind();
            else
                m_finished = 1;
        }
        else
            plMovieNextFrame(m_handle);
    }
    // Runs after the end check, so that UpdateSound already sees m_finished in the update that
    // shows the last frame.
    if (m_sound) UpdateSound();
    if (m_subtitles)
    {
        m_subtitles->Update(static_cast<float>(GetTime()));
        const char* current = m_subtitles->GetCurrentText().GetBuffer();
        const char* previous = m_subtitles->GetPreviousText().GetBuffer();
        // Texts that differ only in case count as the same. If either pointer is null they are
        // compared as pointers, so going from a text to none, or back, is reported, while none to
        // none is not.
        const bool changed = (current && previous) ? strcasecmp(current, previous) != 0 : current != previous;
        if (changed && m_subtitleCallback)
        {
            // The callback gets the address of this local pointer, which is valid only during the
            // call; the text itself may be null.
            const char* text = current;
            m_subtitleCallback(this, &text, m_userData);
        }
    }
}

// Leaves m_sound null when any condition fails, and the movie then plays silently, because Update
// skips the sound step.
void mvMovie::OpenSound()
{
    // Sound plays only with the video sound flag and a driver of the sound engine to play it on.
    mvVideoEngine* video = mvVideoEngine::s_Get();
    auto* driver = video ? static_cast<plAudioDriver*>(video->GetSoundDriver()) : nullptr;
    const bool on = mvVideoEngine::s_GetVideoSound() && driver && plMovieHasAudio(m_handle);
    plMovieSetSoundOnOff(m_handle, on);
    // A rate of 0 keeps the stream below from being opened. The stream itself is stereo with
    // 16-bit samples.
    m_soundRate = on ? plMovieSoundRate(m_handle) : 0;
    if (m_soundRate > 0) m_sound = plAudioOpenPCMStream(driver, 2, static_cast<int32_t>(m_soundRate), 16);
    // Sound may already have been switched on above, so it is switched off again when no stream
    // came of it.
    if (!m_sound) plMovieSetSoundOnOff(m_handle, false);
}

// Silences the movie for good while the picture goes on. Clearing the pointer makes Update skip
// the sound and keeps the destructor from closing the same stream again.
void mvMovie::DropSound()
{
    plAudioCloseStream(m_sound);
    m_sound = nullptr;
    m_soundStarted = false;
    if (m_handle) plMovieSetSoundOnOff(m_handle, false);
}

void mvMovie::UpdateSound()
{
    const uint32_t ready = plMovieSoundFramesReady(m_handle);
    if (ready > 0)
    {
        // Counts are in sound frames of two samples each, and a sample takes 2 bytes, hence the
        // factor 4 below: 1000 frames are 2000 samples and 4000 bytes.
        m_soundChunk.resize(2 * static_cast<size_t>(ready));
        const uint32_t got = plMovieReadSound(m_handle, m_soundChunk.data(), ready);
        plAudioQueueStreamPCM(m_sound, m_soundChunk.data(), got * 4);
    }
    const int32_t volume = mvVideoEngine::s_GetVolume();
    // The volume is shared by all movies and may change during play, so it is compared on each
    // update and passed on only when it differs. It is a percentage: 75 becomes 0.75 on both
    // channels.
    if (volume != m_soundVolume)
    {
        m_soundVolume = volume;
        plAudioSetStreamVolumeLevels(m_sound, volume * 0.01f, volume * 0.01f);
    }
    // The stream starts once a tenth of a second of sound waits (or the movie has shown its end),
    // so that its first buffers are not cut short.
    m_soundQueued += ready;
    // At 44100 frames a second the threshold is 4410. A soundtrack of only 2000 frames would never
    // reach it and starts through m_finished instead.
    if (!m_soundStarted && m_soundQueued > 0 && (m_soundQueued >= m_soundRate / 10 || m_finished))
    {
        m_soundStarted = true;
        plAudioStartStream(m_sound);
    }
    plAudioServiceStreams();
}

// Also serves looping, where Update calls it on the last frame. It does not touch the pause state.
void mvMovie::Rewind()
{
    if (m_handle) plMovieGoto(m_handle, 1);
    m_finished = m_opened ? 0 : 1; // a movie that did not open stays finished
}

// Drops earlier subtitles along with their callback. The new object is kept even if loading fails,
// so the result only tells the caller whether there is text to show. A null callback is allowed;
// Update checks for it.
bool mvMovie::SetSubtitles(const char* fileName, mvSubtitleCallback callback, void* user)
{
    delete m_subtitles;
    m_subtitles = new mvSubtitle;
    m_subtitleCallback = callback;
    m_userData = user;
    return m_subtitles->Load(fileName, static_cast<float>(GetDuration()));
}

// Milliseconds of the last frame shown, from a rate given as a fraction. At 30000/1001, frame 300
// gives 300 x 1000 x 1001 / 30000 = 10010. The product is taken in 64 bits because at that rate it
// passes the 32-bit limit after about 4300 frames.
uint32_t mvMovie::GetTime() const
{
    if (!m_handle) return 0;
    const uint64_t rate = plMovieFrameRate(m_handle);
    if (rate == 0) return 0;
    return static_cast<uint32_t>(uint64_t{plMovieLastFrame(m_handle)} * 1000u * plMovieFrameRateDivisor(m_handle) /
                                 rate);
}

// The same sum over the frame count: 250 frames at 25/1 last 10000 ms. It is 0 when the movie did
// not open, which SetSubtitles then hands to the loader as the length.
uint32_t mvMovie::GetDuration() const
{
    if (!m_handle) return 0;
    const uint64_t rate = plMovieFrameRate(m_handle);
    if (rate == 0) return 0;
    return static_cast<uint32_t>(uint64_t{plMovieFrameCount(m_handle)} * 1000u *
                                 plMovieFrameRateDivisor(m_handle) / rate);
}

mvMovieTexture::mvMovieTexture(const char* fileName, const mgTextureDxPtr& texture, bool preload)
    : mvMovie(fileName, preload, false), m_texture(texture)
{
}

// Leaves the texture empty for a derived class to supply; until then CopyFrame does nothing.
mvMovieTexture::mvMovieTexture(const char* fileName, bool preload, bool alpha) : mvMovie(fileName, preload, alpha)
{
}

mvMovieTexture::~mvMovieTexture() = default;

// Formats with and without an alpha channel share a copy type when their bits are laid out alike.
// Grey doubles as the answer for any format not listed, and CopyFrame takes it as the sign to
// warn.
int32_t mvMovieTexture::s_CopyTypeForFormat(uint32_t surfaceFormat)
{
    switch (surfaceFormat)
    {
    case pl3DFMT_A8R8G8B8:
    case pl3DFMT_X8R8G8B8: return PLMOVIE_COPY_ARGB8888;
    case pl3DFMT_R5G6B5: return PLMOVIE_COPY_RGB565;
    case pl3DFMT_X1R5G5B5:
    case pl3DFMT_A1R5G5B5: return PLMOVIE_COPY_ARGB1555;
    case pl3DFMT_A4R4G4B4: return PLMOVIE_COPY_ARGB4444;
    default: return PLMOVIE_COPY_GREY8;
    }
}

void mvMovieTexture::CopyFrame()
{
    // Between frames the texture keeps its last picture, so the lock and copy are skipped.
    if (!m_opened || !m_newFrame || !m_texture) return;
    void* bits = nullptr;
    uint32_t pitch = 0;
    pl3DSurfaceDesc desc{};
    if (!m_texture->LockSurface(0, bits, pitch, desc)) return;
    const int32_t type = s_CopyTypeForFormat(desc.format);
    if (type == PLMOVIE_COPY_GREY8) kxERROR(kxERR_WARNING, "surface format not implemented in Bink SDK");
    // The texture may be smaller than the movie (a frame widget's size): only its rows and columns.
    plMovieCopyToBuffer(m_handle, bits, static_cast<int32_t>(pitch), static_cast<int32_t>(desc.width),
                        static_cast<int32_t>(desc.height), 0, 0, type);
    m_texture->UnlockSurface();
}

// Returns the corners as inclusive pixel positions. With fit the movie is scaled to touch the
// screen on one axis and centred on the other, keeping its shape; without it the size is
// unchanged.
mvMovieCorners mvFitMovie(uint32_t screenWidth, uint32_t screenHeight, uint32_t movieWidth, uint32_t movieHeight,
                          bool fit)
{
    const int64_t W = screenWidth, H = screenHeight, w = movieWidth, h = movieHeight;
    int64_t left = 0, top = 0, width = w, height = h;
    // A movie with a zero side goes to the centring branch, which avoids dividing by zero below.
    if (fit && w > 0 && h > 0)
    {
        // Compares the shapes by cross-multiplying, with no rounding. For 1920x800 on 1024x768,
        // 1474560 > 819200, so the height becomes 800 x 1024 / 1920 = 426 and top is 171. For
        // 640x480 on 1920x1080 the other branch gives width 1440 and left 240.
        if (w * H > W * h) // wider than the screen
        {
            width = W;
            height = h * W / w;
            top = (H - height) / 2;
        }
        else
        {
            width = w * H / h;
            height = H;
            left = (W - width) / 2;
        }
    }
    else
    {
        // Signed: a movie larger than the screen is centred over it.
        left = (W - w) / 2;
        top = (H - h) / 2;
    }
    // The last pixel is part of the rectangle, hence the -1: top 171 with height 426 ends at 596.
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width - 1),
            static_cast<float>(top + height - 1)};
}

// The alpha flag matters only for the X8R8G8B8 back buffer; the other cases ignore it. The result
// is the format number handed to CreateDynamicUnique.
int32_t mvMovieScreen::s_TextureFormatFor(uint32_t backBufferFormat, bool alpha)
{
    switch (backBufferFormat)
    {
    case pl3DFMT_X8R8G8B8: return alpha ? 10 : 11;
    case pl3DFMT_R5G6B5: return 4;
    case pl3DFMT_X1R5G5B5:
    case pl3DFMT_A4R4G4B4: return 7;
    case pl3DFMT_A1R5G5B5: return 5;
    default: return 10;
    }
}

mvMovieScreen::mvMovieScreen(const char* fileName, float left, float top, float right, float bottom, float z,
                             bool preload, bool alpha)
    : mvMovieTexture(fileName, preload, alpha), m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_z(z)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // Without an opened movie or a texture control m_texture stays empty, and Render then draws
    // nothing.
    if (!m_opened || !engine || !engine->GetTextureCtrl()) return;
    const int32_t format = s_TextureFormatFor(engine->GetBackBufferDesc().format, alpha);
    m_texture = engine->GetTextureCtrl()->CreateDynamicUnique(static_cast<uint32_t>(plMovieWidth(m_handle)),
                                                              static_cast<uint32_t>(plMovieHeight(m_handle)),
                                                              format, 1, false);
}

mvMovieScreen::~mvMovieScreen()
{
    // The engine is looked up again because it may have gone since the constructor ran.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (m_texture && engine && engine->GetTextureCtrl()) engine->GetTextureCtrl()->Remove(m_texture.get());
}

// Copies first, so a frame decoded by the last Update appears at once. It draws on every call, new
// frame or not, since the texture still holds the previous picture.
void mvMovieScreen::Render()
{
    CopyFrame();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!m_opened || !m_texture || !engine || !engine->GetDraw2D()) return;
    // The frame's texture has the movie's size: stretched over the rectangle (a fitted full-screen
    // movie is larger than its frames).
    engine->GetDraw2D()->DrawTexture(mmPnt2<float>(m_left, m_top), mmPnt2<float>(m_right, m_bottom), m_z,
                                     m_texture.get(), false, nullptr);
}

// The base gets an empty rectangle because the movie's size is known only once it is open; the
// real corners are filled in below. They are worked out once, so a later change of the back buffer
// does not move the picture.
mvMovieFullScreen::mvMovieFullScreen(const char* fileName, float z, bool fit)
    : mvMovieScreen(fileName, 0.0f, 0.0f, 0.0f, 0.0f, z, false, false)
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine()) m_backBuffer = engine->GetBackBufferDesc();
    if (!m_opened) return;
    const mvMovieCorners corners =
        mvFitMovie(m_backBuffer.width, m_backBuffer.height, static_cast<uint32_t>(plMovieWidth(m_handle)),
                   static_cast<uint32_t>(plMovieHeight(m_handle)), fit);
    m_left = corners.left;
    m_top = corners.top;
    m_right = corners.right;
    m_bottom = corners.bottom;
}
