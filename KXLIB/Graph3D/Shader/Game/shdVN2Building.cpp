/*
 * Loads and draws building pieces along one of two paths, an effect or fixed-function passes,
 * chosen once in Load and kept in m_programmable. Load builds the passes, resolves the material's
 * maps to textures, creates the buffers and then loads the effect. For a draw, Begin copies the
 * shadow state and decides the number of passes, UpdateTransforms sends the parameters, and
 * DrawBuffer adds the piece's burn colours as a second vertex stream. UpdateTransforms relies on
 * the shadow flags Begin has set, so Begin must come first.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"

#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cmath>

shdVN2Building::~shdVN2Building() = default;

float shdVN2Building::BurnOffset(int64_t t)
{
    // The sine is moved from -1..1 to 0..1 and then scaled. Time 0 gives 0.375, the peak of 0.75
    // comes near 1571 ms, and a cycle lasts about 6283 ms. The sum is done in double because a
    // large millisecond count would lose its low digits in a float.
    return float((std::sin(double(t) * 0.001) + 1.0) * 0.5 * 0.75);
}

void shdVN2Building::SetDeclaration()
{
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 1);
    // The third set carries the dirt or burn coordinates, which the fixed-function path does not
    // read. The layout therefore depends on m_programmable, which must be decided before this is
    // called.
    if (m_programmable)
        m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 2);
    // The burn colours have a stream of their own, so the geometry in stream 0 can be shared while
    // each instance burns differently.
    m_declaration.AddStreamElement(1, pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
}

void shdVN2Building::Load(const shdStdmat& mat, shdLoadDesc* desc, const kxString& effectPath, const kxString& folder)
{
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // Without a loader the device is asked directly.
    const bool b = loader ? loader->IsBuildingProgrammable() : shdVN2Loader::DeviceIsProgrammable();
    m_programmable = b;
    // A second Load would otherwise append its passes after the old ones and shift the pass
    // numbers.
    m_passes.clear();

    auto main = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
    main->ResetTexCoordIndices();
    m_flags = shdVN2Common::PassMask(mat);
    if (mat.HasOpacityMap())
    {
        main->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
        main->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
        // The comparison is strict: an alpha of 128 is dropped and 129 is kept.
        main->SetRenderState(pl3DRS_ALPHAREF, 128);
        main->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATER);
    }
    // Runs after the opacity states, so a state set by both ends up with the material's value.
    shdApplyMaterialStates(*main, mat);
    AddPass(main);
    // The main pass is number 0 and these two become 1 and 2. Their blend multiplies what is
    // already drawn by the shadow colour: 0.5 over 0.8 leaves 0.4.
    if (b)
        for (int depth = 0; depth < 2; ++depth)
        {
            auto shadow = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
            shadow->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
            shadow->SetBlend(pl3DBLEND_DESTCOLOR, pl3DBLEND_ZERO);
            shadow->ResetTexCoordIndices();
            // Pass 2 has its stage 0 coordinates divided by their last component. RenderPass
            // switches to this number for depth shadow maps.
            if (depth)
                shadow->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, pl3DTTFF_PROJECTED);
            AddPass(shadow);
        }
    else
    {
        // Fixed function: the diffuse darkened by the burn, then twice the light map.
        if (m_reflection)
        {
            // The reflection variant keeps its specular mask in the diffuse texture's alpha.
            // Blending or alpha testing would treat that mask as opacity and make dull parts
            // vanish.
            main->SetBlend(pl3DBLEND_ONE, pl3DBLEND_ZERO);
            main->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
        }
        // Multiplies the texture by one minus the diffuse alpha. The burn byte is copied into
        // alpha as well, so 0 leaves the texture unchanged, 64 keeps about three quarters of it
        // and 255 turns it black.
        main->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_DIFFUSE | pl3DTA_COMPLEMENT | pl3DTA_ALPHAREPLICATE);
        main->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        // The doubling makes mid-grey neutral: a light map value of 128 gives 2 x 128 / 255, about
        // 1, while brighter values lighten the surface.
        main->SetColorOp(1, pl3DTA_CURRENT, pl3DTOP_MODULATE2X, pl3DTA_TEXTURE);
        main->SetAlphaOp(1, pl3DTA_CURRENT, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        // Both states are needed for the burn colours of stream 1 to reach the diffuse colour used
        // in stage 0.
        main->SetRenderState(pl3DRS_COLORVERTEX, 1);
        main->SetRenderState(pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_COLOR1);
    }

    // Maps.
    const shdTexmapBitmap *diffuse = nullptr, *burn = nullptr, *dirt = nullptr, *alpha = nullptr;
    // The reflection variant has its mix directly in slot 0, the other one inside a multi map. A
    // map that is not found stays null, gives an empty path and ends as a null texture.
    if (m_reflection)
    {
        const shdTexmapMix* mix = mat.GetMix(0);
        diffuse = shdVN2Common::MixSub(mix, 1);
        burn = shdVN2Common::MixSub(mix, 2);
        alpha = mat.GetBitmap(shdStdmat::SLOT_SPECULAR);
    }
    else
    {
        if (const shdTexmapMulti* multi = mat.GetMulti(0))
        {
            const auto* mix = static_cast<const shdTexmapMix*>(multi->GetSubMap(6, 0));
            diffuse = shdVN2Common::MixSub(mix, 1);
            burn = shdVN2Common::MixSub(mix, 2);
            dirt = multi->GetSubBitmap(0);
        }
        alpha = mat.GetBitmap(shdStdmat::SLOT_OPACITY);
    }
    const kxString diffusePath = shdVN2Common::MapPath(folder, diffuse);
    // The alpha map is merged into the diffuse texture as one pair. Without a diffuse map the
    // result is null even when there is an alpha map.
    m_diffuseTexture = alpha ? shdVN2Common::TexturePair(diffusePath, shdVN2Common::MapPath(folder, alpha))
                             : shdVN2Common::Texture(diffusePath);
    m_texCoordMap[0] = shdVN2Common::Channel(diffuse);
    SetDebugTextureSize(m_diffuseTexture); // the main texture: the size the debug views compare against
    // Coordinate set 2 follows the burn map here but the dirt map in the other variant. On the
    // fixed-function path these textures stay unloaded, since its burn comes from vertex colours
    // alone.
    if (m_reflection && b)
    {
        m_reflectionCube = shdVN2Common::Cube(folder, mat, shdStdmat::SLOT_REFLECTION);
        m_burnTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, burn));
        m_texCoordMap[2] = shdVN2Common::Channel(burn);
    }
    bool fromSettings = false;
    m_lightTexture = shdVN2Common::LightMap(Family(), mat, desc, folder, fromSettings);
    if (m_lightTexture)
        m_texCoordMap[1] = shdVN2Common::Channel(mat.GetBitmap(shdStdmat::SLOT_LIGHTMAP));
    else
    {
        m_lightTexture = shdVN2Common::DefaultLightMap(Family(), desc);
        // The default is one solid colour and reads the same at every coordinate, so the diffuse
        // map's set will do.
        m_texCoordMap[1] = shdVN2Common::Channel(diffuse);
    }
    if (!m_reflection && b)
    {
        m_dirtTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, dirt));
        m_texCoordMap[2] = shdVN2Common::Channel(dirt);
        m_burnTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, burn));
    }

    // The layout and the coordinate map have to be complete here, because CreateBuffer hands this
    // shader on to have its geometry made.
    SetDeclaration();
    if (desc)
        CreateBuffer(*desc);
    shdFXShader::Load(effectPath, nullptr);
    SetDeclaration(); // the effect's inputs would land in stream 0
}

void shdVN2Building::SetDefaultTechnique()
{
    m_technique = m_effect ? m_effect->GetTechniqueByName(m_programmable ? "t0" : "t1") : nullptr;
}

// Must stay in the order of the Parameter enum, since handles are fetched by index: P_DIRTTEX is
// 8, and "DirtTex" is the ninth name.
const char* const shdVN2Building::kParameterNames[P_COUNT] = {
    "WorldViewProj", "World", "EyePos", "ReflTex", "DiffTex", "BurnTex", "LightmapTex", "Ambient", "DirtTex",
    "BurnOffset", "ShadowDensity", "ShadowTex", "ShadowAmbientColor", "ShadowCasterPos", "ShadowProj",
    "R9700ShadowMapBias", "GF3ShadowMapZBias"};

void shdVN2Building::BindParameters()
{
    m_worldViewProj = m_programmable && m_effect ? m_effect->GetParameterByName(nullptr, "WorldViewProj") : nullptr;
    // Find instead of Keep, because Keep compares addresses and a newly loaded effect may sit
    // where the old one was.
    m_parameters.Find(m_effect.get(), kParameterNames);
}

int32_t shdVN2Building::Begin(dispPluginList* context)
{
    // Cleared before the early returns, so a draw without shadows does not inherit the flags of
    // the one before.
    m_receiveShadow = m_shadowCasterPass = false;
    if (!m_programmable || !m_effect)
        return shdShader::Begin(context);
    m_shadow.Take(context);
    if (m_shadow.present)
    {
        // The context can be read here because Take reports a plug-in only for a list that is not
        // null.
        if (context->m_passId == 8)
        {
            if (!m_shadow.cast)
                return 0;
            m_shadowCasterPass = true;
        }
        else
        {
            // The flag stays set even when there is no shadow texture. The draw then falls through
            // to a single pass, and UpdateTransforms tests the texture again before sending it.
            m_receiveShadow = m_shadow.receive;
            if (m_receiveShadow && m_shadow.texture)
            {
                shdFXShader::Begin(context);
                return 2;
            }
        }
    }
    shdFXShader::Begin(context);
    return 1;
}

void shdVN2Building::End()
{
    // The same condition as in Begin, so only a draw that took the effect path ends the effect.
    if (m_programmable && m_effect)
        shdFXShader::End();
}

void shdVN2Building::RenderPass(int32_t i)
{
    if (!m_programmable || !m_effect)
    {
        RenderOwnPass(i); // own fixed-function passes, textures bound first
        return;
    }
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // Begin announces at most two passes on the effect path, so number 2 is reached through this
    // switch alone.
    if (i == 1 && loader && loader->HasDepthShadowMaps())
        i = 2;
    shdFXShader::RenderPass(i);
}

void shdVN2Building::SetParameter(const shdModifyPlugin& plugin)
{
    shdFXShader::SetParameter(plugin);
    // The stream covers the whole mesh, and just this piece's vertices, first to last inclusive,
    // are rewritten.
    if (plugin.GetId() == 1)
        if (auto* burn = dynamic_cast<const shdColorDataPlugin*>(&plugin))
            m_burnStream.Fill(*burn, m_firstVertex, m_lastVertex);
}

void shdVN2Building::CreateBuffer(const shdLoadDesc& desc)
{
    // Sized for the whole mesh because pieces address it by mesh-wide vertex numbers. Without mesh
    // data there is no stream, and filling or binding it does nothing.
    if (desc.meshData)
        m_burnStream.Create(desc.meshData->GetVertexCount());
    shdVN2Loader::CreateSharedBuffer(*this, desc);
}

void shdVN2Building::DrawBuffer(int32_t i)
{
    // Stream 1 is device state that another piece may have changed, so it is bound again right
    // before each draw.
    m_burnStream.Bind(m_firstVertex);
    shdShader::DrawBuffer(i);
}

void shdVN2Building::UpdateTransforms(int32_t pass)
{
    (void)pass;
    if (!m_programmable || !m_effect)
    {
        shdVN2Common::BindStage(0, m_diffuseTexture);
        shdVN2Common::BindStage(1, m_lightTexture);
        return;
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    pl3DEffect* fx = m_effect.get();
    // Costs one pointer comparison per draw unless the effect has been replaced.
    m_parameters.Keep(fx, kParameterNames);
    const shdVN2Handles<P_COUNT>& p = m_parameters;
    shdVN2Common::SetMatrix(fx, p[P_WORLDVIEWPROJ], engine->GetWorldViewProjMatrix());
    shdVN2Common::SetMatrix(fx, p[P_WORLD], engine->GetWorldMatrix());
    // Stays black when the engine has no display device.
    float ambient[4] = {0, 0, 0, 0};
    if (dispDev* dev = engine->GetDispDev())
        dev->GetAmbientColor(ambient);
    // Alpha is halved too: (0.6, 0.4, 0.2, 1) is sent as (0.3, 0.2, 0.1, 0.5).
    for (float& c : ambient)
        c *= 0.5f;
    if (m_reflection)
    {
        float eye[3];
        GetEyePosition(eye);
        const float eye4[4] = {eye[0], eye[1], eye[2], 1.0f};
        shdVN2Common::SetVector(fx, p[P_EYEPOS], eye4);
        shdVN2Common::SetTexture(fx, p[P_REFLTEX], m_reflectionCube);
        shdVN2Common::SetTexture(fx, p[P_DIFFTEX], m_diffuseTexture);
        shdVN2Common::SetTexture(fx, p[P_BURNTEX], m_burnTexture);
        shdVN2Common::SetTexture(fx, p[P_LIGHTMAPTEX], m_lightTexture);
        shdVN2Common::SetVector(fx, p[P_AMBIENT], ambient);
    }
    else
    {
        shdVN2Common::SetVector(fx, p[P_AMBIENT], ambient);
        shdVN2Common::SetTexture(fx, p[P_DIFFTEX], m_diffuseTexture);
        shdVN2Common::SetTexture(fx, p[P_LIGHTMAPTEX], m_lightTexture);
        shdVN2Common::SetTexture(fx, p[P_DIRTTEX], m_dirtTexture);
        shdVN2Common::SetTexture(fx, p[P_BURNTEX], m_burnTexture);
    }
    // The clock is static, so pieces drawn at the same game time glow alike.
    const float glow = s_GetGlow();
    const float offset[4] = {glow, glow, glow, glow};
    shdVN2Common::SetVector(fx, p[P_BURNOFFSET], offset);
    if (!m_receiveShadow && !m_shadowCasterPass)
        return;
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // A caster pass skips this block and needs just the caster position, projection and biases
    // below.
    if (m_receiveShadow && m_shadow.texture)
    {
        const float d = m_shadow.density;
        const float density[4] = {d, d, d, d};
        shdVN2Common::SetVector(fx, p[P_SHADOWDENSITY], density);
        shdVN2Common::SetTexture(fx, p[P_SHADOWTEX], m_shadow.texture);
        shdVN2Common::SetTexture(fx, p[P_LIGHTMAPTEX], m_lightTexture);
        if (loader)
            shdVN2Common::SetVector(fx, p[P_SHADOWAMBIENTCOLOR], loader->m_shadowAmbientColor);
    }
    const float caster[4] = {m_shadow.casterPos[0], m_shadow.casterPos[1], m_shadow.casterPos[2], 1.0f};
    shdVN2Common::SetVector(fx, p[P_SHADOWCASTERPOS], caster);
    // The world matrix is part of the product, so the result takes object-space positions straight
    // to shadow map coordinates.
    shdVN2Common::SetMatrix(fx, p[P_SHADOWPROJ],
                            shdVN2Common::ShadowProjection(engine->GetWorldMatrix(), m_shadow.lightView, m_shadow.lightProj));
    mgShadowMapCtrl* shadows = engine->GetShadowMapCtrl();
    shdVN2Common::SetFloat(fx, p[P_R9700SHADOWMAPBIAS], shadows ? shadows->GetDepthBias() : 1.0f);
    shdVN2Common::SetFloat(fx, p[P_GF3SHADOWMAPZBIAS], shadows ? shadows->GetDepthOffset() : 0.0f);
}
