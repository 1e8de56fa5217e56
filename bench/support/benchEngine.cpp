/*
 * Brings up the engine step by step: managers, interface, window, requested mode, then the device
 * on that window. A unique_ptr holds the engine throughout, so an early null return destroys it
 * too.
 */
#include "bench/support/benchEngine.h"

#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "PLATFORM/Window/plWindow.h"

#include <cstdlib>

std::unique_ptr<mgEngineDx> benchOpenEngine(int width, int height)
{
    // The final 0 keeps a video driver already set in the environment.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    mgEngineFrame::s_RegisterWithDevice();
    auto engine = std::make_unique<mgEngineDx>();
    engine->CreateManagers();
    if (!engine->CreateInterface())
        return nullptr;
    plWindowDesc window;
    window.width = width;
    window.height = height;
    const uint32_t id = plCreateWindow(window);
    mgRequestedMode mode;
    mode.windowWidth = mode.fullScreenWidth = width;
    mode.windowHeight = mode.fullScreenHeight = height;
    mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
    engine->SetRequestedMode(mode);
    mgDeviceParameters parameters;
    parameters.window = id;
    // A zero window id stops here, before the device is touched.
    if (!id || !engine->DeviceInit() || !engine->Begin3D(&parameters))
        return nullptr;
    return engine;
}
