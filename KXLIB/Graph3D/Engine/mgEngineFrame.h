#pragma once
// The engine's frame logic: what the device object makes with the 3D device from the modules above
// the device layer, and the device layer's way up to them. Made by the device object's Begin3D through
// the factory that s_RegisterWithDevice installs (the program and the tests that open a device call it
// once when they start their engine), deleted by End3D. It owns, made in this order: the render-state
// cache, the resource banks, the default shader (empty, in the shader bank as
// "DefaultShaderObject<N>" and its fallback) and the shadow-map manager; it makes the shaders of the
// screen-space and world-space drawers and of the fonts and runs their pass through the cache. Main thread only.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/LowLevel/mgIDrawShaders.h"
#include "KXLIB/Graph3D/LowLevel/mgIEngineFrame.h"

#include <cstddef>
#include <memory>

class mgEngineDx;

class mgEngineFrame final : public mgIEngineFrame, public mgIDrawShaders
{
public:
    // Installs the factory of the device object's frame logic (kept for the process).
    static void s_RegisterWithDevice();

    // Makes everything for the engine's open device; what cannot be made stays null in GetObjects.
    explicit mgEngineFrame(mgEngineDx& engine);
    // Whatever is left, in the order of End3D: the default shader and the banks, the cache, the
    // shadow-map manager.
    ~mgEngineFrame() override;
    mgEngineFrame(const mgEngineFrame&) = delete;
    mgEngineFrame& operator=(const mgEngineFrame&) = delete;

    // On the "Graph" heap; null (nothing made) when memory runs out.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // mgIEngineFrame
    const Objects& GetObjects() const override { return m_objects; }
    void ReleaseBanks() override;
    void OnLostDevice() override;
    void OnResetDevice() override;
    void RemoveUnused() override;

    // mgIDrawShaders
    std::shared_ptr<shdShader> MakeShader(Kind kind) override;
    void RunPass(shdShader& shader) override;
    void SetEmissive(shdShader& shader, const mgColor& colour) override;

private:
    Objects m_objects;
    kxHeapOwner<dispDev> m_cache;
    kxHeapOwner<mgEngineBank> m_banks;
    std::shared_ptr<mgShadowMapCtrl> m_shadowMaps;
};
