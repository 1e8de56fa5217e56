#pragma once
// The post-effect engine: owner of the pool of off-screen render targets (fxRenderTarget) that
// full-screen effects borrow for one frame, of the effect layers, and of the multi-pass procedures
// built on them: an iterative glow blur, star-shaped streaks, a grayscale-to-normal-map conversion
// and a float-surface clear. The device layer makes one when the 3D device starts (s_RegisterWithDevice)
// and forwards device loss and reset to it. One at a time (s_GetInstance). Main thread only.
//
// A Glow must be followed by its ComposeGlow, and Streaks by ComposeStreaks: the results stay in use
// until then. A second Glow (or Streaks) before its compose gives the held results back first, with
// a report. Glow, Streaks and GrayscaleToNormalMap need pixel shader 1.1: below it they do nothing
// (reported once).
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"

#include <cstdint>
#include <memory>

class fxLayer;
class fxBlurLayer;
class fxStreaksLayer;
class fxLuminanceBlurLayer;
class fxTintLayer;
class fxMotionBlur;
class fxGrayscaleToNormalMap;
class fxClearFloatSurface;

// What Streaks draws.
struct fxStreakParameters
{
    std::shared_ptr<fxRenderTarget> source; // image to streak
    float scale = 0.25f;                   // work targets: this fraction of the back buffer
    uint32_t iterations = 0;               // passes per direction
    uint32_t directions = 0;
    float startAngle = 0.0f;               // radians, direction of the first streak
    float offset[2] = {1.0f, 1.0f};        // half texels, tap offset of the first pass before rotation
    float growth = 0.0f;                   // fraction of the offset added after each pass
    float weights[4] = {30.0f, 15.0f, 10.0f, 5.0f}; // handed to the streaks layer
};

class fxEngine
{
public:
    static constexpr int32_t FORMAT_A8R8G8B8 = 10; // the format every effect's target has

    // Empty pool; becomes the global engine; with a device, the layers are made and initialised
    // (plain, blur, luminance blur, streaks, tint; then motion blur, normal map, float clear).
    fxEngine();
    virtual ~fxEngine(); // drops layers and pool (targets still held live on); clears the global when it is this one

    static fxEngine* s_GetInstance() { return s_instance; } // null when none exists
    // Hands the graphics engine how to make, delete and forward loss and reset to the post-effect engine.
    static void s_RegisterWithDevice();

    // The first pooled target not in use with exactly that scale, format and flags, else a new one
    // made at that scale of the back buffer and appended; either way now in use.
    std::shared_ptr<fxRenderTarget> GetRenderTarget(float scale, int32_t format = FORMAT_A8R8G8B8,
                                                    int32_t depthFlag = 0, int32_t depthKind = 0);
    // The same rule by size (pixels), format 10.
    std::shared_ptr<fxRenderTarget> GetRenderTargetOfSize(int32_t width, int32_t height, int32_t depthFlag = 0,
                                                          int32_t depthKind = 0);
    const kxVector<std::shared_ptr<fxRenderTarget>>& GetPool() const { return m_pool; } // every target made

    void OnLostDevice();  // every pooled target, in order
    void OnResetDevice(); // every pooled target, in order

    // Blurs the source into a target of `scale` (spread 1), then `iterations` more times with the
    // spread growing by `step` from 1; the last result is held until ComposeGlow.
    void Glow(const std::shared_ptr<fxRenderTarget>& source, float scale, uint32_t iterations, float step);
    // Adds the held glow onto the current target (blending ONE / ONE) and gives it back; nothing held: nothing.
    void ComposeGlow(float intensity);
    // Per direction: a blurred copy of the source at the parameters' scale, then `iterations` streak
    // passes along the rotated, growing offset; each direction's result is held until ComposeStreaks.
    void Streaks(const fxStreakParameters& parameters);
    // Adds every held streak onto the current target (ONE / ONE) and gives them back.
    void ComposeStreaks(float intensity);
    // The normal map of the grayscale source drawn over the destination.
    void GrayscaleToNormalMap(const std::shared_ptr<fxRenderTarget>& destination, const std::shared_ptr<fxRenderTarget>& source);
    void SetClearColor(const float colour[4]);
    // The float clear over the current target's viewport (nothing without its effect file).
    void ClearFloatSurface();

    const std::shared_ptr<fxRenderTarget>& GetGlowResult() const { return m_glowResult; }
    const kxVector<std::shared_ptr<fxRenderTarget>>& GetStreakResults() const { return m_streakResults; }
    const kxVector<fxLayer*>& GetLayers() const { return m_layers; }
    fxLayer* GetPlainLayer() const { return m_plainLayer.get(); }
    fxBlurLayer* GetBlurLayer() const { return m_blurLayer.get(); }
    fxStreaksLayer* GetStreaksLayer() const { return m_streaksLayer.get(); }
    fxLuminanceBlurLayer* GetLuminanceBlurLayer() const { return m_luminanceBlurLayer.get(); }
    fxTintLayer* GetTintLayer() const { return m_tintLayer.get(); }
    const std::shared_ptr<fxMotionBlur>& GetMotionBlur() const { return m_motionBlur; }
    const std::shared_ptr<fxGrayscaleToNormalMap>& GetNormalMapLayer() const { return m_normalMap; }
    const std::shared_ptr<fxClearFloatSurface>& GetClearFloat() const { return m_clearFloat; }

private:
    // False (reported once) when the blur layer has no shader: a device below pixel shader 1.1.
    bool CanBlur(const char* procedure);
    void BlurInto(const std::shared_ptr<fxRenderTarget>& target, const std::shared_ptr<fxRenderTarget>& source, float spread);
    void AddOnto(const std::shared_ptr<fxRenderTarget>& result, float intensity);
    void ReleaseStreaks();

    static inline fxEngine* s_instance = nullptr;

    kxVector<std::shared_ptr<fxRenderTarget>> m_pool;
    kxVector<fxLayer*> m_layers; // the layers below, in the order they were made
    // On the "Graph" heap; the destructor resets them in the order they were made.
    kxHeapOwner<fxLayer> m_plainLayer;
    kxHeapOwner<fxBlurLayer> m_blurLayer;
    kxHeapOwner<fxStreaksLayer> m_streaksLayer;
    kxHeapOwner<fxLuminanceBlurLayer> m_luminanceBlurLayer;
    kxHeapOwner<fxTintLayer> m_tintLayer;
    std::shared_ptr<fxRenderTarget> m_glowResult;
    kxVector<std::shared_ptr<fxRenderTarget>> m_streakResults;
    std::shared_ptr<fxMotionBlur> m_motionBlur;
    std::shared_ptr<fxGrayscaleToNormalMap> m_normalMap;
    std::shared_ptr<fxClearFloatSurface> m_clearFloat;
    bool m_reportedNoPixelShaders = false;
};
