/*
 * Prepares a ground material once and then feeds its effect at each draw, with a two-pass
 * fixed-function path for devices that cannot run the effect. Load decides the path, fills the
 * pass list in a fixed order, picks the textures and sets up the two vertex streams. At draw time
 * Begin reads the shadow data and settles the pass count, RenderPass maps the pass number to an
 * entry of that list, and UpdateTransforms uploads matrices, light, textures and shader indices.
 * The shadow state taken in Begin is shared with UpdateTransforms, so Begin has to run first for
 * each object.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"

#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstring>

// Both are read each time the effect parameters are set, so a new value takes effect without
// loading the material again.
float shdVN2Ground::s_burnTileX = 10.0f;
float shdVN2Ground::s_burnTileY = 10.0f;

namespace
{
const char* const kFamily = "( Ground Shader)";

// Copies the bytes as they lie, so both matrix types must hold the same 16 floats in the same
// order. Nothing is transposed here; SetMatrix leaves that to the effect call.
pl3DMatrix ToD3D(const mmMatrix44& m)
{
    pl3DMatrix out;
    std::memcpy(&out, m.m, sizeof(out));
    return out;
}
} // namespace

shdVN2Ground::~shdVN2Ground() = default;

// Stream 0 takes 12 + 12 + 8 + 8 = 40 bytes a vertex and stream 1 a 4-byte colour. The list is
// cleared first, so Load can call this twice without doubling the elements.
void shdVN2Ground::SetDeclaration()
{
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 1);
    m_declaration.AddStreamElement(1, pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
}

void shdVN2Ground::Load(const shdStdmat& mat, shdLoadDesc* desc, const kxString& effectPath, const kxString& folder)
{
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    const bool g = loader ? loader->IsGroundProgrammable() : shdVN2Loader::DeviceIsProgrammable();
    // Set before anything else is built, because the pass list, the burn map, the reflection cube
    // and the choice of technique all depend on it.
    m_programmable = g;
    m_passes.clear();
    m_flags = shdVN2Common::PassMask(mat);

    auto main = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
    // The material's states go in first so that the two lines after them win: the ground's main
    // pass is opaque whatever the material asks for.
    shdApplyMaterialStates(*main, mat);
    main->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    main->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
    main->ResetTexCoordIndices();
    AddPass(main);
    if (g)
    {
        // Pass 1 adds the reflection to what the main pass drew (one + one). The alpha test drops
        // pixels whose alpha is below 16 of 255, about 0.06, so areas with hardly any reflection
        // are not blended.
        auto reflection = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
        shdApplyMaterialStates(*reflection, mat);
        reflection->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        reflection->SetBlend(pl3DBLEND_ONE, pl3DBLEND_ONE);
        reflection->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
        reflection->SetRenderState(pl3DRS_ALPHAREF, 16);
        reflection->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL);
        reflection->ResetTexCoordIndices();
        AddPass(reflection);
        // Passes 2 and 3 are two forms of the same shadow pass, of which RenderPass draws one.
        // Both multiply the picture by the shadow colour (destination colour, zero), so white
        // leaves the ground unchanged and 0.5 halves it. The second form also has its texture
        // coordinates divided by their last component.
        for (int depth = 0; depth < 2; ++depth)
        {
            auto shadow = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
            shadow->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
            shadow->SetBlend(pl3DBLEND_DESTCOLOR, pl3DBLEND_ZERO);
            shadow->ResetTexCoordIndices();
            if (depth)
                shadow->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, pl3DTTFF_PROJECTED);
            AddPass(shadow);
        }
    }

    // Maps.
    const shdTexmapBitmap *diffuse = nullptr, *dirt = nullptr, *burn = nullptr;
    // The burn map is taken from the outer mix. When that mix holds another one in its first slot,
    // the diffuse and dirt maps come from the inner mix. A material without a mix has just a
    // diffuse map.
    if (const shdTexmapMix* mix = mat.GetMix(0))
    {
        burn = shdVN2Common::MixSub(mix, 2);
        const shdTexmapMix* inner = mix->m_slots[0].IsMix() ? static_cast<const shdTexmapMix*>(mix->m_slots[0].m_map.get()) : nullptr;
        diffuse = shdVN2Common::MixSub(inner ? inner : mix, 1);
        dirt = shdVN2Common::MixSub(inner ? inner : mix, 2);
    }
    else
        diffuse = mat.GetBitmap(0);
    const shdTexmapBitmap* alpha = mat.GetBitmap(shdStdmat::SLOT_SPECULAR);

    if (g && mat.GetCube(shdStdmat::SLOT_REFLECTION))
        m_reflectionCube = shdVN2Common::Cube(folder, mat, shdStdmat::SLOT_REFLECTION);
    if (diffuse)
    {
        // The texture manager takes alpha from the alpha source's brightness: a grey of 254.
        const kxString alphaName = alpha ? shdVN2Common::MapPath(folder, alpha) : shdVN2Common::ColourName(254, 254, 254, 254);
        m_diffuseTexture = shdVN2Common::TexturePair(shdVN2Common::MapPath(folder, diffuse), alphaName);
        m_texCoordMap[0] = shdVN2Common::Channel(diffuse);
    }
    if (dirt)
    {
        m_dirtTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, dirt));
        m_texCoordMap[1] = shdVN2Common::Channel(dirt);
    }
    // The layer whose texture channel is reused below: the dirt if there is one, else the diffuse.
    const shdTexmapBitmap* second = dirt ? dirt : diffuse;
    bool fromSettings = false;
    // LightMap reports through fromSettings where the map came from. One that comes from the
    // settings uses the channel of the second layer instead of the channel stored with the
    // material's own light map.
    m_lightTexture = shdVN2Common::LightMap(kFamily, mat, desc, folder, fromSettings);
    if (const shdTexmapBitmap* lightMap = mat.GetBitmap(shdStdmat::SLOT_LIGHTMAP))
        m_texCoordMap[2] = fromSettings ? shdVN2Common::Channel(second) : shdVN2Common::Channel(lightMap);
    if (!m_lightTexture)
    {
        m_lightTexture = shdVN2Common::DefaultLightMap(kFamily, desc);
        m_texCoordMap[1] = shdVN2Common::Channel(diffuse);
    }
    if (g && burn)
    {
        m_burnTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, burn));
        m_texCoordMap[1] = shdVN2Common::Channel(second);
    }
    SetDebugTextureSize(m_diffuseTexture); // the main texture: the size the debug views compare against
    // The pass is switched off instead of being left out, so the shadow passes keep their places 2
    // and 3 in the list, which RenderPass counts on.
    if (g && !m_reflectionCube)
        m_passes[1]->SetEnabled(false);

    if (!g)
    {
        // Fixed function: the diffuse (with the dirt blended in by the texture factor's alpha)...
        main->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        main->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        if (m_dirtTexture)
        {
            // Stage 1 blends by the alpha of the texture factor below, 0x80 of 255 or about 0.502,
            // so the result is roughly half dirt and half diffuse. The alpha line after it keeps
            // the alpha of stage 0.
            main->SetColorOp(1, pl3DTA_TEXTURE, pl3DTOP_BLENDFACTORALPHA, pl3DTA_CURRENT);
            main->SetAlphaOp(1, pl3DTA_CURRENT, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
            main->SetRenderState(pl3DRS_TEXTUREFACTOR, 0x80808080u);
        }
        // ...then twice the light map times the unburnt part, multiplied into it.
        auto light = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
        light->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
        light->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        // Source x destination + destination x source gives twice the product. With a light map
        // value of 0.5 and a burn alpha of 0.25, the source is 0.5 x 0.75 = 0.375 and the ground
        // keeps 0.75 of its colour.
        light->SetBlend(pl3DBLEND_DESTCOLOR, pl3DBLEND_SRCCOLOR);
        light->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_DIFFUSE | pl3DTA_COMPLEMENT | pl3DTA_ALPHAREPLICATE);
        light->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        // The burn amount arrives as the alpha of the vertex colour in stream 1, so the diffuse
        // colour has to come from the vertex and not from the material.
        light->SetRenderState(pl3DRS_COLORVERTEX, 1);
        light->SetRenderState(pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_COLOR1);
        light->SetTextureStageState(0, pl3DTSS_TEXCOORDINDEX, 1);
        AddPass(light);
    }

    SetDeclaration();
    if (desc)
        CreateBuffer(*desc);
    shdFXShader::Load(effectPath, nullptr);
    // The effect's inputs would land in stream 0: the burn colour stays on stream 1.
    SetDeclaration();
}

// Depends on m_programmable, which Load sets before it loads the effect. Without an effect the
// technique is null.
void shdVN2Ground::SetDefaultTechnique()
{
    m_technique = m_effect ? m_effect->GetTechniqueByName(m_programmable ? "t0" : "t1") : nullptr;
}

// Looks up just the base class's matrix handle; the other parameters are found by
// ResolveParameters at the first draw with a given effect.
void shdVN2Ground::BindParameters()
{
    m_worldViewProj = m_programmable && m_effect ? m_effect->GetParameterByName(nullptr, "WorldViewProj") : nullptr;
}

int32_t shdVN2Ground::Begin(dispPluginList* context)
{
    if (!m_programmable || !m_effect)
        return shdShader::Begin(context);
    // Cleared for each object, otherwise a receiver drawn earlier would pass its third pass on to
    // an object without shadow data.
    m_receiveShadow = false;
    m_shadow.Take(context);
    if (m_shadow.present)
        m_receiveShadow = m_shadow.receive;
    // The count is worked out here and the base class's result is not used, because the list holds
    // four passes of which at most three are drawn.
    const int32_t passes = m_receiveShadow && m_shadow.texture ? 3 : 2;
    shdFXShader::Begin(context);
    return passes;
}

void shdVN2Ground::End()
{
    if (m_programmable && m_effect)
        shdFXShader::End();
}

void shdVN2Ground::RenderPass(int32_t i)
{
    if (!m_programmable || !m_effect)
    {
        RenderOwnPass(i); // own fixed-function passes, textures bound first
        return;
    }
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // The caller counts 0, 1, 2; with depth shadow maps the third pass is entry 3 of the list, the
    // one with projected coordinates.
    if (i == 2 && loader && loader->HasDepthShadowMaps())
        i = 3;
    // This is where the reflection pass of a material without a cube drops out, although Begin
    // still counted it.
    if (i >= 0 && size_t(i) < m_passes.size() && m_passes[size_t(i)] && !m_passes[size_t(i)]->IsEnabled())
        return;
    shdFXShader::RenderPass(i);
}

void shdVN2Ground::SetParameter(const shdModifyPlugin& plugin)
{
    shdFXShader::SetParameter(plugin);
    // Kind 1 carries burn colours, written to this piece's range from m_firstVertex to
    // m_lastVertex. Data of another type under the same kind is ignored.
    if (plugin.GetId() == 1)
        if (auto* burn = dynamic_cast<const shdColorDataPlugin*>(&plugin))
            m_burnStream.Fill(*burn, m_firstVertex, m_lastVertex);
}

void shdVN2Ground::CreateBuffer(const shdLoadDesc& desc)
{
    // The burn stream gets one entry for each mesh vertex, so it can be addressed with the same
    // vertex numbers as stream 0.
    if (desc.meshData)
        m_burnStream.Create(desc.meshData->GetVertexCount());
    shdShader::CreateBuffer(desc);
}

void shdVN2Ground::DrawBuffer(int32_t i)
{
    // Stream 1 must be bound before the base class issues the draw, since the declaration reads
    // the burn colour from it.
    m_burnStream.Bind(m_firstVertex);
    shdShader::DrawBuffer(i);
}

// The names must stay in the order of the Parameter enum, since a handle is stored under its
// position in this list. A name the effect does not have gives a null handle, and the setters
// below then skip it.
void shdVN2Ground::ResolveParameters()
{
    static const char* const kNames[P_COUNT] = {
        "EyePosObjSpace", "NbBurnTiles", "LightPosObjSpace", "LightColor", "WorldViewProj", "World",
        "DiffTex", "DirtTex", "LightTex", "BurnTex", "ReflCube", "Ambient", "CurrentVertexShader",
        "CurrentPixelShader", "ShadowDensity", "ShadowTex", "ShadowCasterPos", "ShadowAmbientColor", "ShadowProj"};
    // Keeping a shared pointer holds this effect alive, so its address cannot be reused by a new
    // effect and mistaken for the old one in the comparison in UpdateTransforms.
    m_parametersOf = m_effect;
    for (int i = 0; i < P_COUNT; ++i)
        m_parameters[i] = m_effect ? m_effect->GetParameterByName(nullptr, kNames[i]) : nullptr;
}

// Like the two setters after it, relies on the handles belonging to m_effect, so ResolveParameters
// must have run for the current effect.
void shdVN2Ground::SetVector(Parameter parameter, const float value[4])
{
    if (pl3DHandle h = m_parameters[parameter])
        m_effect->SetVector(h, value);
}

void shdVN2Ground::SetMatrix(Parameter parameter, const mmMatrix44& m)
{
    if (pl3DHandle h = m_parameters[parameter])
    {
        const pl3DMatrix out = ToD3D(m);
        m_effect->SetMatrixTranspose(h, &out);
    }
}

void shdVN2Ground::SetTexture(Parameter parameter, const std::shared_ptr<mgTextureDx>& texture)
{
    if (pl3DHandle h = m_parameters[parameter])
        m_effect->SetTexture(h, texture ? texture->GetD3DTexture() : nullptr);
}

void shdVN2Ground::UpdateTransforms(int32_t pass)
{
    if (!m_programmable || !m_effect)
    {
        // The stages match the colour operations set in Load: diffuse and dirt for pass 0, the
        // light map alone on stage 0 for pass 1.
        if (pass == 0)
        {
            shdVN2Common::BindStage(0, m_diffuseTexture);
            if (m_dirtTexture)
                shdVN2Common::BindStage(1, m_dirtTexture);
        }
        else if (pass == 1)
            shdVN2Common::BindStage(0, m_lightTexture);
        return;
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    // A copied shader may have come to share another effect; handles of the old one would be
    // invalid there.
    if (m_parametersOf != m_effect)
        ResolveParameters();
    dispDev* dev = engine->GetDispDev();
    float eye[3], object[4];
    GetEyePosition(eye);
    const mmMatrix44 toObject = shdVN2Common::WorldInverse(); // the eye's and the light's
    shdVN2Common::ToObjectSpace(toObject, eye, object);
    SetVector(P_EYE_POS_OBJ_SPACE, object);
    const float tiles[4] = {s_burnTileX, s_burnTileY, 0.0f, 1.0f};
    SetVector(P_NB_BURN_TILES, tiles);
    if (dev && dev->GetLightCount() > 0)
        if (std::shared_ptr<lgtLight> light = dev->GetLight(0))
        {
            const float position[3] = {light->m_position.x, light->m_position.y, light->m_position.z};
            shdVN2Common::ToObjectSpace(toObject, position, object);
            SetVector(P_LIGHT_POS_OBJ_SPACE, object);
            // The light is sent at half strength: a multiplier of 1 and a red of 0.8 give 0.4. The
            // ambient colour below is halved in the same way, which keeps the two in proportion.
            const float k = light->GetMultiplier() * 0.5f;
            const float colour[4] = {light->m_diffuse.r * k, light->m_diffuse.g * k, light->m_diffuse.b * k, light->m_diffuse.a * k};
            SetVector(P_LIGHT_COLOR, colour);
        }
    SetMatrix(P_WORLD_VIEW_PROJ, engine->GetWorldViewProjMatrix());
    SetMatrix(P_WORLD, engine->GetWorldMatrix());
    SetTexture(P_DIFF_TEX, m_diffuseTexture);
    SetTexture(P_DIRT_TEX, m_dirtTexture);
    SetTexture(P_LIGHT_TEX, m_lightTexture);
    SetTexture(P_BURN_TEX, m_burnTexture);
    SetTexture(P_REFL_CUBE, m_reflectionCube);
    float ambient[4] = {0, 0, 0, 0};
    if (dev)
        dev->GetAmbientColor(ambient);
    for (float& c : ambient)
        c *= 0.5f;
    SetVector(P_AMBIENT, ambient);
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // The keys say which layers this material has, and the loader turns each into an index for the
    // effect. Ground with a light map but no dirt gives {0, 1} and {0, 0, 1}. Without a loader
    // both indices are 0.
    uint8_t vertexKey[2] = {0, uint8_t(m_lightTexture ? 1 : 0)};
    uint8_t pixelKey[3] = {0, uint8_t(m_dirtTexture ? 1 : 0), uint8_t(m_lightTexture ? 1 : 0)};
    m_currentVertexShader = loader ? loader->GetGroundVertexShader(vertexKey) : 0;
    m_currentPixelShader = loader ? loader->GetGroundPixelShader(pixelKey) : 0;
    if (pl3DHandle h = m_parameters[P_CURRENT_VERTEX_SHADER])
        m_effect->SetInt(h, m_currentVertexShader);
    if (pl3DHandle h = m_parameters[P_CURRENT_PIXEL_SHADER])
        m_effect->SetInt(h, m_currentPixelShader);
    // The same condition gives the third pass in Begin, so the shadow inputs are set exactly when
    // that pass is counted.
    if (m_receiveShadow && m_shadow.texture)
    {
        const float d = m_shadow.density;
        const float density[4] = {d, d, d, d};
        SetVector(P_SHADOW_DENSITY, density);
        SetTexture(P_SHADOW_TEX, m_shadow.texture);
        const float caster[4] = {m_shadow.casterPos[0], m_shadow.casterPos[1], m_shadow.casterPos[2], 1.0f};
        SetVector(P_SHADOW_CASTER_POS, caster);
        SetTexture(P_LIGHT_TEX, m_lightTexture);
        // Without a loader the density, repeated in all four components, stands in for the ambient
        // shadow colour.
        SetVector(P_SHADOW_AMBIENT_COLOR, loader ? loader->m_shadowAmbientColor : density);
        SetMatrix(P_SHADOW_PROJ, shdVN2Common::ShadowProjection(engine->GetWorldMatrix(), m_shadow.lightView, m_shadow.lightProj));
    }
}
