#pragma once
// Walls, floors and furniture of buildings and rooms: a diffuse texture with burn traces driven by the
// per-vertex burn stream and a pulsing glow, a baked light map, a dirt layer and received shadows.
// The reflection-building shader (shdVN2ReflectionBuilding) is the same family with a reflection cube
// masked by the specular map in place of the dirt.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

class shdStdmat;

class shdVN2Building : public shdFXShader
{
public:
    explicit shdVN2Building(const dispStateSet* defaults = nullptr) : shdFXShader(defaults) {}
    ~shdVN2Building() override;

    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdVN2Building>(mgHEAP_GRAPH, m_defaults); }
    // Render pass 8: nothing unless casting. Receiving with a shadow texture: 2 (main, shadow), else 1.
    int32_t Begin(dispPluginList* context) override;
    void End() override;
    // Pass 1 (the received shadow) draws pass 2 with depth shadow maps.
    void RenderPass(int32_t i) override;
    void SetParameter(const shdModifyPlugin& plugin) override; // kind 1: the burn stream
    // The burn stream, and the piece's geometry shared by every instance of it.
    void CreateBuffer(const shdLoadDesc& desc) override;
    void DrawBuffer(int32_t i) override;
    bool NeedsFixedFunction() override { return !m_programmable; }
    void SetDefaultTechnique() override;
    void BindParameters() override;
    void UpdateTransforms(int32_t pass) override;
    using shdFXShader::Load;
    virtual void Load(const shdStdmat& material, shdLoadDesc* desc, const kxString& effectPath, const kxString& textureFolder);

    bool IsProgrammable() const { return m_programmable; }
    bool IsReceivingShadow() const { return m_receiveShadow; }
    bool IsCastingShadow() const { return m_shadowCasterPass; }
    const std::shared_ptr<mgTextureDx>& GetDiffuseTexture() const { return m_diffuseTexture; }
    const std::shared_ptr<mgTextureDx>& GetLightTexture() const { return m_lightTexture; }
    const std::shared_ptr<mgTextureDx>& GetDirtTexture() const { return m_dirtTexture; }
    const std::shared_ptr<mgTextureDx>& GetBurnTexture() const { return m_burnTexture; }
    const shdVN2BurnStream& GetBurnStream() const { return m_burnStream; }

    // The glow of burnt parts at game time t (ms): (sin(t x 0.001) + 1) x 0.5 x 0.75, from 0 to 0.75.
    static float BurnOffset(int64_t milliseconds);
    // The game's clock the glow pulses on (seconds of simulated time): given every frame by the display,
    // so that the glow holds still while the game is paused.
    static void s_SetGameTime(float seconds) { s_gameTime = seconds; }
    static float s_GetGlow() { return BurnOffset(static_cast<int64_t>(double(s_gameTime) * 1000.0)); }

protected:
    shdVN2Building(const dispStateSet* defaults, bool reflection) : shdFXShader(defaults), m_reflection(reflection) {}
    const char* Family() const { return m_reflection ? "( ReflectionBuilding Shader)" : "( Building Shader)"; }

    bool m_reflection = false;
    bool m_programmable = false;
    std::shared_ptr<mgTextureDx> m_reflectionCube;
    std::shared_ptr<mgTextureDx> m_lightTexture, m_diffuseTexture, m_dirtTexture, m_burnTexture;
    shdVN2BurnStream m_burnStream;
    bool m_receiveShadow = false, m_shadowCasterPass = false;
    shdVN2Shadow m_shadow;

private:
    void SetDeclaration();

    // The effect's parameters this shader sets on each draw.
    enum Parameter
    {
        P_WORLDVIEWPROJ, P_WORLD, P_EYEPOS, P_REFLTEX, P_DIFFTEX, P_BURNTEX, P_LIGHTMAPTEX, P_AMBIENT, P_DIRTTEX,
        P_BURNOFFSET, P_SHADOWDENSITY, P_SHADOWTEX, P_SHADOWAMBIENTCOLOR, P_SHADOWCASTERPOS, P_SHADOWPROJ,
        P_R9700SHADOWMAPBIAS, P_GF3SHADOWMAPZBIAS, P_COUNT
    };
    static const char* const kParameterNames[P_COUNT];
    shdVN2Handles<P_COUNT> m_parameters;

    static inline float s_gameTime = 0.0f;
};
