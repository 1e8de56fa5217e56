#pragma once
// The post-effect engine: owner of the pool of off-screen render targets (fxRenderTarget) that
// full-screen effects borrow for one frame. The device layer makes one when the 3D device starts;
// the software device has no render targets of its own, so until the GL device comes none exists
// unless its owner makes one. One at a time (s_GetInstance). Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"

#include <cstdint>
#include <memory>

class fxEngine
{
public:
    static constexpr int32_t FORMAT_A8R8G8B8 = 10; // the format every effect's target has

    fxEngine();          // empty pool; becomes the global engine
    virtual ~fxEngine(); // drops the pool (targets still held live on); clears the global when it is this one

    static fxEngine* s_GetInstance() { return s_instance; } // null when none exists

    // The first pooled target not in use with exactly that scale, format and flags, else a new one
    // made at that scale of the back buffer and appended; either way now in use.
    std::shared_ptr<fxRenderTarget> GetRenderTarget(float scale, int32_t format = FORMAT_A8R8G8B8,
                                                    int32_t depthFlag = 0, int32_t depthKind = 0);

    const kxVector<std::shared_ptr<fxRenderTarget>>& GetPool() const { return m_pool; } // every target made

private:
    static inline fxEngine* s_instance = nullptr;

    kxVector<std::shared_ptr<fxRenderTarget>> m_pool;
};
