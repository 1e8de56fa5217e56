// Fuzzes the cameras: byte 0 picks a camera kind (0 to 6 the manager's fixed cameras, 7 a dynamic
// pursuit camera), the text up to the first zero byte is its ".cfg" file, and the rest is a camera
// manager save block. The camera is driven over a small grid with every key action, the wheel, a
// drag and edge scrolling, then the block is read; afterwards no camera holds a NaN or an infinity.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "WORLD/WorldEntity/weConfigINI.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace
{
// The trap ends the process on the spot, so the fuzzer keeps the input that led to the bad value.
// The dynamic camera comes in separately because the loop over the manager's own cameras does not
// reach it.
void CheckAll(const v3CameraManager& cameras, const v3Camera& extra)
{
    for (int32_t i = 0; i < v3CameraManager::CAMERA_COUNT; ++i)
        if (!cameras.GetCamera(i)->IsFinite())
            __builtin_trap();
    if (!extra.IsFinite())
        __builtin_trap();
}

cglSFrameInfo Frame(float dt, float time)
{
    cglSFrameInfo frame{};
    frame.dt = dt;
    frame.simulatedTime = time;
    frame.clockScale = 1.0f;
    return frame;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    if (size < 1)
        return 0;
    const int32_t kind = data[0] % 8;
    const uint8_t* text = data + 1;
    const size_t rest = size - 1;
    const void* zero = std::memchr(text, 0, rest);
    // For a kind byte followed by 'a', 'b', 0 and five more bytes, rest is 8, textSize 2 and
    // blockSize 5, the zero belonging to neither part. Without a zero byte everything is text and
    // the block is empty.
    const size_t textSize = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - text) : rest;
    const uint8_t* block = zero ? text + textSize + 1 : text + rest;
    const size_t blockSize = zero ? rest - textSize - 1 : 0;

    // Built on the first run and shared by all later ones. Roofs fill patches of 8 by 6 cells:
    // cell (0, 0) gives 0 and is 600 high, (8, 0) gives 1 and is flat, (16, 6) gives 2 + 1 = 3 and
    // is high again.
    static sbCellManager* grid = [] {
        auto* g = new sbCellManager;
        g->Init(40, 30);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                g->GetCell(x, y)->height = (x / 8 + y / 6) % 3 == 0 ? 600.0f : 0.0f; // blocks of roofs
        return g;
    }();

    v3CameraManager cameras;
    cameras.Init(nullptr, nullptr);
    v3CamPursuitDynamic dynamic;
    weConfigINI config;
    config.ParseText(std::string_view(reinterpret_cast<const char*>(text), textSize), true);
    config.SetNotFoundCallback(&weConfigINI::s_OnUnknownVariable);
    // Kind 7 must not reach GetCamera, since the dynamic camera is a local object outside the
    // manager.
    v3Camera* camera = kind == 7 ? static_cast<v3Camera*>(&dynamic) : cameras.GetCamera(kind);
    camera->LoadConfig(config);
    // All three get the grid whatever the kind, because the play camera is shaken below even when
    // another one was chosen.
    for (v3CamPlay* play : {static_cast<v3CamPlay*>(cameras.GetPlayCamera()),
                            static_cast<v3CamPlay*>(cameras.GetPursuitCamera()), static_cast<v3CamPlay*>(&dynamic)})
        play->SetGrid(grid);
    if (kind < 7)
        cameras.SetCamera(kind, "", true);
    camera->OnActivated();
    CheckAll(cameras, dynamic);

    using Callback = void (*)(uint32_t, void*);
    const Callback keys[] = {&v3CameraManager::s_OnCamLeft,       &v3CameraManager::s_OnCamRight,
                             &v3CameraManager::s_OnCamUp,         &v3CameraManager::s_OnCamDown,
                             &v3CameraManager::s_OnCamRotateLeft, &v3CameraManager::s_OnCamRotateRight,
                             &v3CameraManager::s_OnCamRotateUp,   &v3CameraManager::s_OnCamRotateDown,
                             &v3CameraManager::s_OnCamZoomIn,     &v3CameraManager::s_OnCamZoomOut};
    T_MO_INPUT_STATE input;
    input.down[1] = true;
    for (int32_t step = 0; step < 12; ++step)
    {
        keys[step % 10](0, &cameras);
        // Cycles through -120, 0 and 120, while dx runs from -30 to 47 and dy from 15 to -18, so
        // each input takes both signs.
        input.wheel = (step % 3 - 1) * 120;
        input.dx = step * 7 - 30;
        input.dy = 15 - step * 3;
        cameras.UpdateMouse(input);
        cameras.EdgeScroll(step * 70, step * 50, 800, 600);
        if (step == 4)
            cameras.GetPlayCamera()->StartShake(mmPnt3<float>(1000.0f, 1000.0f, 0.0f));
        cameras.Update(Frame(0.05f, 1.0f + 0.05f * static_cast<float>(step)));
        // The manager does not drive this camera, so it needs its own move and update with the
        // same frame times.
        if (kind == 7)
        {
            dynamic.MoveSide(100.0f);
            dynamic.Update(Frame(0.05f, 1.0f + 0.05f * static_cast<float>(step)));
        }
        CheckAll(cameras, dynamic);
    }

    kxStreamBin stream;
    stream.CopyFrom(block, static_cast<uint32_t>(blockSize), 0);
    stream.SetDirection(kxSTREAM_READ);
    cameras.Serialize(stream, 2);
    for (int32_t step = 0; step < 3; ++step)
    {
        keys[step](0, &cameras);
        // Time resumes at 2.0, past the 1.55 of the last driving step, so the clock does not run
        // backwards after the block is read.
        cameras.Update(Frame(0.05f, 2.0f + 0.05f * static_cast<float>(step)));
    }
    CheckAll(cameras, dynamic);
    return 0;
}
