#pragma once
// One render pass of the graph engine, a record copied by value into pass lists: its id (written into
// the display context before it draws), the order in which it draws the render list, an optional
// render target with its clear flags, and an optional callback object told when it begins and ends.
#include <cstdint>
#include <memory>

class fxRenderTarget;

// The world display derives from it to prepare its shaders around passes.
class sgGraphEngineRenderPassCallbackObject
{
public:
    virtual void OnPassBegin(int32_t passId) { (void)passId; }
    virtual void OnPassEnd(int32_t passId) { (void)passId; }
    virtual ~sgGraphEngineRenderPassCallbackObject() = default;
};

enum : int32_t
{
    sgPASS_OPAQUE = 1,
    sgPASS_ALPHA = 2,
    sgPASS_ADDITIVE = 4,
    sgPASS_SHADOW_CASTERS = 8,
    sgPASS_FIRE_BLEND = 32,
    sgPASS_GLOW = 64,
};

struct sgRenderPass
{
    sgRenderPass() = default;
    sgRenderPass(int32_t id, int32_t mode) : passId(id), applyMode(mode) {}

    // Opens the profiler scope "RenderPass:Begin"; the render target begins with the clear flags, then
    // the callback object hears OnPassBegin.
    void Begin();
    // "RenderPass:End": OnPassEnd, then the render target's end.
    void End();

    const char* name = "";  // profiler label of the pass
    int32_t passId = 1;
    int32_t applyMode = 0;  // 0 near to far, 1 far to near, other values draw nothing
    std::shared_ptr<fxRenderTarget> renderTarget;
    uint8_t clearColour = 1;
    uint8_t clearDepth = 1;
    uint8_t clearStencil = 1;
    sgGraphEngineRenderPassCallbackObject* callback = nullptr; // not owned
};
