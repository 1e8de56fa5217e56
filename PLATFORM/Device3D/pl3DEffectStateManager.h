#pragma once
// What an effect calls to set device state while it runs a pass: the engine hands effects an object
// of its own behind this interface, so that their states go through the engine's state cache.
// Every method answers pl3D_OK or an error; reference counting is the implementer's.
#include "PLATFORM/Device3D/pl3DTypes.h"

class pl3DBaseTexture;

class pl3DEffectStateManager
{
public:
    virtual ~pl3DEffectStateManager() = default;
    virtual pl3DResult QueryInterface(const void* id, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual pl3DResult SetTransform(uint32_t state, const pl3DMatrix* matrix) = 0;
    virtual pl3DResult SetMaterial(const pl3DMaterial* material) = 0;
    virtual pl3DResult SetLight(uint32_t index, const pl3DLight* light) = 0;
    virtual pl3DResult LightEnable(uint32_t index, bool enable) = 0;
    virtual pl3DResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual pl3DResult SetTexture(uint32_t stage, pl3DBaseTexture* texture) = 0;
    virtual pl3DResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual pl3DResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual pl3DResult SetNPatchMode(float segments) = 0;
    virtual pl3DResult SetFVF(uint32_t fvf) = 0;
    virtual pl3DResult SetVertexShader(void* shader) = 0;
    virtual pl3DResult SetPixelShader(void* shader) = 0;
    virtual pl3DResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual pl3DResult SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual pl3DResult SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual pl3DResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual pl3DResult SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual pl3DResult SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
};
