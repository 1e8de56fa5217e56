/*
 * Turns RGB pictures and 16-bit samples into a WebM file, one writer object carrying the state
 * from open to close. Opening builds both encoders and the scaler before it touches the disk, then
 * writes the header. Pictures are converted and encoded at once, while sound gathers in a float
 * buffer until it fills whole encoder frames; both kinds of packet leave through the same
 * send-and-drain loop into the interleaving muxer. The first encoding error latches, and later
 * additions are refused. Close must come last: it drains the encoders, writes the trailer and
 * frees the writer.
 */
#include "PLATFORM/Movie/plMovieWriter.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <vector>

// Owns every FFmpeg object it points to. Members start null so that a half-built writer can be
// released at any step of the open.
struct plMovieWriter
{
    plMovieWriterParams params;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    // Stays null when soundRate is 0; adding sound and closing both test it.
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    // Shared by both encoders, which works because each packet is handed to the muxer before the
    // next is received.
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // Also the next picture's time stamp, in units of divisor / rate seconds.
    int64_t frames = 0;           // pictures encoded
    int64_t soundFrames = 0;      // sound frames encoded
    std::vector<float> pending;   // interleaved sound not yet a whole encoder frame
    // The trailer may only be written after a header, so close checks this.
    bool headerWritten = false;
    bool failed = false;
};

namespace
{
void Fail(std::string* why, const std::string& text)
{
    if (why) *why = text;
}

// Sends a frame (null: the end) and writes every packet the encoder gives back.
bool Encode(plMovieWriter* w, AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
{
    // EAGAIN below means the encoder wants more input, and EOF that a flush has finished; both end
    // the loop normally. One frame may therefore give no packet, or several.
    if (avcodec_send_frame(codec, frame) < 0) return false;
    for (;;)
    {
        const int r = avcodec_receive_packet(codec, w->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The muxer may replace the stream's time base when the header is written, so stamps are
        // converted here. At 25 frames per second, picture 3 becomes 120 in WebM's milliseconds.
        av_packet_rescale_ts(w->packet, codec->time_base, stream->time_base);
        w->packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // receive.
        if (av_interleaved_write_frame(w->format, w->packet) < 0) return false;
    }
}

// Encodes the pending sound in whole encoder frames; with `all`, the rest padded with silence.
bool EncodeSound(plMovieWriter* w, bool all)
{
    // Counts in `pending` are floats, not sound frames. With an encoder frame of 1024 and 2
    // channels a pass takes 2048 floats: 5000 pending give two passes and leave 904, which is 452
    // sound frames. With `all`, a third pass sends those and 572 frames of silence.
    const int channels = w->params.soundChannels;
    const int size = w->audio->frame_size > 0 ? w->audio->frame_size : 1024;
    size_t at = 0;
    while (w->pending.size() - at >= static_cast<size_t>(size * channels) || (all && at < w->pending.size()))
    {
        // The encoder may still hold a reference to the last buffer; writing into it without this
        // could change sound already sent.
        if (av_frame_make_writable(w->sound) < 0) return false;
        const size_t left = (w->pending.size() - at) / channels;
        const int count = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(size)));
        for (int c = 0; c < channels; ++c)
        {
            // The encoder takes planar floats, so each channel is picked out of the interleaved
            // buffer into its own plane.
            auto* plane = reinterpret_cast<float*>(w->sound->data[c]);
            for (int i = 0; i < size; ++i)
                plane[i] = i < count ? w->pending[at + static_cast<size_t>(i) * channels + c] : 0.0f;
        }
        w->sound->nb_samples = size;
        w->sound->pts = w->soundFrames;
        w->soundFrames += size;
        at += static_cast<size_t>(count) * channels;
        if (!Encode(w, w->audio, w->audioStream, w->sound)) return false;
    }
    // What was encoded is removed in one go after the loop, sparing a shift of the buffer on every
    // pass.
    w->pending.erase(w->pending.begin(), w->pending.begin() + static_cast<ptrdiff_t>(at));
    return true;
}

// Serves both the failed open and the close. The output must be closed before the format context
// that holds its pointer goes; the streams are freed with that context.
void Free(plMovieWriter* w)
{
    sws_freeContext(w->scaler);
    av_packet_free(&w->packet);
    av_frame_free(&w->sound);
    av_frame_free(&w->picture);
    avcodec_free_context(&w->audio);
    avcodec_free_context(&w->video);
    if (w->format)
    {
        if (w->format->pb) avio_closep(&w->format->pb);
        avformat_free_context(w->format);
    }
    delete w;
}
} // namespace

plMovieWriter* plMovieWriterOpen(const std::string& path, const plMovieWriterParams& p, std::string* why)
{
    // The OR of the two sides has its low bit set when either is odd, so one test covers both: 320
    // x 241 is refused.
    if (p.width <= 0 || p.height <= 0 || (p.width | p.height) & 1 || p.width > 4096 || p.height > 4096 ||
        p.rate <= 0 || p.divisor <= 0 || p.soundRate < 0 || (p.soundRate > 0 && p.soundChannels != 1 && p.soundChannels != 2))
    {
        Fail(why, "parameters out of range");
        return nullptr;
    }
    // This setting is global to FFmpeg in the process, not limited to this writer.
    av_log_set_level(AV_LOG_QUIET);
    auto* w = new plMovieWriter;
    w->params = p;
    auto fail = [&](const std::string& text)
    {
        Fail(why, text);
        Free(w);
        return nullptr;
    };
    if (avformat_alloc_output_context2(&w->format, nullptr, "webm", path.c_str()) < 0 || !w->format)
        return fail("no WebM writer");
    w->format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* vp8 = avcodec_find_encoder_by_name("libvpx");
    if (!vp8) return fail("no VP8 encoder");
    w->video = avcodec_alloc_context3(vp8);
    w->videoStream = avformat_new_stream(w->format, nullptr);
    if (!w->video || !w->videoStream) return fail("out of memory");
    w->video->width = p.width;
    w->video->height = p.height;
    w->video->pix_fmt = AV_PIX_FMT_YUV420P;
    w->video->time_base = AVRational{p.divisor, p.rate};
    w->video->framerate = AVRational{p.rate, p.divisor};
    w->video->bit_rate = p.videoBitRate;
    w->video->gop_size = p.keyFrameInterval;
    w->video->thread_count = 1;
    w->video->flags |= AV_CODEC_FLAG_BITEXACT;
    // Must be set before the encoder opens, since the codec headers are produced then; the
    // parameters are copied to the stream afterwards to include them.
    if (w->format->oformat->flags & AVFMT_GLOBALHEADER) w->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Every packet a shown frame (no hidden reference frames), so counting packets counts frames.
    av_opt_set_int(w->video->priv_data, "auto-alt-ref", 0, 0);
    av_opt_set_int(w->video->priv_data, "lag-in-frames", 0, 0);
    av_opt_set(w->video->priv_data, "deadline", "good", 0);
    av_opt_set_int(w->video->priv_data, "cpu-used", 1, 0);
    if (avcodec_open2(w->video, vp8, nullptr) < 0) return fail("the VP8 encoder did not open");
    if (avcodec_parameters_from_context(w->videoStream->codecpar, w->video) < 0) return fail("out of memory");
    w->videoStream->time_base = w->video->time_base;
    w->videoStream->avg_frame_rate = w->video->framerate;

    if (p.soundRate > 0)
    {
        const AVCodec* vorbis = avcodec_find_encoder_by_name("libvorbis");
        if (!vorbis) return fail("no Vorbis encoder");
        w->audio = avcodec_alloc_context3(vorbis);
        w->audioStream = avformat_new_stream(w->format, nullptr);
        if (!w->audio || !w->audioStream) return fail("out of memory");
        w->audio->sample_rate = p.soundRate;
        w->audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&w->audio->ch_layout, p.soundChannels);
        w->audio->time_base = AVRational{1, p.soundRate};
        w->audio->bit_rate = p.soundBitRate;
        w->audio->thread_count = 1;
        w->audio->flags |= AV_CODEC_FLAG_BITEXACT;
        if (w->format->oformat->flags & AVFMT_GLOBALHEADER) w->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(w->audio, vorbis, nullptr) < 0) return fail("the Vorbis encoder did not open");
        if (avcodec_parameters_from_context(w->audioStream->codecpar, w->audio) < 0) return fail("out of memory");
        w->audioStream->time_base = w->audio->time_base;
        w->sound = av_frame_alloc();
        if (!w->sound) return fail("out of memory");
        w->sound->format = AV_SAMPLE_FMT_FLTP;
        w->sound->sample_rate = p.soundRate;
        av_channel_layout_copy(&w->sound->ch_layout, &w->audio->ch_layout);
        w->sound->nb_samples = w->audio->frame_size > 0 ? w->audio->frame_size : 1024;
        if (av_frame_get_buffer(w->sound, 0) < 0) return fail("out of memory");
    }

    w->picture = av_frame_alloc();
    w->packet = av_packet_alloc();
    if (!w->picture || !w->packet) return fail("out of memory");
    w->picture->format = AV_PIX_FMT_YUV420P;
    w->picture->width = p.width;
    w->picture->height = p.height;
    if (av_frame_get_buffer(w->picture, 0) < 0) return fail("out of memory");
    // Source and target sizes are equal, so only the pixel format changes.
    w->scaler = sws_getContext(p.width, p.height, AV_PIX_FMT_RGB24, p.width, p.height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!w->scaler) return fail("no colour conversion");

    // The path is opened only now, so a missing encoder or a bad setting leaves an existing file
    // untouched.
    if (avio_open(&w->format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot write " + path);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "+bitexact", 0);
    const int header = avformat_write_header(w->format, &options);
    // The header call leaves unused options in the dictionary, so it is freed whether or not the
    // call succeeded.
    av_dict_free(&options);
    if (header < 0) return fail("the file's header could not be written");
    w->headerWritten = true;
    return w;
}

bool plMovieWriterAddFrame(plMovieWriter* w, const uint8_t* rgb, int32_t pitch)
{
    // Refused arguments do not latch `failed`; the caller may try again. A width of 320 needs a
    // pitch of at least 960.
    if (!w || w->failed || !rgb || pitch < w->params.width * 3) return false;
    if (av_frame_make_writable(w->picture) < 0) return w->failed = true, false;
    const uint8_t* planes[1] = {rgb};
    const int strides[1] = {pitch};
    sws_scale(w->scaler, planes, strides, 0, w->params.height, w->picture->data, w->picture->linesize);
    w->picture->pts = w->frames++;
    if (!Encode(w, w->video, w->videoStream, w->picture)) w->failed = true;
    return !w->failed;
}

bool plMovieWriterAddSound(plMovieWriter* w, const int16_t* samples, uint32_t frames)
{
    if (!w || w->failed || !w->audio || (!samples && frames)) return false;
    const size_t count = static_cast<size_t>(frames) * w->params.soundChannels;
    for (size_t i = 0; i < count; ++i)
        w->pending.push_back(samples[i] / 32768.0f);
    if (!EncodeSound(w, false)) w->failed = true;
    return !w->failed;
}

bool plMovieWriterClose(plMovieWriter* w)
{
    if (!w) return false;
    bool ok = !w->failed && w->headerWritten;
    if (ok) ok = Encode(w, w->video, w->videoStream, nullptr);
    if (ok && w->audio) ok = EncodeSound(w, true) && Encode(w, w->audio, w->audioStream, nullptr);
    // The trailer is attempted even after an error, hence `ok` is tested last; the earlier failure
    // still decides the result.
    if (w->headerWritten) ok = av_write_trailer(w->format) >= 0 && ok;
    Free(w);
    return ok;
}
