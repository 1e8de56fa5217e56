#pragma once
// A shader drawn by an effect file: its technique's passes in place of fixed-function passes, with
// the world, view and projection bound by name ("WorldViewProj", "World", "EyePos"), and the debug
// views of the display. Derived game shaders choose their technique and bind their own parameters.
// A shader whose effect could not be made is invalid (IsValid false): it makes no effect call and
// draws its own passes with the fixed function.
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <memory>

class mgTextureDx;
struct mmMatrix44;
class shdDebugViewShader;

class shdFXShader : public shdShader
{
public:
    using shdShader::shdShader;
    ~shdFXShader() override;

    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdFXShader>(mgHEAP_GRAPH, m_defaults); }
    // The debug view's count while it is active; else the effect's pass count (the base Begin runs
    // for a dynamic buffer). Without an effect: the base's.
    int32_t Begin(dispPluginList* context) override;
    void End() override;
    // Transforms (pass 0), the shader's own pass i states (and material when fixed function is
    // needed), the effect pass, then the buffer unless the piece is under the debug threshold.
    void RenderPass(int32_t i) override;
    bool NeedsFixedFunction() override;
    // The base's, and id 6 makes the debug view; every plug-in then reaches it too.
    void SetParameter(const shdModifyPlugin& plugin) override;
    void CopyFrom(const std::shared_ptr<shdShader>& source) override;
    bool IsValid() override { return m_effect != nullptr; }

    // The effect of the file (the include handler's folder set to the file's), its technique,
    // parameters and declaration. False when the effect could not be made.
    virtual bool Load(const kxString& path, const pl3DEffectMacro* macros);
    virtual void SetDefaultTechnique();
    virtual void BindParameters();
    virtual void UpdateTransforms(int32_t pass);

    // The vertex inputs of every pass's vertex body, added to the declaration in stream 0.
    void PrepareVBDeclaration();
    void SetFloat(pl3DHandle handle, float value);
    void SetVector(pl3DHandle handle, const float value[4]);
    void SetPoint(pl3DHandle handle, const float value[3]); // w = 1
    void SetMatrix(pl3DHandle handle, const mmMatrix44& matrix);
    void SetTextureObject(pl3DHandle handle, const std::shared_ptr<mgTextureDx>& texture);
    void SetDebugTextureSize(const std::shared_ptr<mgTextureDx>& texture);
    void GetEyePosition(float out[3]) const;
    const std::shared_ptr<pl3DEffect>& GetEffect() const { return m_effect; }
    pl3DHandle GetTechnique() const { return m_technique; }
    shdDebugViewShader* GetDebugShader() const { return m_debug.get(); }
    void SetNearOffset(float offset) { m_nearOffset = offset; }
    void SetFarOffset(float offset) { m_farOffset = offset; }
    pl3DHandle GetWorldViewProjHandle() const { return m_worldViewProj; }
    pl3DHandle GetWorldHandle() const { return m_world; }
    pl3DHandle GetEyePosHandle() const { return m_eyePos; }

    // The projection with its depth rebuilt: near = d / c and far = d / (c + 1) from c = P[2][2] and
    // d = P[3][2], moved by the offsets.
    static void RebuildProjection(mmMatrix44& projection, float nearOffset, float farOffset);

protected:
    // Draws pass i of the shader's own passes without the effect: transforms, the pass's states and
    // material, then the buffer (nothing for a pass it does not have). For shaders that draw their
    // fixed-function passes themselves.
    void RenderOwnPass(int32_t i);

    pl3DHandle m_worldViewProj = nullptr;
    pl3DHandle m_world = nullptr;
    pl3DHandle m_eyePos = nullptr;
    pl3DHandle m_objectEye = nullptr;
    std::shared_ptr<pl3DEffect> m_effect;
    pl3DHandle m_technique = nullptr;
    float m_nearOffset = 0, m_farOffset = 0;
    kxHeapOwner<shdDebugViewShader> m_debug; // on "Graph", made by the first plug-in id 6
    uint32_t m_debugWidth = 0, m_debugHeight = 0;
};
