/*
 * Plays a movie's video, and its sound when switched on, by running FFmpeg over the caller's read
 * and seek callbacks. plMovieOpen sets up the demuxer and video decoder; the caller then asks
 * plMovieIsFrameDue, decodes with plMovieDoFrame, converts with plMovieCopyToBuffer and moves on
 * with plMovieNextFrame, which returns to frame 1 after the last. Audio packets are met only while
 * DecodeNext reads toward a video frame, so sound queues up as frames are decoded and
 * plMovieReadSound empties the queue. The state sits in plMovie without a lock, so calls on one
 * movie must not overlap.
 */
#include "PLATFORM/Movie/plMovie.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

// Has to stay at one address: the AVIO context holds a pointer to the movie, and a preloaded
// source holds a pointer to its `memory` member. plMovieClose frees it together with what it owns.
struct plMovie
{
    plMovieIO io;                 // the caller's file
    std::vector<uint8_t> preload; // the whole file, with PLMOVIE_PRELOAD
    // Points into `preload`, which therefore must not change once the demuxer is reading.
    plMovieMemory memory;         // reads the preloaded file
    plMovieIO source;             // what the demuxer reads: io, or memory over preload

    AVIOContext* avio = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;   // the decoder's output
    AVFrame* picture = nullptr; // the last frame decoded
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> converted; // a frame in a copy type's layout
    int stream = -1;
    bool flushed = false; // the end of the file was met and the decoder drained

    int32_t width = 0;
    int32_t height = 0;
    // Taken from the container or counted from the packets, and lowered by plMovieDoFrame when the
    // stream ends sooner.
    uint32_t frameCount = 0;
    // The frame wanted, from 1. It runs ahead of `decoded` until plMovieDoFrame catches up.
    uint32_t current = 1;
    uint32_t decoded = 0; // frames decoded since frame 1: the number of the frame in picture
    // Frames per second are rate / divisor, kept as a fraction so that 30000 / 1001 stays exact.
    uint32_t rate = 0;
    uint32_t divisor = 1;
    bool alphaAsked = false; // opened with PLMOVIE_ALPHA
    bool alpha = false;      // and the stream has an alpha plane
    bool audio = false;
    bool soundOn = false;

    // The sound, decoded while sound is on.
    int audioStream = -1;
    AVCodecContext* audioDecoder = nullptr;
    AVFrame* audioFrame = nullptr;
    SwrContext* resampler = nullptr;
    // Stays set for the life of the movie, so that a failed open is not tried again at each audio
    // packet.
    bool audioFailed = false; // the audio could not be decoded: the movie plays silent
    uint32_t soundRate = 0;
    std::deque<int16_t> sound; // interleaved stereo
    std::vector<int16_t> resampled;

    bool clockStarted = false;
    int64_t clockStart = 0;
    int64_t clockBase = 0; // clockBase + current: frames shown since the clock started, this one included
};

namespace
{

// Gives 0 at the end of the data, which AvRead turns into FFmpeg's end-of-file code.
int MemoryRead(void* user, uint8_t* buffer, int size)
{
    auto* m = static_cast<plMovieMemory*>(user);
    if (size <= 0 || m->position >= m->size) return 0;
    size_t n = std::min(static_cast<size_t>(size), m->size - m->position);
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return static_cast<int>(n);
}

int64_t MemorySeek(void* user, int64_t offset, int whence)
{
    auto* m = static_cast<plMovieMemory*>(user);
    int64_t base = 0;
    // A question about the size, which leaves the position where it is.
    if (whence == PLMOVIE_SEEK_SIZE) return static_cast<int64_t>(m->size);
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(m->position);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(m->size);
    else if (whence != SEEK_SET)
        return -1;
    // The overflow test comes before the sum, since a signed overflow in base + offset would be
    // undefined.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    int64_t to = base + offset;
    // A target past the end is answered as asked, but the position stops at the size, so the next
    // read gives 0.
    m->position = static_cast<size_t>(std::min<int64_t>(to, static_cast<int64_t>(m->size)));
    return to;
}

int AvRead(void* opaque, uint8_t* buffer, int size)
{
    auto* movie = static_cast<plMovie*>(opaque);
    int n = movie->source.read(movie->source.user, buffer, size);
    // FFmpeg wants an error code for the end of the file, not a count of 0, and a separate one for
    // a failed read. The minimum keeps a callback that reports too much from claiming more than
    // the buffer holds.
    if (n < 0) return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : std::min(n, size);
}

int64_t AvSeek(void* opaque, int64_t offset, int whence)
{
    auto* movie = static_cast<plMovie*>(opaque);
    // AVSEEK_FORCE is a flag bit mixed into whence; left in, it would defeat the comparisons here
    // and in the callback.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) whence = PLMOVIE_SEEK_SIZE;
    if (!movie->source.seek) return -1;
    return movie->source.seek(movie->source.user, offset, whence);
}

void Fail(std::string* why, const std::string& text)
{
    if (why) *why = text;
}

// Reads the rest of the caller's file into memory.
bool ReadWhole(plMovie* movie)
{
    int64_t size = movie->io.seek ? movie->io.seek(movie->io.user, 0, PLMOVIE_SEEK_SIZE) : -1;
    // The size is only a hint that saves reallocation: reading goes on until the callback gives 0,
    // and a size of 2 GiB or more, or an unknown one, reserves nothing.
    if (size > 0 && size < (int64_t(1) << 31)) movie->preload.reserve(static_cast<size_t>(size));
    uint8_t chunk[65536];
    for (;;)
    {
        int n = movie->io.read(movie->io.user, chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) return true;
        movie->preload.insert(movie->preload.end(), chunk, chunk + std::min<int>(n, sizeof chunk));
    }
}

// A format FFmpeg has no description for, such as -1 for none, counts as having no alpha.
bool HasAlphaPlane(int format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// Also true for zero and negative sizes. It is asked for the size in the header and again for each
// decoded frame, since a stream can change size midway.
bool TooLarge(int w, int h)
{
    return w <= 0 || h <= 0 || w > PLMOVIE_MAX_SIDE || h > PLMOVIE_MAX_SIDE;
}

// FFmpeg's free calls accept null and leave null behind, so this works on half-opened audio and
// may be repeated. The null audioDecoder is what tells OpenAudio that the audio is closed.
void CloseAudio(plMovie* m)
{
    swr_free(&m->resampler);
    av_frame_free(&m->audioFrame);
    avcodec_free_context(&m->audioDecoder);
    m->soundRate = 0;
    m->sound.clear();
}

// Opens the audio decoder and the resampler to 16-bit stereo; false (and the movie silent) when the
// stream cannot be decoded.
bool OpenAudio(plMovie* m)
{
    // Already open: DecodeAudio comes through here for each packet while sound is on.
    if (m->audioDecoder) return true;
    if (m->audioStream < 0 || m->audioFailed) return false;
    const AVCodecParameters* par = m->format->streams[m->audioStream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    m->audioDecoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = m->audioDecoder && avcodec_parameters_to_context(m->audioDecoder, par) >= 0;
    if (ok)
    {
        m->audioDecoder->thread_count = 1;
        ok = avcodec_open2(m->audioDecoder, codec, nullptr) >= 0 && m->audioDecoder->sample_rate > 0 &&
             m->audioDecoder->ch_layout.nb_channels > 0;
    }
    if (ok)
    {
        const int inRate = m->audioDecoder->sample_rate;
        // Rates from 8000 to 96000 Hz are kept and others are resampled to 48000: 44100 stays
        // 44100, 192000 becomes 48000.
        m->soundRate = (inRate >= 8000 && inRate <= 96000) ? static_cast<uint32_t>(inRate) : 48000u;
        AVChannelLayout in{};
        // A stream that gives only a channel count gets the usual layout for that count, because
        // the mix to stereo needs to know which speaker each channel is.
        if (m->audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, m->audioDecoder->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &m->audioDecoder->ch_layout);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        ok = swr_alloc_set_opts2(&m->resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(m->soundRate), &in,
                                 m->audioDecoder->sample_fmt, inRate, 0, nullptr) >= 0 &&
             swr_init(m->resampler) >= 0;
        av_channel_layout_uninit(&in);
        m->audioFrame = ok ? av_frame_alloc() : nullptr;
        ok = ok && m->audioFrame;
    }
    if (!ok)
    {
        CloseAudio(m);
        m->audioFailed = true;
    }
    return ok;
}

// Keeps count stereo frames, dropping the oldest beyond the limit.
void KeepSound(plMovie* m, const int16_t* samples, int count)
{
    m->sound.insert(m->sound.end(), samples, samples + 2 * static_cast<size_t>(count));
    // The limit counts single samples, two to a stereo frame: each 1000 ms allowed at 48000 Hz is
    // 96000 entries.
    const size_t limit = 2 * static_cast<size_t>(m->soundRate) * PLMOVIE_MAX_SOUND_MS / 1000;
    if (m->sound.size() > limit) m->sound.erase(m->sound.begin(), m->sound.end() - static_cast<ptrdiff_t>(limit));
}

// Resamples what the audio decoder gives; the frames it refuses are skipped.
void DrainAudio(plMovie* m)
{
    while (avcodec_receive_frame(m->audioDecoder, m->audioFrame) == 0)
    {
        const AVFrame* f = m->audioFrame;
        // The resampler was set up for the rate the decoder opened with, so a frame of another
        // rate is left out.
        if (f->nb_samples > 0 && f->sample_rate == m->audioDecoder->sample_rate)
        {
            // An upper bound that includes samples the resampler still holds back, so `resampled`
            // has room for whatever the conversion gives; `got` is the real count.
            const int room = swr_get_out_samples(m->resampler, f->nb_samples);
            if (room > 0)
            {
                m->resampled.resize(2 * static_cast<size_t>(room));
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m->resampled.data())};
                const int got = swr_convert(m->resampler, out, room, const_cast<const uint8_t**>(f->extended_data),
                                            f->nb_samples);
                if (got > 0) KeepSound(m, m->resampled.data(), got);
            }
        }
        av_frame_unref(m->audioFrame);
    }
}

// An audio packet met on the way to the frames; null flushes the decoder at the end of the file.
void DecodeAudio(plMovie* m, const AVPacket* packet)
{
    // With sound off the packets are dropped undecoded. The decoder is opened here if it is not
    // open yet.
    if (!m->soundOn || !OpenAudio(m)) return;
    // EAGAIN means the decoder takes no input until its finished frames are fetched; the packet
    // was not consumed and is sent once more after draining.
    if (avcodec_send_packet(m->audioDecoder, packet) == AVERROR(EAGAIN))
    {
        DrainAudio(m);
        avcodec_send_packet(m->audioDecoder, packet);
    }
    DrainAudio(m);
}

// Decodes the next frame of the stream into movie->picture; false at the end or on a damaged stream.
bool DecodeNext(plMovie* m)
{
    // Asks the decoder for a frame first and reads another packet only when it wants input,
    // because one packet may give no frame or several.
    for (;;)
    {
        int r = avcodec_receive_frame(m->decoder, m->frame);
        if (r == 0)
        {
            if (TooLarge(m->frame->width, m->frame->height) || m->frame->format < 0)
            {
                av_frame_unref(m->frame);
                continue; // a frame the movie cannot show
            }
            // The move overwrites `picture` without releasing it, so the old frame is released
            // first. Until this point the last good picture stays available, even when decoding
            // fails.
            av_frame_unref(m->picture);
            av_frame_move_ref(m->picture, m->frame);
            return true;
        }
        // EAGAIN after the drain, the decoder's own end of file and real errors all finish here;
        // `flushed` lets plMovieDoFrame tell the end from damage.
        if (r != AVERROR(EAGAIN) || m->flushed) return false;
        r = av_read_frame(m->format, m->packet);
        if (r < 0)
        {
            // A null packet makes the decoder hand out the frames it still holds, so the loop goes
            // on until those are used up. A read error is treated as the end of the file too.
            m->flushed = true;
            avcodec_send_packet(m->decoder, nullptr);
            DecodeAudio(m, nullptr);
            continue;
        }
        if (m->packet->stream_index == m->stream)
            avcodec_send_packet(m->decoder, m->packet); // a packet the decoder refuses is skipped
        else if (m->packet->stream_index == m->audioStream)
            DecodeAudio(m, m->packet);
        av_packet_unref(m->packet);
    }
}

// Takes the demuxer and decoders back to the first frame. `picture` and the queued sound are kept,
// so the old image can still be copied and the tail still heard; `current` is the caller's to set.
bool SeekToStart(plMovie* m)
{
    AVStream* st = m->format->streams[m->stream];
    // Streams need not start at time 0. If the seek by time fails, the second attempt goes to byte
    // 0 of the file.
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (av_seek_frame(m->format, m->stream, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m->format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Without this flush a drained decoder would go on answering end of file, and frames from
    // before the seek could come out after it.
    avcodec_flush_buffers(m->decoder);
    if (m->audioDecoder)
    {
        avcodec_flush_buffers(m->audioDecoder);
        // The resampler's delayed samples belong to the end just left.
        swr_close(m->resampler);
        if (swr_init(m->resampler) < 0)
        {
            CloseAudio(m);
            m->audioFailed = true;
        }
    }
    m->flushed = false;
    m->decoded = 0;
    return true;
}

// Layouts by memory order: BGRA bytes are a little-endian 0xAARRGGBB word. The 555 and 444 formats
// carry no alpha, so plMovieCopyToBuffer fills those bits itself.
AVPixelFormat OutputFormat(int32_t type)
{
    switch (type)
    {
    case PLMOVIE_COPY_ARGB8888:
        return AV_PIX_FMT_BGRA;
    case PLMOVIE_COPY_RGB565:
        return AV_PIX_FMT_RGB565LE;
    case PLMOVIE_COPY_ARGB1555:
        return AV_PIX_FMT_RGB555LE;
    case PLMOVIE_COPY_ARGB4444:
        return AV_PIX_FMT_RGB444LE;
    default:
        return AV_PIX_FMT_GRAY8;
    }
}

} // namespace

// The result keeps the pointer, so `memory` and the bytes it describes must outlive the movie that
// reads them.
plMovieIO plMovieMemoryIO(plMovieMemory* memory)
{
    plMovieIO io;
    io.user = memory;
    io.read = &MemoryRead;
    io.seek = &MemorySeek;
    return io;
}

// 0 marks an unknown copy type, which plMovieCopyToBuffer replaces with grey.
int32_t plMovieBytesPerPixel(int32_t copyType)
{
    switch (copyType)
    {
    case PLMOVIE_COPY_GREY8:
        return 1;
    case PLMOVIE_COPY_ARGB8888:
        return 4;
    case PLMOVIE_COPY_RGB565:
    case PLMOVIE_COPY_ARGB1555:
    case PLMOVIE_COPY_ARGB4444:
        return 2;
    default:
        return 0;
    }
}

// The name as given comes first, then the same name with .webm: "movies/intro.avi" adds
// "movies/intro.webm". A dot before the last slash belongs to a directory, so "a.b/intro" becomes
// "a.b/intro.webm". A name already ending in .webm is listed once.
std::vector<std::string> plMovieCandidateNames(const std::string& name)
{
    std::vector<std::string> names{name};
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? name.substr(0, dot)
                           : name;
    std::string other = stem + ".webm";
    if (other != name) names.push_back(other);
    return names;
}

// Also cleans up after a plMovieOpen that failed partway, so each member may still be null.
void plMovieClose(plMovie* movie)
{
    if (!movie) return;
    CloseAudio(movie);
    sws_freeContext(movie->scaler);
    av_frame_free(&movie->picture);
    av_frame_free(&movie->frame);
    av_packet_free(&movie->packet);
    avcodec_free_context(&movie->decoder);
    // The demuxer goes before the AVIO context it reads through, and the caller's file is closed
    // last.
    avformat_close_input(&movie->format);
    if (movie->avio)
    {
        // FFmpeg may have replaced the buffer given at open, so the one to free is whichever the
        // context holds now; freeing the context does not free it.
        av_freep(&movie->avio->buffer);
        avio_context_free(&movie->avio);
    }
    if (movie->io.close) movie->io.close(movie->io.user);
    delete movie;
}

// Takes over `io` at once: its close callback runs on failure too, even when there is no read
// callback, so the caller must not close the file again.
plMovie* plMovieOpen(const plMovieIO& io, uint32_t flags, std::string* why)
{
    if (!io.read)
    {
        Fail(why, "no read callback");
        if (io.close) io.close(io.user);
        return nullptr;
    }
    // This level holds for the whole process, not just for this movie.
    av_log_set_level(AV_LOG_QUIET);
    auto* m = new plMovie;
    m->io = io;
    m->source = io;
    auto fail = [&](const std::string& text)
    {
        Fail(why, text);
        plMovieClose(m);
        return nullptr;
    };
    if (flags & PLMOVIE_PRELOAD)
    {
        if (!ReadWhole(m)) return fail("the file could not be read");
        m->memory.data = m->preload.data();
        m->memory.size = m->preload.size();
        m->source = plMovieMemoryIO(&m->memory);
    }
    const int bufferSize = 32768;
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
    m->avio = buffer ? avio_alloc_context(buffer, bufferSize, 0, m, &AvRead, nullptr, &AvSeek) : nullptr;
    if (!m->avio)
    {
        // The buffer belongs to the AVIO context only once that exists; until then it is released
        // here.
        av_free(buffer);
        return fail("out of memory");
    }
    m->format = avformat_alloc_context();
    if (!m->format) return fail("out of memory");
    m->format->pb = m->avio;
    // Tells FFmpeg that the AVIO context is ours, so closing the demuxer leaves it for
    // plMovieClose.
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m->format, nullptr, nullptr, nullptr) < 0)
        return fail("not a movie file"); // the format context is freed by the call
    if (avformat_find_stream_info(m->format, nullptr) < 0) return fail("the streams could not be read");
    const AVCodec* codec = nullptr;
    m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m->stream < 0 || !codec) return fail("no video stream that can be decoded");
    // FFmpeg's own VP8 and VP9 decoders drop the alpha plane that WebM carries beside the picture;
    // libvpx's decoders read it.
    if (flags & PLMOVIE_ALPHA)
    {
        // If this FFmpeg build lacks the libvpx decoder, the codec found above stays in use.
        const AVCodecID id = m->format->streams[m->stream]->codecpar->codec_id;
        const char* withAlpha = id == AV_CODEC_ID_VP8   ? "libvpx"
                                : id == AV_CODEC_ID_VP9 ? "libvpx-vp9"
                                                        : nullptr;
        if (const AVCodec* vpx = withAlpha ? avcodec_find_decoder_by_name(withAlpha) : nullptr) codec = vpx;
    }
    // No decoder is asked for here, so plMovieHasAudio can be true for a stream that OpenAudio
    // then fails to open.
    m->audioStream = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, m->stream, nullptr, 0);
    m->audio = m->audioStream >= 0;
    if (!m->audio) m->audioStream = -1;
    AVStream* st = m->format->streams[m->stream];
    AVCodecParameters* par = st->codecpar;
    if (TooLarge(par->width, par->height))
        return fail("frame size " + std::to_string(par->width) + " x " + std::to_string(par->height) +
                    " outside 1 to " + std::to_string(PLMOVIE_MAX_SIDE));
    // The average rate is preferred and the stream's base rate is the fallback. A zero rate is
    // refused because plMovieIsFrameDue could not time frames with it.
    AVRational r = st->avg_frame_rate;
    if (r.num <= 0 || r.den <= 0) r = st->r_frame_rate;
    if (r.num <= 0 || r.den <= 0) return fail("frame rate 0");
    m->width = par->width;
    m->height = par->height;
    m->rate = static_cast<uint32_t>(r.num);
    m->divisor = static_cast<uint32_t>(r.den);

    m->decoder = avcodec_alloc_context3(codec);
    if (!m->decoder || avcodec_parameters_to_context(m->decoder, par) < 0) return fail("out of memory");
    // Must be set before avcodec_open2, which sets up the threading.
    m->decoder->thread_count = 1;
    if (avcodec_open2(m->decoder, codec, nullptr) < 0) return fail("the decoder did not open");
    m->packet = av_packet_alloc();
    m->frame = av_frame_alloc();
    m->picture = av_frame_alloc();
    if (!m->packet || !m->frame || !m->picture) return fail("out of memory");

    if (st->nb_frames > 0 && st->nb_frames <= UINT32_MAX)
        m->frameCount = static_cast<uint32_t>(st->nb_frames);
    else
    {
        // The container does not say: count the video packets once and come back.
        uint32_t count = 0;
        // Reads the whole file without decoding, leaving the demuxer at the end, so the source
        // must be able to seek back. A packet need not give a frame, and plMovieDoFrame corrects a
        // count that is too high.
        while (av_read_frame(m->format, m->packet) >= 0)
        {
            if (m->packet->stream_index == m->stream && count < UINT32_MAX) ++count;
            av_packet_unref(m->packet);
        }
        m->frameCount = count;
        if (count > 0 && !SeekToStart(m)) return fail("the movie cannot go back to its start");
    }
    if (m->frameCount == 0) return fail("no frames");
    // WebM marks a stream with an alpha plane; other streams say it in their pixel format.
    const AVDictionaryEntry* alphaMode = av_dict_get(st->metadata, "alpha_mode", nullptr, 0);
    m->alphaAsked = (flags & PLMOVIE_ALPHA) != 0;
    // Without PLMOVIE_ALPHA this stays false even for a stream that has alpha, and 32-bit copies
    // are made opaque.
    m->alpha = m->alphaAsked &&
               ((alphaMode && std::strcmp(alphaMode->value, "1") == 0) || HasAlphaPlane(m->decoder->pix_fmt));
    return m;
}

int32_t plMovieWidth(const plMovie* movie)
{
    return movie->width;
}
int32_t plMovieHeight(const plMovie* movie)
{
    return movie->height;
}
uint32_t plMovieFrameCount(const plMovie* movie)
{
    return movie->frameCount;
}
uint32_t plMovieCurrentFrame(const plMovie* movie)
{
    return movie->current;
}
// 0 before the first frame and again after a return to the start, although the old picture can
// still be copied then.
uint32_t plMovieLastFrame(const plMovie* movie)
{
    return movie->decoded;
}
uint32_t plMovieFrameRate(const plMovie* movie)
{
    return movie->rate;
}
uint32_t plMovieFrameRateDivisor(const plMovie* movie)
{
    return movie->divisor;
}
bool plMovieHasAlpha(const plMovie* movie)
{
    return movie->alpha;
}
bool plMovieHasAudio(const plMovie* movie)
{
    return movie->audio;
}
// Switching on opens the audio at once, so plMovieSoundRate has its answer before the next frame.
// Switching off empties the queue but keeps the decoder open.
void plMovieSetSoundOnOff(plMovie* movie, bool on)
{
    movie->soundOn = on;
    if (on)
        OpenAudio(movie);
    else
        movie->sound.clear();
}
bool plMovieIsSoundOn(const plMovie* movie)
{
    return movie->soundOn;
}
uint32_t plMovieSoundRate(const plMovie* movie)
{
    return movie->soundOn && movie->audioDecoder ? movie->soundRate : 0;
}
uint32_t plMovieSoundFramesReady(const plMovie* movie)
{
    return static_cast<uint32_t>(movie->sound.size() / 2);
}
// Counts are stereo frames, so `out` needs room for 2 x maxFrames samples. With 1000 samples
// queued, asking for 300 frames copies 600 samples and leaves 400.
uint32_t plMovieReadSound(plMovie* movie, int16_t* out, uint32_t maxFrames)
{
    if (!out) return 0;
    const uint32_t frames = std::min<uint32_t>(maxFrames, plMovieSoundFramesReady(movie));
    const auto end = movie->sound.begin() + 2 * static_cast<ptrdiff_t>(frames);
    std::copy(movie->sound.begin(), end, out);
    movie->sound.erase(movie->sound.begin(), end);
    return frames;
}

bool plMovieIsFrameDue(plMovie* movie, int64_t nowMs)
{
    if (!movie->clockStarted)
    {
        movie->clockStarted = true;
        movie->clockStart = nowMs;
        // Makes the current frame number 1 of the clock whatever its number in the movie, so the
        // first call answers true.
        movie->clockBase = 1 - static_cast<int64_t>(movie->current);
    }
    // Frame k (from 1) of the clock is due (k - 1) x 1000 x divisor / rate ms after its start, exactly:
    // never before its time.
    const __int128 frames = movie->clockBase + movie->current - 1;
    // Both sides are multiplied out instead of divided, and 128 bits hold the products. At 30000 /
    // 1001 the fourth frame needs ms x 30000 >= 3 x 1000 x 1001, which is 100.1 ms, so it is due
    // at 101.
    return static_cast<__int128>(nowMs - movie->clockStart) * movie->rate >= frames * 1000 * movie->divisor;
}

// Moving the start by the length of a pause keeps frames from falling due for the time spent
// paused. It has no effect before the clock starts.
void plMovieShiftClock(plMovie* movie, int64_t ms)
{
    if (movie && movie->clockStarted)
        movie->clockStart += ms;
}

// Does no work if the current frame is already decoded. When several frames behind, it decodes
// each one on the way, since later frames may build on earlier ones.
bool plMovieDoFrame(plMovie* movie)
{
    while (movie->decoded < movie->current)
    {
        if (!DecodeNext(movie))
        {
            // The stream ended before its announced count: it has the frames it gave.
            if (movie->flushed && movie->decoded > 0)
            {
                // If 100 frames were announced and 98 came, both numbers become 98, the picture
                // stays on frame 98 and the next plMovieNextFrame goes back to the start.
                movie->frameCount = movie->decoded;
                movie->current = movie->decoded;
                return true;
            }
            return false;
        }
        ++movie->decoded;
    }
    return movie->decoded == movie->current;
}

void plMovieNextFrame(plMovie* movie)
{
    if (movie->current < movie->frameCount)
        ++movie->current;
    else
        plMovieGoto(movie, 1);
}

bool plMovieGoto(plMovie* movie, uint32_t frame)
{
    if (frame != 1) return false;
    // Frame 1 comes when the frame after the last shown would have come.
    movie->clockBase += movie->decoded;
    movie->current = 1;
    // Nothing has been decoded since the start, so there is no need to seek.
    if (movie->decoded == 0) return true;
    return SeekToStart(movie);
}

bool plMovieCopyToBuffer(plMovie* movie, void* dest, int32_t pitch, int32_t destWidth, int32_t destHeight,
                         int32_t x, int32_t y, int32_t copyType, int32_t* usedType)
{
    if (plMovieBytesPerPixel(copyType) == 0) copyType = PLMOVIE_COPY_GREY8;
    // Reported even when the copy then fails.
    if (usedType) *usedType = copyType;
    AVFrame* pic = movie->picture;
    if (!dest || !pic || !pic->data[0] || pitch <= 0 || x < 0 || y < 0) return false;
    const int32_t bpp = plMovieBytesPerPixel(copyType);
    int32_t w = std::min<int32_t>(pic->width, movie->width);
    int32_t h = std::min<int32_t>(pic->height, movie->height);
    // The row pitch limits the columns as well as the width does. A 640-pixel frame at x = 10 in a
    // 600-pixel buffer of pitch 2048, 4 bytes a pixel, gets min(640, 590, 502) = 502 columns.
    int32_t columns = std::min<int64_t>({int64_t(w), int64_t(destWidth) - x, int64_t(pitch) / bpp - x});
    int32_t rows = std::min<int64_t>(int64_t(h), int64_t(destHeight) - y);
    if (columns <= 0 || rows <= 0) return false;

    // The scaler is reused while sizes and formats stay the same. Otherwise the call below frees
    // it and makes another, so its answer must replace the stored pointer even when it is null.
    const AVPixelFormat out = OutputFormat(copyType);
    // Same size, no scaling: the converter's fast paths (SIMD for 4:2:0 into RGB) are allowed.
    movie->scaler = sws_getCachedContext(movie->scaler, pic->width, pic->height,
                                         static_cast<AVPixelFormat>(pic->format), pic->width, pic->height,
                                         out, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!movie->scaler) return false;
    auto* base = static_cast<uint8_t*>(dest);
    uint8_t* target = base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp;
    // A frame that fits whole is converted straight into the buffer; else through a frame of its own,
    // of which the rows and columns that fit are copied.
    const bool direct = columns == pic->width && rows == pic->height;
    // Rounds the row up to a multiple of 32 bytes: 101 pixels of 2 bytes are 202, stored as 224.
    const int stride = (pic->width * bpp + 31) & ~31;
    if (!direct) movie->converted.resize(static_cast<size_t>(stride) * pic->height);
    uint8_t* planes[4] = {direct ? target : movie->converted.data(), nullptr, nullptr, nullptr};
    int strides[4] = {direct ? pitch : stride, 0, 0, 0};
    if (sws_scale(movie->scaler, pic->data, pic->linesize, 0, pic->height, planes, strides) <= 0)
        return false;

    // Opaque unless the movie carries alpha (the converter gives opaque pixels for a picture without
    // an alpha plane).
    const bool hasAlpha = HasAlphaPlane(pic->format);
    // The picture's own alpha would otherwise reach a caller who did not ask for it.
    const bool opaque32 = copyType == PLMOVIE_COPY_ARGB8888 && hasAlpha && !movie->alphaAsked;
    // These two are opaque even for a movie opened with alpha, as the converted pixels have none.
    const bool opaque16 = copyType == PLMOVIE_COPY_ARGB1555 || copyType == PLMOVIE_COPY_ARGB4444;
    for (int32_t row = 0; row < rows; ++row)
    {
        uint8_t* to = target + static_cast<size_t>(row) * pitch;
        if (!direct)
            std::memcpy(to, movie->converted.data() + static_cast<size_t>(row) * stride, static_cast<size_t>(columns) * bpp);
        if (opaque32)
            for (int32_t c = 0; c < columns; ++c)
                to[c * 4 + 3] = 0xFF;
        else if (opaque16)
        {
            // The mask sets just the alpha bits: white in 1555 goes from 0x7FFF to 0xFFFF, red in
            // 4444 from 0x0F00 to 0xFF00.
            const uint16_t mask = copyType == PLMOVIE_COPY_ARGB1555 ? 0x8000 : 0xF000;
            for (int32_t c = 0; c < columns; ++c)
            {
                uint16_t v;
                // Copied through a local because an odd pitch or address may leave the pixel
                // unaligned.
                std::memcpy(&v, to + c * 2, 2);
                v |= mask;
                std::memcpy(to + c * 2, &v, 2);
            }
        }
    }
    return true;
}
