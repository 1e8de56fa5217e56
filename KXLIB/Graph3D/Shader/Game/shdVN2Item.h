#pragma once
// Items, props and every game mesh without a more specific game shader: a diffuse texture with its
// alpha source, an environment texture, a self-illumination texture that joins the display's glow
// pass, up to three point lights, selection colour and the shadow variants.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

class shdStdmat;

class shdVN2Item : public shdFXShader
{
public:
    using shdFXShader::shdFXShader;
    ~shdVN2Item() override;

    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdVN2Item>(mgHEAP_GRAPH, m_defaults); }
    int32_t Begin(dispPluginList* context) override;
    void End() override;
    void RenderPass(int32_t i) override;
    // The effect shader's copy, then this effect's handles looked up again.
    void CopyFrom(const std::shared_ptr<shdShader>& source) override;
    void Dump(kxString& out) override;
    bool NeedsFixedFunction() override { return !m_programmable; }
    void SetDefaultTechnique() override;
    void BindParameters() override;
    void UpdateTransforms(int32_t pass) override;
    using shdFXShader::Load;
    virtual void Load(const shdStdmat& material, shdLoadDesc* desc, const kxString& effectPath, const kxString& textureFolder);

    bool IsProgrammable() const { return m_programmable; }
    bool IsAdditive() const { return m_additive; }
    const std::shared_ptr<mgTextureDx>& GetDiffuseTexture() const { return m_diffuseTexture; }
    const std::shared_ptr<mgTextureDx>& GetSelfTexture() const { return m_selfTexture; }
    const std::shared_ptr<mgTextureDx>& GetEnvTexture() const { return m_envTexture; }
    int32_t GetCurrentVertexShader() const { return m_currentVertexShader; }
    int32_t GetCurrentPixelShader() const { return m_currentPixelShader; }

private:
    // Names cost several times a cached handle (bench/shdVN2Bench): the parameters are looked up once.
    enum Handle
    {
        H_DIFFTEX, H_SELFTEX, H_WORLDVIEWPROJ, H_WORLD, H_ENVTEX, H_WORLDVIEW, H_SELECTIONCOLOR, H_AMBIENTLIGHT,
        H_CURRENTVERTEXSHADER, H_CURRENTPIXELSHADER, H_COUNT
    };
    pl3DHandle m_handles[H_COUNT] = {};
    pl3DHandle m_lightHandles[3][2] = {};
    bool m_programmable = false;
    std::shared_ptr<mgTextureDx> m_diffuseTexture, m_selfTexture;
    bool m_glowPass = false;
    std::shared_ptr<mgTextureDx> m_envTexture;
    bool m_additive = false;
    int32_t m_currentPixelShader = 0, m_currentVertexShader = 0;
    bool m_selected = false;
    float m_selectionColor[4] = {0, 0, 0, 1};
    bool m_shadowCasterPass = false, m_receiveShadow = false;
    shdVN2Shadow m_shadow;
};
