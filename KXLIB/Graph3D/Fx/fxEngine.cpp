/*
 * Lends out off-screen targets from a pool and draws glow and streaks with them, besides a
 * normal-map conversion and a float clear. Glow and Streaks borrow two targets at a time, draw
 * back and forth between them, give one back and hold the one with the last image. The matching
 * compose call adds what is held onto the target current at that moment and gives it back. The
 * in-use flag keeps a held image from being lent again meanwhile.
 */
#include "KXLIB/Graph3D/Fx/fxEngine.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/Fx/fxBlurLayer.h"
#include "KXLIB/Graph3D/Fx/fxClearFloatSurface.h"
#include "KXLIB/Graph3D/Fx/fxGrayscaleToNormalMap.h"
#include "KXLIB/Graph3D/Fx/fxLayer.h"
#include "KXLIB/Graph3D/Fx/fxLuminanceBlurLayer.h"
#include "KXLIB/Graph3D/Fx/fxMotionBlur.h"
#include "KXLIB/Graph3D/Fx/fxStreaksLayer.h"
#include "KXLIB/Graph3D/Fx/fxTintLayer.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cmath>
#include <new>

fxEngine::fxEngine()
{
    s_instance = this;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice())
        return; // the layers need a device; the pool works without one
    m_plainLayer = kxMakeHeapOwner<fxLayer>(mgHEAP_GRAPH);
    m_blurLayer = kxMakeHeapOwner<fxBlurLayer>(mgHEAP_GRAPH);
    m_luminanceBlurLayer = kxMakeHeapOwner<fxLuminanceBlurLayer>(mgHEAP_GRAPH);
    m_streaksLayer = kxMakeHeapOwner<fxStreaksLayer>(mgHEAP_GRAPH);
    m_tintLayer = kxMakeHeapOwner<fxTintLayer>(mgHEAP_GRAPH);
    for (fxLayer* layer : {m_plainLayer.get(), static_cast<fxLayer*>(m_blurLayer.get()),
                           static_cast<fxLayer*>(m_luminanceBlurLayer.get()), static_cast<fxLayer*>(m_streaksLayer.get()),
                           static_cast<fxLayer*>(m_tintLayer.get())})
        if (layer) // a heap that cannot give the block (reported by the manager) leaves the layer out
            m_layers.push_back(layer);
    for (fxLayer* layer : m_layers)
        layer->Init();
    // The motion blur receives this engine while it is still being built: pool and layers are
    // there, but the normal map and the float clear are still null.
    m_motionBlur = kxMakeHeapShared<fxMotionBlur>(mgHEAP_GRAPH, this);
    m_normalMap = kxMakeHeapShared<fxGrayscaleToNormalMap>(mgHEAP_GRAPH);
    m_normalMap->Init();
    m_clearFloat = kxMakeHeapShared<fxClearFloatSurface>(mgHEAP_GRAPH);
}

fxEngine::~fxEngine()
{
    // The layers go in the order they were made, before the pool and the procedures.
    m_layers.clear();
    // m_layers held bare pointers to these five, so it had to be emptied first. Members not reset
    // here go after the body in reverse order of declaration, which leaves the pool for last.
    m_plainLayer.reset();
    m_blurLayer.reset();
    m_luminanceBlurLayer.reset();
    m_streaksLayer.reset();
    m_tintLayer.reset();
    // Another engine may have taken the global since this one was made; then it must stay set.
    if (s_instance == this)
        s_instance = nullptr;
}

// The pointer travels as void*, so the later callbacks must be given exactly what the first one
// returned, and not null for loss and reset. release() hands over ownership until the delete
// callback ends it.
void fxEngine::s_RegisterWithDevice()
{
    // The engine keeps the post-effect engine on the "Graph" heap and gives it back there; null when
    // the heap cannot give the block.
    mgEngineDx::s_SetEffectsFactory([]() -> void* { return kxMakeHeapOwner<fxEngine>(mgHEAP_GRAPH).release(); },
                                    [](void* effects) { kxHeapDelete<fxEngine>()(static_cast<fxEngine*>(effects)); },
                                    [](void* effects) { static_cast<fxEngine*>(effects)->OnLostDevice(); },
                                    [](void* effects) { static_cast<fxEngine*>(effects)->OnResetDevice(); });
}

std::shared_ptr<fxRenderTarget> fxEngine::GetRenderTarget(float scale, int32_t format, int32_t depthFlag, int32_t depthKind)
{
    // The scale is compared exactly, so 0.25 and 0.2501 get separate targets. Marking the match in
    // use before returning is what makes two calls in a row, as in Glow, answer two different
    // targets.
    for (const std::shared_ptr<fxRenderTarget>& target : m_pool)
        if (!target->IsInUse() && target->GetScale() == scale && target->GetFormat() == format &&
            target->GetDepthFlag() == depthFlag && target->GetDepthKind() == depthKind)
        {
            target->SetInUse(true);
            return target;
        }
    auto target = kxMakeHeapShared<fxRenderTarget>(mgHEAP_GRAPH_IMAGES);
    target->CreateScaled(scale, format, depthFlag, depthKind);
    target->SetInUse(true);
    // The pool keeps its own reference, so a target outlives its borrower and is found again once
    // it is no longer in use.
    m_pool.push_back(target);
    return target;
}

std::shared_ptr<fxRenderTarget> fxEngine::GetRenderTargetOfSize(int32_t width, int32_t height, int32_t depthFlag,
                                                                int32_t depthKind)
{
    // The scale test passes over targets sized from the back buffer, even when one happens to have
    // the wanted width and height.
    for (const std::shared_ptr<fxRenderTarget>& target : m_pool)
        if (!target->IsInUse() && target->GetScale() == 0.0f && target->GetWidth() == width &&
            target->GetHeight() == height && target->GetFormat() == FORMAT_A8R8G8B8 &&
            target->GetDepthFlag() == depthFlag && target->GetDepthKind() == depthKind)
        {
            target->SetInUse(true);
            return target;
        }
    auto target = kxMakeHeapShared<fxRenderTarget>(mgHEAP_GRAPH_IMAGES);
    target->Create(width, height, FORMAT_A8R8G8B8, depthFlag, depthKind);
    target->SetInUse(true);
    m_pool.push_back(target);
    return target;
}

void fxEngine::OnLostDevice()
{
    for (const std::shared_ptr<fxRenderTarget>& target : m_pool)
        target->OnLostDevice();
}

void fxEngine::OnResetDevice()
{
    for (const std::shared_ptr<fxRenderTarget>& target : m_pool)
        target->OnResetDevice();
}

bool fxEngine::CanBlur(const char* procedure)
{
    // Both layers are tested because images are made with the blur layer and added with the
    // luminance blur layer. The report flag is shared with GrayscaleToNormalMap, so whichever
    // procedure fails first is the one named.
    if (m_blurLayer && m_blurLayer->GetShader() && m_luminanceBlurLayer && m_luminanceBlurLayer->GetShader())
        return true;
    if (!m_reportedNoPixelShaders)
    {
        m_reportedNoPixelShaders = true;
        kxERROR(kxERR_WARNING, "fxEngine::%s: the device has no pixel shader 1.1, full-screen effects are off", procedure);
    }
    return false;
}

void fxEngine::BlurInto(const std::shared_ptr<fxRenderTarget>& target, const std::shared_ptr<fxRenderTarget>& source,
                        float spread)
{
    if (!target->IsDrawable())
        return; // without its surface the blur would land in the current target
    // The layer draws on the current target, so the draw has to sit between Begin and End. The
    // source stays set in the layer on return; callers clear it after their last pass.
    target->Begin(1, 1, 1);
    m_blurLayer->SetSource(source);
    m_blurLayer->SetSpread(spread);
    m_blurLayer->Render();
    target->End();
}

void fxEngine::Glow(const std::shared_ptr<fxRenderTarget>& source, float scale, uint32_t iterations, float step)
{
    if (!CanBlur("Glow"))
        return;
    if (m_glowResult)
    {
        kxERROR(kxERR_WARNING, "fxEngine::Glow: the previous glow was never composed; its target is given back");
        m_glowResult->Release();
        m_glowResult.reset();
    }
    std::shared_ptr<fxRenderTarget> a = GetRenderTarget(scale);
    std::shared_ptr<fxRenderTarget> b = GetRenderTarget(scale);
    // With 3 iterations and a step of 0.5, the source is blurred into a with spread 1, then the
    // passes between the two targets use 1, 1.5 and 2. The swap keeps the newest image in a, so
    // with 0 iterations a holds the first blur and b goes back unused.
    BlurInto(a, source, 1.0f);
    float spread = 1.0f;
    for (uint32_t i = 0; i < iterations; ++i)
    {
        BlurInto(b, a, spread);
        std::swap(a, b);
        spread += step;
    }
    m_blurLayer->SetSource(nullptr); // no target stays bound to the layer
    m_glowResult = a;
    b->Release();
}

void fxEngine::AddOnto(const std::shared_ptr<fxRenderTarget>& result, float intensity)
{
    // Layer and shader are used untested, so CanBlur must have answered true before. There is no
    // Begin here: the sum lands in whatever target the caller has made current.
    const std::shared_ptr<shdPass> pass = m_luminanceBlurLayer->GetShader()->GetPass(0);
    pass->SetBlend(pl3DBLEND_ONE, pl3DBLEND_ONE);
    m_luminanceBlurLayer->SetSource(result);
    m_luminanceBlurLayer->SetSpread(1.0f);
    m_luminanceBlurLayer->SetIntensity(intensity);
    m_luminanceBlurLayer->Render();
    m_luminanceBlurLayer->SetSource(nullptr);
}

void fxEngine::ComposeGlow(float intensity)
{
    if (!m_glowResult)
        return;
    if (CanBlur("ComposeGlow"))
        AddOnto(m_glowResult, intensity);
    // Given back even when the device cannot blur, so that the target does not stay in use.
    m_glowResult->Release();
    m_glowResult.reset();
}

void fxEngine::ReleaseStreaks()
{
    for (const std::shared_ptr<fxRenderTarget>& result : m_streakResults)
        result->Release();
    m_streakResults.clear();
}

void fxEngine::Streaks(const fxStreakParameters& parameters)
{
    if (!CanBlur("Streaks"))
        return;
    if (!m_streakResults.empty())
    {
        kxERROR(kxERR_WARNING, "fxEngine::Streaks: the previous streaks were never composed; their targets are given back");
        ReleaseStreaks();
    }
    m_streaksLayer->SetWeights(parameters.weights);
    const float angleStep = parameters.directions ? 2.0f * float(M_PI) / float(parameters.directions) : 0.0f;
    float angle = parameters.startAngle;
    for (uint32_t direction = 0; direction < parameters.directions; ++direction)
    {
        std::shared_ptr<fxRenderTarget> a = GetRenderTarget(parameters.scale);
        std::shared_ptr<fxRenderTarget> b = GetRenderTarget(parameters.scale);
        BlurInto(a, parameters.source, 1.0f);
        // The offset turned about z by the angle (row vector times the rotation).
        const float c = std::cos(angle), s = std::sin(angle);
        float o[2] = {parameters.offset[0] * c - parameters.offset[1] * s, parameters.offset[0] * s + parameters.offset[1] * c};
        // The growth is a fraction of the first rotated offset, so the offset rises linearly:
        // offset (1, 1), angle 0 and growth 0.5 give (1, 1), (1.5, 1.5), (2, 2). A quarter turn
        // makes the same offset start at (-1, 1).
        const float d[2] = {parameters.growth * o[0], parameters.growth * o[1]};
        for (uint32_t i = 0; i < parameters.iterations && b->IsDrawable(); ++i)
        {
            b->Begin(1, 1, 1);
            m_streaksLayer->SetOffset(o[0], o[1]);
            m_streaksLayer->SetSource(a);
            m_streaksLayer->Render();
            b->End();
            std::swap(a, b);
            o[0] += d[0];
            o[1] += d[1];
        }
        // Only the work target goes back here; 4 directions keep 4 results in use until the
        // compose.
        b->Release();
        m_streakResults.push_back(a);
        angle += angleStep;
    }
    m_blurLayer->SetSource(nullptr);
    m_streaksLayer->SetSource(nullptr);
}

void fxEngine::ComposeStreaks(float intensity)
{
    if (!m_streakResults.empty() && CanBlur("ComposeStreaks"))
        for (const std::shared_ptr<fxRenderTarget>& result : m_streakResults)
            AddOnto(result, intensity);
    ReleaseStreaks();
}

void fxEngine::GrayscaleToNormalMap(const std::shared_ptr<fxRenderTarget>& destination,
                                    const std::shared_ptr<fxRenderTarget>& source)
{
    if (!m_normalMap || !m_normalMap->GetShader() || !m_normalMap->GetQuad())
    {
        if (!m_reportedNoPixelShaders)
        {
            m_reportedNoPixelShaders = true;
            kxERROR(kxERR_WARNING,
                    "fxEngine::GrayscaleToNormalMap: the device has no pixel shader 1.1, full-screen effects are off");
        }
        return;
    }
    if (!destination || !destination->IsDrawable())
        return; // without its surface the map would land in the current target
    // The destination goes in as the layer's input: Render begins and ends it itself, takes the
    // texel size from it and drops both references when done, so they are set anew for each call.
    m_normalMap->SetInput(destination);
    m_normalMap->SetSource(source);
    m_normalMap->Render();
}

void fxEngine::SetClearColor(const float colour[4])
{
    if (m_clearFloat)
        m_clearFloat->SetColor(colour);
}

void fxEngine::ClearFloatSurface()
{
    if (m_clearFloat)
        m_clearFloat->Render(nullptr);
}
