#pragma once
// Vehicles and burnable items: a diffuse texture with a burn texture blended by the per-vertex burn
// stream, an illumination texture, a reflection cube, up to four lights, selection, shadows received
// and cast, and the ghost pass for units hidden behind walls. The game's callback tells whether a
// mesh's owner is a unit.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

class shdStdmat;

class shdVN2VehicleCallback
{
public:
    virtual ~shdVN2VehicleCallback() = default;
    virtual bool IsUnit(void* ownerUserData) = 0;
};

class shdVN2Vehicle : public shdFXShader
{
public:
    using shdFXShader::shdFXShader;
    ~shdVN2Vehicle() override;

    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdVN2Vehicle>(mgHEAP_GRAPH, m_defaults); }
    int32_t Begin(dispPluginList* context) override;
    void End() override;
    // Casters draw pass 3 (5 with depth maps); the ghost pass 1; a received shadow pass 2 (4).
    void RenderPass(int32_t i) override;
    // Kind 1: the burn stream; kind 3: the ghost colour (ARGB) and the unit byte.
    void SetParameter(const shdModifyPlugin& plugin) override;
    void CreateBuffer(const shdLoadDesc& desc) override;
    void DrawBuffer(int32_t i) override;
    bool NeedsFixedFunction() override { return !m_programmable; }
    void SetDefaultTechnique() override;
    void BindParameters() override;
    void UpdateTransforms(int32_t pass) override;
    using shdFXShader::Load;
    virtual void Load(const shdStdmat& material, shdLoadDesc* desc, const kxString& effectPath, const kxString& textureFolder);

    bool IsProgrammable() const { return m_programmable; }
    bool IsUnit() const { return m_isUnit; }
    bool IsGhostPass() const { return m_ghostPass; }
    const float* GetGhostColor() const { return m_ghostColor; }
    const shdVN2BurnStream& GetBurnStream() const { return m_burnStream; }

    // The vehicle ghost switch the display sets each frame, and the game's unit callback (none: every
    // vehicle mesh is a unit's).
    static uint8_t s_ghostSwitch;
    static shdVN2VehicleCallback* s_callback;

private:
    void SetDeclaration();

    // The effect's parameters this shader sets on each draw; the lights' members follow, three a light.
    enum Parameter
    {
        P_WORLDVIEWPROJ, P_WORLD, P_EYEPOS, P_EYEPOSOBJSPACE, P_MATERIALSPECCOLOR, P_SELECTIONCOLOR, P_DIFFTEX,
        P_BURNTEX, P_REFLTEX, P_ILLUMTEX, P_CURRENTVERTEXSHADER, P_CURRENTPIXELSHADER, P_ONEMINUSAMBIENTLIGHT,
        P_AMBIENTLIGHT, P_GHOSTCOLOR, P_SHADOWDENSITY, P_SHADOWTEX, P_SHADOWCASTERPOS, P_SHADOWPROJ,
        P_R9700SHADOWMAPBIAS, P_GF3SHADOWMAPZBIAS, P_LIGHTS, P_COUNT = P_LIGHTS + 4 * 3
    };
    static const char* const kParameterNames[P_COUNT];
    shdVN2Handles<P_COUNT> m_parameters;

    bool m_programmable = false;
    int32_t m_currentPixelShader = 0, m_currentVertexShader = 0;
    bool m_ghostPass = false, m_isUnit = true, m_additive = false;
    float m_materialSpecColor[4] = {0, 0, 0, 0};
    float m_ghostColor[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    bool m_selected = false, m_highlight = false;
    float m_selectionColor[4] = {0, 0, 0, 1};
    std::shared_ptr<mgTextureDx> m_diffuseTexture, m_burnTexture, m_reflectionCube, m_illumTexture;
    shdVN2BurnStream m_burnStream;
    bool m_receiveShadow = false, m_shadowCasterPass = false;
    shdVN2Shadow m_shadow;
};
