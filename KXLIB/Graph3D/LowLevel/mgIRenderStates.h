#pragma once
// What the device layer asks of the render-state cache, which lives in the module above it
// (dispDev): the scene bracket of the frame, the viewport, the save-and-restore stacks that a render
// texture brackets its drawing with, and the defaults again after a device reset. The device object
// gets the cache from the engine's frame logic (mgIEngineFrame) and hands it to the texture code
// (mgTextureDevice). Main thread only.
#include <cstdint>

class mgViewport;

class mgIRenderStates
{
public:
    // After a device reset: every default state again.
    virtual void OnResetDevice() = 0;

    // Between the device's BeginScene and EndScene.
    virtual bool IsInScene() const = 0;
    virtual void SetInScene(bool inScene) = 0;

    virtual void SetViewport(const mgViewport& viewport) = 0;
    // Stacks: the caller pairs the target indices of pushes and pops; a pop of an empty stack does
    // nothing. PushViewport saves the device's viewport, then sets the given one when there is one.
    virtual void PushViewport(const mgViewport* viewport = nullptr) = 0;
    virtual void PopViewport() = 0;
    virtual void PushRenderTarget(uint32_t index) = 0;
    virtual void PopRenderTarget(uint32_t index) = 0;
    virtual void PushDepthStencil() = 0;
    virtual void PopDepthStencil() = 0;
    // Engine texture-format id of the current depth-stencil surface's format; -1 when there is none.
    virtual int32_t GetDepthStencilFormat() const = 0;

protected:
    ~mgIRenderStates() = default; // not deleted through this interface
};
