#pragma once
// The level's ground: a diffuse texture with an optional dirt layer, a baked light map, burn traces
// that follow the per-vertex burn stream, an optional reflection cube, the first scene light and the
// projected shadow. Effect passes ("t0") from pixel shader 1.1 on; below, the shader's own two
// fixed-function passes ("t1"): diffuse (with dirt), then the light map darkened by the burn.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

class shdStdmat;

class shdVN2Ground : public shdFXShader
{
public:
    using shdFXShader::shdFXShader;
    ~shdVN2Ground() override;

    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdVN2Ground>(mgHEAP_GRAPH, m_defaults); }
    // 2 passes, 3 when receiving a shadow with a shadow texture (programmable path only).
    int32_t Begin(dispPluginList* context) override;
    void End() override;
    // Pass 2 draws pass 3 with depth shadow maps.
    void RenderPass(int32_t i) override;
    void SetParameter(const shdModifyPlugin& plugin) override; // kind 1: the burn stream
    void CreateBuffer(const shdLoadDesc& desc) override;
    void DrawBuffer(int32_t i) override;
    bool NeedsFixedFunction() override { return !m_programmable; }
    void SetDefaultTechnique() override;
    void BindParameters() override;
    void UpdateTransforms(int32_t pass) override;
    using shdFXShader::Load;
    // Passes, textures and declaration from the material, the buffers of the piece, then the effect.
    virtual void Load(const shdStdmat& material, shdLoadDesc* desc, const kxString& effectPath, const kxString& textureFolder);

    bool IsProgrammable() const { return m_programmable; }
    const std::shared_ptr<mgTextureDx>& GetDiffuseTexture() const { return m_diffuseTexture; }
    const std::shared_ptr<mgTextureDx>& GetDirtTexture() const { return m_dirtTexture; }
    const std::shared_ptr<mgTextureDx>& GetLightTexture() const { return m_lightTexture; }
    const std::shared_ptr<mgTextureDx>& GetBurnTexture() const { return m_burnTexture; }
    const std::shared_ptr<mgTextureDx>& GetReflectionCube() const { return m_reflectionCube; }
    const shdVN2BurnStream& GetBurnStream() const { return m_burnStream; }
    int32_t GetCurrentVertexShader() const { return m_currentVertexShader; }
    int32_t GetCurrentPixelShader() const { return m_currentPixelShader; }

    // The display's burn tiling of the ground ("GroundBurnTileX", "GroundBurnTileY").
    static float s_burnTileX, s_burnTileY;

private:
    // The effect parameters a draw sets, looked up by name once per effect rather than at every draw.
    enum Parameter
    {
        P_EYE_POS_OBJ_SPACE, P_NB_BURN_TILES, P_LIGHT_POS_OBJ_SPACE, P_LIGHT_COLOR, P_WORLD_VIEW_PROJ, P_WORLD,
        P_DIFF_TEX, P_DIRT_TEX, P_LIGHT_TEX, P_BURN_TEX, P_REFL_CUBE, P_AMBIENT, P_CURRENT_VERTEX_SHADER,
        P_CURRENT_PIXEL_SHADER, P_SHADOW_DENSITY, P_SHADOW_TEX, P_SHADOW_CASTER_POS, P_SHADOW_AMBIENT_COLOR,
        P_SHADOW_PROJ, P_COUNT
    };
    // The handles of the current effect (again after the effect changed, as a copy shares another's).
    void ResolveParameters();
    void SetVector(Parameter parameter, const float value[4]);
    void SetMatrix(Parameter parameter, const mmMatrix44& m);
    void SetTexture(Parameter parameter, const std::shared_ptr<mgTextureDx>& texture);
    void SetDeclaration();

    std::shared_ptr<mgTextureDx> m_diffuseTexture, m_dirtTexture, m_lightTexture, m_burnTexture, m_reflectionCube;
    shdVN2BurnStream m_burnStream;
    shdVN2Shadow m_shadow;
    bool m_receiveShadow = false;
    bool m_programmable = false;
    int32_t m_currentVertexShader = 0, m_currentPixelShader = 0;
    pl3DHandle m_parameters[P_COUNT] = {};
    std::shared_ptr<pl3DEffect> m_parametersOf; // the effect the handles belong to
};
