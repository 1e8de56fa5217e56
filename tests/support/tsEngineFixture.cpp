/*
 * Ties a graphics engine to the device fixture's window. Both ways of opening follow one path:
 * requested mode, 3D interface, window, DeviceInit, Begin3D; the first step that fails ends it. An
 * engine held in m_owned is deleted on closing, while a caller's engine is merely forgotten.
 */
#include "tests/support/tsEngineFixture.h"

#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"

tsEngineFixture::~tsEngineFixture()
{
    // Named in full because a destructor does not dispatch to a further derived class. It must run
    // here, while m_owned still exists.
    tsEngineFixture::Close();
}

tsEngineFixture::tsEngineFixture()
{
    mgEngineFrame::s_RegisterWithDevice();
}

bool tsEngineFixture::Open(const tsDeviceOptions& options, kxClock* clock)
{
    m_owned = std::make_unique<mgEngineDx>();
    if (clock)
        m_owned->SetClock(clock);
    m_owned->CreateManagers();
    return Open(*m_owned, options);
}

uint32_t tsEngineFixture::OpenWindow(mgEngineDx& engine, const tsDeviceOptions& options)
{
    m_engine = &engine;
    // Comes before CreateInterface, since the shader-version override has to be in place when the
    // interface is made.
    Prepare(options);
    if (!engine.CreateInterface())
    {
        Fail("no 3D interface");
        return 0;
    }
    return OpenWindow(options);
}

bool tsEngineFixture::Open(mgEngineDx& engine, const tsDeviceOptions& options)
{
    mgRequestedMode mode;
    mode.windowWidth = mode.fullScreenWidth = options.width;
    mode.windowHeight = mode.fullScreenHeight = options.height;
    mode.backBufferFormat = options.engineBackBufferFormat;
    mode.minStencilBits = options.minStencilBits;
    engine.SetRequestedMode(mode);
    mgDeviceParameters parameters;
    parameters.window = OpenWindow(engine, options);
    if (!parameters.window)
        return false;
    if (!engine.DeviceInit())
        return Fail("DeviceInit failed");
    if (!engine.Begin3D(&parameters))
        return Fail("Begin3D failed");
    return true;
}

uint32_t tsEngineFixture::Close()
{
    // The engine goes before the base destroys the window that its device presents to.
    m_owned.reset();
    m_engine = nullptr;
    tsDeviceFixture::Close();
    return 0;
}
