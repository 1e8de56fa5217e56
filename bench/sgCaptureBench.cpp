// Frame capture on the real device (llvmpipe, offscreen): a 1024 x 768 back buffer captured to a PNG
// file through CaptureFrame (read back, converted to 24 bits, encoded, written beside the file and
// renamed), against FreeImage saving the same 24-bit pixels alone; and a capture to the frame list.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "tests/support/tsEngineFixture.h"

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{
// One Bench, opened on first use and shared by the three benchmarks, owns the device, a picture
// drawn once into its back buffer and a temporary working folder. Open captures that picture
// through the list mode and copies it into a FreeImage bitmap, so the library is timed on the
// pixels a capture yields. The capture mode stays set on the shared engine, so each capturing
// benchmark sets its own mode before CaptureFrame, whichever ran before.
constexpr int32_t kWidth = 1024, kHeight = 768;

struct Bench
{
    tsEngineFixture device;
    mgEngineDx* engine = nullptr; // the device fixture's
    FIBITMAP* pixels = nullptr; // what a capture writes, for the library alone
    std::filesystem::path folder;

    bool Open()
    {
        // mkdtemp writes the unique name over the X's, so this has to be a writable array. Once it
        // is the current directory, the relative names the benchmarks save under land in it and go
        // when the destructor removes it.
        char name[] = "/tmp/sgCaptureBench_XXXXXX";
        if (!::mkdtemp(name) || ::chdir(name) != 0)
            return false;
        folder = name;
        FreeImage_Initialise(FALSE);
        if (device.Open({.width = kWidth, .height = kHeight, .minStencilBits = 0}))
            engine = device.GetEngine();
        if (!engine)
            return false;
        // A picture like a frame of the game: smooth shading with some grain.
        mgImageClass frame;
        frame.Create(kWidth, kHeight, mgImageClass::FORMAT_X8R8G8B8);
        auto* p = reinterpret_cast<uint32_t*>(frame.GetPixels());
        uint32_t seed = 1;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                // Unsigned wraparound keeps the sequence the same on every run. The first seed is
                // 2745024, whose bits 16 to 18 give grain 1, so pixel (0, 0) becomes 0x00010100.
                // At x = 1023 red can reach 255 + 7 = 262; the mask wraps it to 6 and keeps it out
                // of the top byte.
                seed = seed * 214013 + 2531011;
                const uint32_t grain = (seed >> 16) & 7;
                p[y * kWidth + x] = ((x / 4 + grain) & 0xFF) << 16 | ((y / 3 + grain) & 0xFF) << 8 | ((x + y) / 8 & 0xFF);
            }
        engine->BlitImageToBackBuffer(frame, 0, 0);
        engine->SetCaptureRect({0, 0, kWidth, kHeight});
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        if (CaptureFrame(engine) != pl3D_OK || engine->GetCapturedFrames().size() != 1)
            return false;
        const mgImageClass& captured = engine->GetCapturedFrames()[0];
        pixels = FreeImage_Allocate(kWidth, kHeight, 24, 0xFF0000, 0xFF00, 0xFF);
        for (int32_t row = 0; row < kHeight; ++row)
            std::memcpy(FreeImage_GetScanLine(pixels, kHeight - 1 - row),
                        captured.GetPixels() + size_t(row) * size_t(captured.GetPitch()), size_t(captured.GetPitch()));
        engine->GetCapturedFrames().clear();
        return true;
    }
    ~Bench()
    {
        if (pixels)
            FreeImage_Unload(pixels);
        device.Close();
        engine = nullptr;
        // With an error code remove_all reports a failed delete instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
};

Bench& Get()
{
    static Bench bench;
    // Initialised once, after bench, so later calls reuse the open device. A failed Open ends the
    // program, which is why the callers use the engine and pixels unchecked.
    static const bool ready = bench.Open();
    if (!ready)
        std::abort();
    return bench;
}

void BM_CaptureToPng(benchmark::State& state)
{
    Bench& bench = Get();
    for (auto _ : state)
    {
        bench.engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        bench.engine->SetCaptureFileName("Capture.png");
        if (CaptureFrame(bench.engine) != pl3D_OK)
            state.SkipWithError("capture failed");
    }
}
BENCHMARK(BM_CaptureToPng)->Unit(benchmark::kMillisecond);

void BM_FreeImageSavesTheSamePixels(benchmark::State& state)
{
    Bench& bench = Get();
    for (auto _ : state)
        if (!FreeImage_Save(FIF_PNG, bench.pixels, "Library.png", 0))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_FreeImageSavesTheSamePixels)->Unit(benchmark::kMillisecond);

void BM_CaptureToFrameList(benchmark::State& state)
{
    Bench& bench = Get();
    for (auto _ : state)
    {
        bench.engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        CaptureFrame(bench.engine);
        // Emptied inside the loop so that frames do not pile up in memory; the release is part of
        // the measured time.
        bench.engine->GetCapturedFrames().clear();
    }
}
BENCHMARK(BM_CaptureToFrameList)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
