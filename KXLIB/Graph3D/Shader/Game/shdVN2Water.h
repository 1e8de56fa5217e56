#pragma once
// Water surfaces, drawn in the alpha pass: from pixel shader 1.1 on ("t0") the waves' normal map
// bends the reflection of the loader's cube, tinted by the water colour (pixel constant c0) and made
// transparent by the density, with a received shadow pass on colour shadow maps; below, a flat
// blue of (64, 64, 180) at alpha 150 ("t1"). All water shares what the water loader holds.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

class shdStdmat;

class shdVN2Water : public shdFXShader
{
public:
    using shdFXShader::shdFXShader;
    ~shdVN2Water() override;

    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdVN2Water>(mgHEAP_GRAPH, m_defaults); }
    // 1 pass; 2 when the piece receives a shadow from a colour shadow map that has a texture.
    int32_t Begin(dispPluginList* context) override;
    void End() override;
    void RenderPass(int32_t i) override;
    // The effect shader's copy with the path it was loaded for.
    void CopyFrom(const std::shared_ptr<shdShader>& source) override;
    bool NeedsFixedFunction() override { return !m_programmable; }
    void SetDefaultTechnique() override;
    void BindParameters() override;
    void UpdateTransforms(int32_t pass) override;
    using shdFXShader::Load;
    // The effect first, then the passes and declaration of the path the device allows, then the
    // buffers of the piece.
    virtual void Load(const shdStdmat& material, shdLoadDesc* desc, const kxString& effectPath, const kxString& textureFolder);

    bool IsProgrammable() const { return m_programmable; }
    bool ReceivesShadow() const { return m_receiveShadow; }

    static constexpr uint32_t FLAT_COLOUR = 0x964040B4u; // below ps 1.1: alpha 150, (64, 64, 180)

private:
    // The effect's parameters this shader sets on each draw.
    enum Parameter
    {
        P_EYEPOS, P_BUMPSCALE, P_DENSITY, P_NORMALTEX, P_REFLTEX, P_SHADOWDENSITY, P_SHADOWTEX, P_SHADOWCASTERPOS,
        P_SHADOWPROJ, P_COUNT
    };
    static const char* const kParameterNames[P_COUNT];
    shdVN2Handles<P_COUNT> m_parameters;

    bool m_programmable = false;
    bool m_receiveShadow = false;
    shdVN2Shadow m_shadow; // caster position, light matrices, density and shadow texture
    std::shared_ptr<mgTextureDx> m_flatNormal; // stands for the waves' normal map until it exists
};
