/*
 * Draws single-pass objects with one diffuse texture plus either an environment map or
 * self-illumination, lit by up to three lights. Load turns the material into textures, flags and
 * render states, and checks the version of the effect. Begin then works out the role of the
 * current draw (glow, shadow caster, shadow receiver, selected) and UpdateTransforms uses that
 * role to fill the effect's parameters and choose the shader pair, so Begin must come first.
 * Devices that cannot run the effect get one lit fixed-function pass with the diffuse texture
 * alone.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Item.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Mesh/mshModifier.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

shdVN2Item::~shdVN2Item() = default;

void shdVN2Item::Load(const shdStdmat& mat, shdLoadDesc* desc, const kxString& effectPath, const kxString& folder)
{
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    const bool programmable = loader ? loader->IsItemProgrammable() : shdVN2Loader::DeviceIsProgrammable();
    m_programmable = programmable;
    m_passes.clear();
    auto main = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
    main->ResetTexCoordIndices();
    AddPass(main);

    const shdTexmapBitmap* diffuse = mat.GetBitmap(shdStdmat::SLOT_DIFFUSE);
    const shdTexmapBitmap* env = mat.GetBitmap(shdStdmat::SLOT_REFLECTION);
    const shdTexmapBitmap* opacity = env ? nullptr : mat.GetBitmap(shdStdmat::SLOT_OPACITY); // ignored beside an environment
    const shdTexmapBitmap* specular = mat.GetBitmap(shdStdmat::SLOT_SPECULAR);
    const shdTexmapBitmap* self = mat.GetBitmap(shdStdmat::SLOT_SELFILLUM);
    const bool transparent = opacity != nullptr;
    // An additive item is later drawn without scene lights, with a fixed ambient value, and does
    // not take up the selection state.
    m_additive = mat.m_transparencyMode == 1;
    // One of 4, 2 or 1 is chosen, additive winning over an opacity map; 8 is then added for every
    // item and 64 further down for those that glow. A plain opaque item ends with 9, a glowing one
    // with 73. Begin tests for the same 8 (casters) and 64 (glow) as pass numbers.
    m_flags = m_additive ? 4 : transparent ? 2 : 1;
    m_flags |= 8;
    shdApplyMaterialStates(*main, mat);
    // Blending and alpha test are forced off just for opaque items; the others keep what the
    // material states above have set.
    if (!transparent && mat.m_transparencyMode == 0)
    {
        main->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
        main->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
    }
    if (!programmable)
    {
        // The doubling makes up for the half-grey material: in full light 2 x 128/255 is about 1,
        // so the texture shows at its own brightness. The ambient part is half of that, 2 x 64/255
        // or about 0.5.
        main->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE2X, pl3DTA_DIFFUSE);
        main->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        pl3DMaterial& m = main->GetMaterial();
        m.diffuse = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f};
        m.ambient = {64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1.0f};
        // The vertices carry no colour, so both the diffuse and the ambient colour must be read
        // from the material.
        main->SetRenderState(pl3DRS_COLORVERTEX, 0);
        main->SetRenderState(pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_MATERIAL);
        main->SetRenderState(pl3DRS_AMBIENTMATERIALSOURCE, pl3DMCS_MATERIAL);
        main->SetRenderState(pl3DRS_SPECULARENABLE, 0);
        main->SetRenderState(pl3DRS_LIGHTING, 1);
    }

    const kxString white = shdVN2Common::ColourName(255, 255, 255, 255);
    const kxString colour = diffuse ? shdVN2Common::MapPath(folder, diffuse) : shdVN2Common::ColourName(mat.m_diffuse, 1.0f);
    // The alpha comes from the opacity map, or from the specular map beside an environment, or is
    // full. The first two cannot compete, as opacity is null whenever there is an environment map.
    const kxString alpha = opacity              ? shdVN2Common::MapPath(folder, opacity)
                           : specular && env ? shdVN2Common::MapPath(folder, specular)
                                             : white;
    // An environment map rules out self-illumination: with one, no self texture is made and the
    // glow flag stays off.
    if (env)
        m_envTexture = shdVN2Common::TexturePair(shdVN2Common::MapPath(folder, env), white);
    else
    {
        if (self)
            m_selfTexture = shdVN2Common::TexturePair(shdVN2Common::MapPath(folder, self), white);
        else if (mat.m_selfIllumAmount > 0)
        {
            // With no map, the glow is the diffuse colour scaled by the amount: 0.5 of (0.8, 0.4,
            // 0.2) gives (0.4, 0.2, 0.1). An amount above 0 takes precedence over the separate
            // self-illumination colour.
            const float a = mat.m_selfIllumAmount;
            const float rgb[3] = {mat.m_diffuse[0] * a, mat.m_diffuse[1] * a, mat.m_diffuse[2] * a};
            m_selfTexture = shdVN2Common::TexturePair(shdVN2Common::ColourName(rgb, 1.0f), white);
        }
        else if (mat.IsSelfIllumColorMode())
            m_selfTexture = shdVN2Common::TexturePair(shdVN2Common::ColourName(mat.m_selfIllumColor, 1.0f), white);
        if (m_selfTexture)
            m_flags |= 64;
    }
    m_diffuseTexture = shdVN2Common::TexturePair(colour, alpha);
    SetDebugTextureSize(m_diffuseTexture); // the main texture: the size the debug views compare against
    m_texCoordMap[0] = shdVN2Common::Channel(diffuse);

    // One stream of 12 + 12 + 8 = 32 bytes a vertex. The buffers are created at the end of Load,
    // after the effect has been loaded.
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    shdFXShader::Load(effectPath, nullptr);
    int32_t version = 0;
    pl3DHandle versionHandle = m_effect ? m_effect->GetParameterByName(nullptr, "Version") : nullptr;
    // An effect that failed to load has no handle either, so the first test also keeps m_effect
    // from being used while null. Any version other than 102 is reported.
    if (!versionHandle || m_effect->GetInt(versionHandle, &version) != pl3D_OK || version != 102)
        kxERROR(kxERR_STREAM, "Failed to load .fx file <%s> : wrong version", effectPath.GetText());
    if (desc)
    {
        // Only a skin moves the vertices every frame; a morph alone keeps the buffers static.
        bool skinned = false;
        if (desc->modifiers)
            for (void* entry : *desc->modifiers)
                if (entry && static_cast<mshModifier*>(entry)->GetKind() == 0)
                    skinned = true;
        // Must be known before CreateBuffer, which makes the buffers.
        SetDynamic(skinned);
        CreateBuffer(*desc);
    }
}

void shdVN2Item::SetDefaultTechnique()
{
    m_technique = m_effect ? m_effect->GetTechniqueByName(m_programmable ? "t0" : "t1") : nullptr;
}

void shdVN2Item::BindParameters()
{
    // The base class's handles are cleared because UpdateTransforms sends the matrices through
    // this class's own table.
    m_worldViewProj = m_world = m_eyePos = nullptr;
    // The order must match the Handle enum, as each handle is stored under its position here.
    // Names the effect does not have stay null and are skipped when parameters are set.
    static const char* const names[H_COUNT] = {"DiffTex", "SelfTex", "WorldViewProj", "World", "EnvTex", "WorldView",
                                               "SelectionColor", "AmbientLight", "CurrentVertexShader", "CurrentPixelShader"};
    for (int i = 0; i < H_COUNT; ++i)
        m_handles[i] = m_effect ? m_effect->GetParameterByName(nullptr, names[i]) : nullptr;
    // Room enough for the longest name, "LightColor[2]", which takes 14 characters with its
    // terminator.
    char name[24];
    for (int i = 0; i < 3; ++i)
    {
        std::snprintf(name, sizeof(name), "LightPos[%d]", i);
        m_lightHandles[i][0] = m_effect ? m_effect->GetParameterByName(nullptr, name) : nullptr;
        std::snprintf(name, sizeof(name), "LightColor[%d]", i);
        m_lightHandles[i][1] = m_effect ? m_effect->GetParameterByName(nullptr, name) : nullptr;
    }
}

int32_t shdVN2Item::Begin(dispPluginList* context)
{
    m_shadowCasterPass = m_receiveShadow = false;
    // Set before the fixed-function return, so it is up to date on both paths; a null context
    // means no glow.
    m_glowPass = context && context->m_passId == 64;
    if (!m_programmable || !m_effect)
        return shdShader::Begin(context);
    m_shadow.Take(context);
    if (m_shadow.present)
    {
        if (context->m_passId == 8)
        {
            // Returning 0 passes keeps an item that casts no shadow out of the caster pass,
            // although its flags include 8.
            if (!m_shadow.cast)
                return 0;
            m_shadowCasterPass = true;
        }
        // An item being drawn as a caster does not receive in the same pass. Elsewhere it receives
        // when the context brought shadow data, or when the device has at least one flagged light.
        if (m_shadow.receive && !m_shadowCasterPass)
        {
            mgEngineDx* engine = mgEngineDx::s_GetEngine();
            m_receiveShadow = m_shadow.hasData ||
                              (engine && engine->GetDispDev() && engine->GetDispDev()->GetFlaggedLightCount() > 0);
        }
    }
    if (context && context->m_displayRecord)
    {
        if (!m_additive)
            m_selected = context->m_displayRecord->selected != 0;
        shdVN2Common::SelectionColor(*context->m_displayRecord, m_selectionColor);
    }
    return shdFXShader::Begin(context);
}

void shdVN2Item::End()
{
    if (m_programmable && m_effect)
        shdFXShader::End();
}

void shdVN2Item::RenderPass(int32_t i)
{
    if (!m_programmable || !m_effect)
    {
        RenderOwnPass(i); // own fixed-function passes, textures bound first
        return;
    }
    shdFXShader::RenderPass(i);
}

// Handles belong to one effect, so they are looked up again once the base class has copied its
// part. The path is taken over only from a source of the same class; otherwise this shader keeps
// its own.
void shdVN2Item::CopyFrom(const std::shared_ptr<shdShader>& source)
{
    shdFXShader::CopyFrom(source);
    if (auto* same = dynamic_cast<shdVN2Item*>(source.get()))
        m_programmable = same->m_programmable;
    BindParameters();
}

void shdVN2Item::Dump(kxString& out)
{
    shdFXShader::Dump(out);
    out += "shdVN2Item\n";
}

// The pass number is ignored, since Load adds a single pass.
void shdVN2Item::UpdateTransforms(int32_t)
{
    if (!m_programmable || !m_effect)
    {
        shdVN2Common::BindStage(0, m_diffuseTexture);
        return;
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    pl3DEffect* fx = m_effect.get();
    auto texture = [&](Handle h, const std::shared_ptr<mgTextureDx>& t) {
        if (m_handles[h])
            fx->SetTexture(m_handles[h], t ? t->GetD3DTexture() : nullptr);
    };
    auto matrix = [&](Handle h, const mmMatrix44& m) {
        if (m_handles[h])
        {
            // The 16 floats are copied as they lie and transposed by the effect call.
            pl3DMatrix out;
            std::memcpy(&out, m.m, sizeof(out));
            fx->SetMatrixTranspose(m_handles[h], &out);
        }
    };
    auto vector = [&](pl3DHandle h, const float v[4]) {
        if (h)
            fx->SetVector(h, v);
    };
    texture(H_DIFFTEX, m_diffuseTexture);
    // The self texture matters just in the glow pass; the shader keys below leave it out in other
    // passes too.
    if (m_glowPass)
        texture(H_SELFTEX, m_selfTexture);
    matrix(H_WORLDVIEWPROJ, engine->GetWorldViewProjMatrix());
    const mmMatrix44& world = engine->GetWorldMatrix();
    matrix(H_WORLD, world);
    if (m_envTexture)
    {
        texture(H_ENVTEX, m_envTexture);
        mmMatrix44 worldView;
        worldView.SetProduct(engine->GetViewMatrix(), world); // world first
        matrix(H_WORLDVIEW, worldView);
    }
    const float black[4] = {0, 0, 0, 1};
    // Black is sent explicitly when nothing is selected, so the colour of an earlier draw cannot
    // remain in the effect.
    vector(m_handles[H_SELECTIONCOLOR], m_selected ? m_selectionColor : black);
    dispDev* dev = engine->GetDispDev();
    // Capped at 3 because BindParameters looks up three pairs of light handles. The count also
    // goes into the vertex key, so the chosen shader knows how many there are.
    const uint32_t lights = m_additive || !dev ? 0 : uint32_t(std::min<size_t>(dev->GetLightCount(), 3));
    for (uint32_t i = 0; i < lights; ++i)
    {
        std::shared_ptr<lgtLight> light = dev->GetLight(i);
        if (!light)
            continue;
        const float range = light->GetRange();
        // The fourth component is 1 / range squared, ready to be multiplied by a squared distance:
        // a range of 10 gives 0.01. A range of 0 or less gives 0 and avoids the division.
        const float position[4] = {light->m_position.x, light->m_position.y, light->m_position.z,
                                   range > 0 ? 1.0f / (range * range) : 0.0f};
        // A quarter of the light's strength is sent: a multiplier of 2 and a red of 0.8 give 0.4.
        // The ambient colour below is scaled by the same quarter.
        const float k = 0.25f * light->GetMultiplier();
        const float colour[4] = {light->m_diffuse.r * k, light->m_diffuse.g * k, light->m_diffuse.b * k, 1.0f};
        vector(m_lightHandles[i][0], position);
        vector(m_lightHandles[i][1], colour);
    }
    float ambient[4] = {0, 0, 0, 1};
    if (dev)
        dev->GetAmbientColor(ambient);
    // Additive items get the value that a full white ambient light would give, so their brightness
    // does not follow the scene.
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    const float scaled[4] = {ambient[0] * 0.25f, ambient[1] * 0.25f, ambient[2] * 0.25f, 1.0f};
    vector(m_handles[H_AMBIENTLIGHT], m_additive ? quarter : scaled);
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // Stays 0 for draws without shadows, so their keys do not vary with the shadow map mode.
    const uint8_t mapMode = (m_shadowCasterPass || m_receiveShadow) && loader ? loader->GetShadowMapMode() : 0;
    const uint8_t glow = m_selfTexture && m_glowPass ? 1 : 0;
    // The positions in both keys are fixed by what the loader looks up. An opaque, unselected item
    // under two lights, without shadow, glow or environment, gives {2, 0, 0, 0, 0, 0} here and six
    // zeros for the pixel key.
    uint8_t vertexKey[shdVN2Key::IV_SIZE] = {uint8_t(lights), uint8_t(m_shadowCasterPass), uint8_t(m_receiveShadow), mapMode,
                                             glow, uint8_t(m_envTexture != nullptr)};
    uint8_t pixelKey[shdVN2Key::IP_SIZE] = {uint8_t(m_shadowCasterPass), uint8_t(m_receiveShadow), mapMode, glow,
                                            uint8_t(m_envTexture != nullptr), uint8_t(m_selected)};
    // Without a loader both indices fall back to 0.
    m_currentVertexShader = loader ? loader->GetItemVertexShader(vertexKey) : 0;
    m_currentPixelShader = loader ? loader->GetItemPixelShader(pixelKey) : 0;
    if (m_handles[H_CURRENTVERTEXSHADER])
        fx->SetInt(m_handles[H_CURRENTVERTEXSHADER], m_currentVertexShader);
    if (m_handles[H_CURRENTPIXELSHADER])
        fx->SetInt(m_handles[H_CURRENTPIXELSHADER], m_currentPixelShader);
}
