/*
 * Draws a transparent surface whose look comes mostly from data held by a shared loader. Load
 * picks one of two paths: an effect with a surface pass and a shadow pass, or a single pass of
 * constant colour. Begin decides for each draw whether the shadow pass is needed, RenderPass uses
 * the step directly as the pass number, and UpdateTransforms sets the values that belong to that
 * pass. The fixed-function path uses neither the loader's textures nor the effect's parameters.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Water.h"

#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstring>

shdVN2Water::~shdVN2Water() = default;

namespace
{
// Shared by Load, SetDefaultTechnique and BindParameters, so that passes, technique and parameters
// are chosen by the same test.
bool LoaderIsProgrammable()
{
    shdVN2WaterLoader* loader = shdVN2WaterLoader::s_GetInstance();
    return loader ? loader->IsProgrammable() : shdVN2Loader::DeviceIsProgrammable();
}
} // namespace

// Material and texture folder are ignored, so two pieces with different materials look the same.
void shdVN2Water::Load(const shdStdmat&, shdLoadDesc* desc, const kxString& effectPath, const kxString&)
{
    m_programmable = LoaderIsProgrammable();
    // The effect is loaded before the passes and declaration are cleared, so whatever it put there
    // is replaced by the layout built below.
    shdFXShader::Load(effectPath, nullptr);
    m_flags = PASS_ALPHA;
    m_passes.clear();
    m_declaration.Clear();
    if (m_programmable)
    {
        auto main = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
        main->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        main->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
        main->ResetTexCoordIndices();
        // The surface must be pass 0 and the shadow pass 1, the numbers UpdateTransforms tests
        // for.
        AddPass(main);
        auto shadow = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
        shadow->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        // Multiplies the water already in the frame by the shadow pass's output; white leaves it
        // unchanged.
        shadow->SetBlend(pl3DBLEND_DESTCOLOR, pl3DBLEND_ZERO);
        shadow->ResetTexCoordIndices();
        AddPass(shadow);
        m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
        m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
        m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_TANGENT);
        m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_BINORMAL);
        m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
        // A flat normal (0, 0, 1) until the waves' normal map exists.
        m_flatNormal = shdVN2Common::TexturePair(shdVN2Common::ColourName(128, 128, 255, 255),
                                                 shdVN2Common::ColourName(255, 255, 255, 255));
    }
    else
    {
        auto flat = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
        // Colour and alpha both come from the constant factor alone, so neither texture nor vertex
        // colour matters. Its alpha of 150/255 lets about 41 percent of the background through.
        flat->SetColorOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        flat->SetAlphaOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        flat->SetRenderState(pl3DRS_TEXTUREFACTOR, FLAT_COLOUR);
        flat->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
        flat->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        flat->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
        flat->SetRenderState(pl3DRS_LIGHTING, 0);
        AddPass(flat);
        m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
        m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    }
    // Comes last because the buffers depend on the declaration chosen above.
    if (desc)
        CreateBuffer(*desc);
}

void shdVN2Water::SetDefaultTechnique()
{
    // Asks the loader rather than m_programmable, which in a new instance stays false until
    // CopyFrom has finished the base copy.
    m_technique = m_effect ? m_effect->GetTechniqueByName(LoaderIsProgrammable() ? "t0" : "t1") : nullptr;
}

const char* const shdVN2Water::kParameterNames[P_COUNT] = {
    "EyePos", "BumpScale", "Density", "NormalTex", "ReflTex", "ShadowDensity", "ShadowTex", "ShadowCasterPos",
    "ShadowProj"};

void shdVN2Water::BindParameters()
{
    // Cleared first so that no handle of an earlier effect survives an early return. The eye
    // handle stays null, since UpdateTransforms sets the eye position through m_parameters.
    m_worldViewProj = m_world = m_eyePos = nullptr;
    m_parameters.Find(m_effect.get(), kParameterNames);
    if (!m_effect || !LoaderIsProgrammable())
        return;
    m_worldViewProj = m_effect->GetParameterByName(nullptr, "WorldViewProj");
    m_world = m_effect->GetParameterByName(nullptr, "World");
}

int32_t shdVN2Water::Begin(dispPluginList* context)
{
    m_receiveShadow = false;
    if (!m_programmable || !m_effect)
        return shdShader::Begin(context);
    int32_t result = 1;
    // The registry's view of the shadow maps (the engine's without it). Depth shadow maps are compared
    // by the hardware in passes the water does not have.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgShadowMapCtrl* shadows = engine ? engine->GetShadowMapCtrl() : nullptr;
    shdVN2Loader* registry = shdVN2Loader::s_GetInstance();
    // The registry's answer is final when it exists, even if the engine would say otherwise.
    // Without float maps the shadow is not even taken and one pass is drawn.
    const bool colourMaps = registry ? registry->HasFloatShadowMaps() : shadows && shadows->IsFloatMode();
    if (colourMaps)
    {
        m_shadow.Take(context);
        if (m_shadow.present)
        {
            m_receiveShadow = m_shadow.receive;
            // The second pass needs a texture to sample, so a receiver without one draws the
            // surface only.
            if (m_receiveShadow && m_shadow.texture)
                result = 2;
        }
    }
    shdFXShader::Begin(context);
    return result;
}

void shdVN2Water::End()
{
    // Matches Begin, which calls the effect shader's Begin under the same two conditions.
    if (m_programmable && m_effect)
        shdFXShader::End();
}

void shdVN2Water::RenderPass(int32_t i)
{
    if (!m_programmable || !m_effect)
    {
        RenderOwnPass(i);
        return;
    }
    shdFXShader::RenderPass(i);
}

void shdVN2Water::CopyFrom(const std::shared_ptr<shdShader>& source)
{
    shdFXShader::CopyFrom(source);
    // A source of another class leaves the path flag and the flat normal as they are. The texture
    // is shared with the source, not duplicated.
    if (auto* same = dynamic_cast<shdVN2Water*>(source.get()))
    {
        m_programmable = same->m_programmable;
        m_flatNormal = same->m_flatNormal;
    }
}

// Pass 0 sets the surface values and pass 1 adds the shadow's. Pass 1 does not set the matrices
// again and relies on those of pass 0, so the order matters.
void shdVN2Water::UpdateTransforms(int32_t pass)
{
    if (!m_programmable || !m_effect)
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    shdVN2WaterLoader* loader = shdVN2WaterLoader::s_GetInstance();
    pl3DEffect* fx = m_effect.get();
    m_parameters.Keep(fx, kParameterNames);
    const shdVN2Handles<P_COUNT>& p = m_parameters;
    if (pass == 0)
    {
        shdFXShader::UpdateTransforms(0); // "WorldViewProj", "World"
        float eye[3];
        GetEyePosition(eye);
        const float eyePos[4] = {eye[0], eye[1], eye[2], 1.0f};
        shdVN2Common::SetVector(fx, p[P_EYEPOS], eyePos);
        const float bumpScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        shdVN2Common::SetVector(fx, p[P_BUMPSCALE], bumpScale);
        // Without a loader the density is 0.8. The value is repeated in the four components, so
        // the shader may read whichever it needs.
        const float d = loader ? loader->GetDensity() : 0.8f;
        const float density[4] = {d, d, d, d};
        shdVN2Common::SetVector(fx, p[P_DENSITY], density);
        const std::shared_ptr<mgTextureDx>& normalMap = loader ? loader->GetNormalMap() : nullptr;
        shdVN2Common::SetTexture(fx, p[P_NORMALTEX], normalMap ? normalMap : m_flatNormal);
        shdVN2Common::SetTexture(fx, p[P_REFLTEX], loader ? loader->GetReflectionCube() : nullptr);
        // The top byte is dropped and alpha fixed at 1, because transparency comes from the
        // density: 0xFF4080C0 gives about (0.25, 0.5, 0.75, 1). Without a loader the tint is
        // white.
        const uint32_t argb = loader ? loader->GetWaterColor() : 0xFFFFFFFFu;
        const float colour[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                                 float(argb & 0xFF) / 255.0f, 1.0f};
        // Goes straight to pixel constant register 0 on the device, not through an effect
        // parameter.
        if (pl3DDevice* device = engine->GetDevice())
            device->SetPixelShaderConstantF(0, colour, 1);
    }
    else if (pass == 1 && m_receiveShadow && m_shadow.texture)
    {
        const float d = m_shadow.density;
        const float density[4] = {d, d, d, d};
        shdVN2Common::SetVector(fx, p[P_SHADOWDENSITY], density);
        shdVN2Common::SetTexture(fx, p[P_SHADOWTEX], m_shadow.texture);
        const float caster[4] = {m_shadow.casterPos[0], m_shadow.casterPos[1], m_shadow.casterPos[2], 1.0f};
        shdVN2Common::SetVector(fx, p[P_SHADOWCASTERPOS], caster);
        // Joins the world matrix with the light's view and projection, so the shader can find a
        // vertex's place in the shadow map.
        shdVN2Common::SetMatrix(fx, p[P_SHADOWPROJ],
                                shdVN2Common::ShadowProjection(engine->GetWorldMatrix(), m_shadow.lightView, m_shadow.lightProj));
    }
}
