// A 640 x 480 movie played into a texture of the real device (llvmpipe, offscreen): each frame decoded,
// converted to the texture's layout and copied into it by the video engine (mvMovieTexture's update
// and render on a clock that makes every frame due), against decoding the same frames alone with
// libavcodec. The clip (100 frames at 25 a second, moving gradients and noise, 1.5 Mbit/s) is written
// at start by the movie layer's encoder. The counter "ratio" of the engine's run is its time a frame
// over decoding's.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Movie/plMovieWriter.h"
#include "tests/support/tsEngineFixture.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int W = 640, H = 480, FRAMES = 100;
const char* const kClip = "Data/Video/Bench640.webm";

int64_t g_now = 0;
int64_t FakeNow()
{
    return g_now;
}

bool WriteClip()
{
    plMovieWriterParams params;
    params.width = W;
    params.height = H;
    params.videoBitRate = 1500000;
    plMovieWriter* writer = plMovieWriterOpen(kClip, params);
    if (!writer) return false;
    std::vector<uint8_t> rgb(size_t{W} * H * 3);
    uint32_t seed = 1;
    bool ok = true;
    for (int f = 0; f < FRAMES; ++f)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                seed = seed * 1664525u + 1013904223u;
                uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
                const int noise = int(seed >> 28);
                p[0] = uint8_t((x + 4 * f) & 0xFF);
                p[1] = uint8_t(((y + 3 * f) & 0xFF) ^ noise);
                p[2] = uint8_t((x + y - 2 * f) & 0xFF);
            }
        ok = plMovieWriterAddFrame(writer, rgb.data(), W * 3) && ok;
    }
    return plMovieWriterClose(writer) && ok;
}

struct Bench
{
    tsEngineFixture fixture;
    std::vector<uint8_t> bytes;
    double decodeSecondsPerFrame = 0.0;
    bool ready = false;

    Bench()
    {
        char folder[] = "/tmp/mvMovieBench_XXXXXX";
        if (!::mkdtemp(folder) || ::chdir(folder) != 0) return;
        std::filesystem::create_directories("Data/Video");
        if (!WriteClip() || !fixture.Open()) return;
        std::ifstream in(kClip, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ready = !bytes.empty();
    }
};

Bench& Get()
{
    static Bench bench;
    return bench;
}

// Reads the clip from memory.
struct Memory
{
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};
int Read(void* opaque, uint8_t* buffer, int size)
{
    auto* m = static_cast<Memory*>(opaque);
    const size_t n = std::min<size_t>(size_t(size), m->bytes->size() - m->position);
    if (n == 0) return AVERROR_EOF;
    std::copy_n(m->bytes->data() + m->position, n, buffer);
    m->position += n;
    return int(n);
}

// libavcodec alone: every frame of the clip decoded, one thread, as the movie layer opens its decoder.
void BM_DecodeOnly(benchmark::State& state)
{
    Bench& bench = Get();
    if (!bench.ready)
    {
        state.SkipWithError("no device or no clip");
        return;
    }
    av_log_set_level(AV_LOG_QUIET);
    int64_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Memory memory{&bench.bytes};
        auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
        AVIOContext* io = avio_alloc_context(buffer, 32768, 0, &memory, &Read, nullptr, nullptr);
        AVFormatContext* format = avformat_alloc_context();
        format->pb = io;
        avformat_open_input(&format, nullptr, nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const AVCodec* codec = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
        decoder->thread_count = 1;
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
                while (avcodec_receive_frame(decoder, frame) == 0)
                {
                    benchmark::DoNotOptimize(frame->data[0][0]);
                    ++frames;
                }
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        av_freep(&io->buffer);
        avio_context_free(&io);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bench.decodeSecondsPerFrame = frames ? seconds / double(frames) : 0.0;
    state.SetItemsProcessed(frames);
    state.counters["ms/frame"] = bench.decodeSecondsPerFrame * 1000.0;
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

// The video engine: a texture movie updated and rendered until its last frame, each frame due.
void BM_PlayIntoTexture(benchmark::State& state)
{
    Bench& bench = Get();
    if (!bench.ready)
    {
        state.SkipWithError("no device or no clip");
        return;
    }
    mgTextureDxPtr texture = bench.fixture.GetEngine()->GetTextureCtrl()->CreateDynamicUnique(W, H, 11, 1, false);
    mvMovie::s_SetClock(FakeNow);
    int64_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        mvVideoEngine video;
        mvMovieTexture* movie = video.CreateTextureMovie(kClip, texture, false);
        movie->m_paused = 0;
        while (!movie->m_finished)
        {
            g_now += 40;
            movie->Update();
            movie->Render();
            frames += movie->m_newFrame;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    mvMovie::s_SetClock(nullptr);
    bench.fixture.GetEngine()->GetTextureCtrl()->Remove(texture.get());
    state.SetItemsProcessed(frames);
    const double perFrame = frames ? seconds / double(frames) : 0.0;
    state.counters["ms/frame"] = perFrame * 1000.0;
    if (bench.decodeSecondsPerFrame > 0.0) state.counters["ratio"] = perFrame / bench.decodeSecondsPerFrame;
}
BENCHMARK(BM_PlayIntoTexture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
