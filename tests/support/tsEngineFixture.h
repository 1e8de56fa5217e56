#pragma once
// The graphics engine on a window of its own (the device fixture's window, the engine's own 3D
// interface and device): for every test and benchmark that draws through the engine. A test holds it
// as a member and opens it in SetUp; benchmarks and fuzz targets hold one for the process.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "tests/support/tsDeviceFixture.h"

#include <memory>

class kxClock;

class tsEngineFixture : public tsDeviceFixture
{
public:
    // Installs the engine's frame logic (render states, banks, shadow maps) as the game's start does;
    // a test that wants a bare device sets its own frame factory after this.
    tsEngineFixture();
    ~tsEngineFixture() override;

    // An engine of its own (its managers made, on the clock given, null: the system clock), then as
    // the other Open.
    bool Open(const tsDeviceOptions& options = {}, kxClock* clock = nullptr);
    // On the caller's engine: its requested mode (the options' size, engineBackBufferFormat and
    // minStencilBits), its 3D interface, the window, DeviceInit and Begin3D. False when a step fails
    // (GetError says which). The engine stays the caller's: Close never touches it, so the caller ends
    // its 3D (or destroys it) before closing the fixture.
    bool Open(mgEngineDx& engine, const tsDeviceOptions& options = {});
    // The engine's 3D interface, then the window (for a test that runs DeviceInit and Begin3D itself);
    // 0 when either cannot be made.
    uint32_t OpenWindow(mgEngineDx& engine, const tsDeviceOptions& options = {});
    using tsDeviceFixture::OpenWindow;
    // Deletes the engine it made (ending its 3D), then destroys the window and clears the 3D layer's
    // overrides. Returns 0.
    uint32_t Close() override;

    mgEngineDx* GetEngine() const { return m_engine; } // null when not open
    pl3DDevice* GetDevice() const override
    {
        return m_engine ? m_engine->GetDevice() : nullptr;
    } // the engine's

private:
    std::unique_ptr<mgEngineDx> m_owned;
    mgEngineDx* m_engine = nullptr;
};
