/*
 * Sets up a material's textures and render passes, then feeds an effect with matrices, lights and
 * shadow data at draw time. Load fixes the path: programmable hardware gets six passes, older
 * hardware one fixed-function pass. For each draw Begin settles whether the mesh is a ghost, a
 * shadow caster, a shadow receiver or plain, and returns how many steps to draw. RenderPass turns
 * a step into a pass number from those flags, and UpdateTransforms reads the same flags to choose
 * shaders and parameters. Begin therefore has to run before the other two.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Vehicle.h"

#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>

uint8_t shdVN2Vehicle::s_ghostSwitch = 1;
shdVN2VehicleCallback* shdVN2Vehicle::s_callback = nullptr;

shdVN2Vehicle::~shdVN2Vehicle() = default;

// Load calls this twice, so the list is cleared first; otherwise the second call would append the
// same elements again. The second texture coordinate set exists on the programmable path alone, so
// m_programmable must be settled before the call.
void shdVN2Vehicle::SetDeclaration()
{
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    if (m_programmable)
        m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 1);
    // The burn colour sits in stream 1, apart from the mesh's own vertices in stream 0, so it can
    // be refilled without touching them.
    m_declaration.AddStreamElement(1, pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
}

void shdVN2Vehicle::Load(const shdStdmat& mat, shdLoadDesc* desc, const kxString& effectPath, const kxString& folder)
{
    // The loader's answer wins when a loader exists; without one the device's capabilities decide.
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    const bool v = loader ? loader->IsVehicleProgrammable() : shdVN2Loader::DeviceIsProgrammable();
    m_programmable = v;
    // RenderPass and UpdateTransforms address passes by their position, so a repeated Load must
    // start again from an empty list.
    m_passes.clear();

    auto main = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
    main->ResetTexCoordIndices();
    // Without a callback the mesh counts as a unit. Without a load description the callback is
    // asked about a null owner.
    m_isUnit = !s_callback || s_callback->IsUnit(desc ? desc->ownerUserData : nullptr);
    // A unit gets flag 2 whatever its material says. Other meshes follow the transparency mode: 1
    // gives 4, 0 gives 2 and the rest give 1. With the 8 added below, a non-unit of mode 1 ends at
    // 12 and a unit at 10.
    if (m_isUnit)
        m_flags = 2;
    else
        m_flags = mat.m_transparencyMode == 1 ? 4 : mat.m_transparencyMode == 0 ? 2 : 1;
    m_flags |= 8;
    if (m_flags & 2)
    {
        main->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        main->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
        main->SetRenderState(pl3DRS_ALPHAREF, 128);
        // The comparison is strict: a texel of alpha 128 is dropped and one of 129 is drawn.
        main->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATER);
    }
    shdApplyMaterialStates(*main, mat);
    // Taken from the material even for a unit, so a unit of mode 1 has flag 2 and is still
    // additive. Begin uses this to leave the selection state alone.
    m_additive = mat.m_transparencyMode == 1;
    for (int i = 0; i < 4; ++i)
        m_materialSpecColor[i] = mat.m_specular[i] * mat.m_specularLevel;
    // The main pass must go in first, as pass 0. The order of the make() calls below then gives
    // ghost 1, colour receive 2, colour cast 3, depth receive 4 and depth cast 5, the numbers
    // RenderPass uses.
    AddPass(main);
    if (v)
    {
        auto make = [&]() {
            auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
            pass->ResetTexCoordIndices();
            AddPass(pass);
            return pass;
        };
        auto ghost = make();
        // The reversed depth test passes where something nearer has already been drawn, so the
        // ghost shows just the hidden parts. Depth writes are off to keep the nearer object's
        // depth in the buffer.
        ghost->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_GREATER);
        ghost->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        ghost->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        ghost->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
        auto receiveColour = make();
        receiveColour->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        receiveColour->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        // Source times destination: the pass multiplies what the main pass left in the frame. An
        // output of 1 changes nothing and 0.5 halves the brightness.
        receiveColour->SetBlend(pl3DBLEND_DESTCOLOR, pl3DBLEND_ZERO);
        auto castColour = make();
        castColour->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
        auto receiveDepth = make();
        receiveDepth->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        receiveDepth->SetBlend(pl3DBLEND_DESTCOLOR, pl3DBLEND_ZERO);
        receiveDepth->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, pl3DTTFF_PROJECTED);
        auto castDepth = make();
        castDepth->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
        castDepth->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
        castDepth->SetRenderState(pl3DRS_ALPHAREF, 16);
        // Here the limit itself passes: alpha 16 still casts a shadow and 15 does not, so nearly
        // transparent texels leave holes in it.
        castDepth->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL);
        castDepth->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_CCW);
        castDepth->SetColorWriteMask("");
    }
    else
    {
        // The doubling goes with the half-grey material below: 128/255 times 2 is about 1, so a
        // fully lit surface shows the texture at its own brightness, and the ambient 64/255 comes
        // to about one half.
        main->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE2X, pl3DTA_DIFFUSE);
        main->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        pl3DMaterial& m = main->GetMaterial();
        m.diffuse = m.specular = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f};
        m.ambient = {64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1.0f};
        main->SetRenderState(pl3DRS_SPECULARENABLE, 1);
        // Keeps a scaled world matrix from changing the length of the normals and with it the
        // lighting.
        main->SetRenderState(pl3DRS_NORMALIZENORMALS, 1);
    }

    const shdTexmapMix* mix = mat.GetMix(0);
    // With a mix in slot 0 the diffuse map is its sub-map 1 and the burn map its sub-map 2;
    // otherwise the slot's plain bitmap is the diffuse map.
    const shdTexmapBitmap* diffuse = mix ? shdVN2Common::MixSub(mix, 1) : mat.GetBitmap(0);
    const shdTexmapBitmap* burn = shdVN2Common::MixSub(mix, 2);
    const shdTexmapBitmap* opacity = mat.GetBitmap(shdStdmat::SLOT_OPACITY);
    const shdTexmapBitmap* illum = mat.GetBitmap(shdStdmat::SLOT_SELFILLUM);
    const shdTexmapBitmap* illumAlpha = mat.GetBitmap(shdStdmat::SLOT_SPECULAR);
    const kxString diffusePath = shdVN2Common::MapPath(folder, diffuse);
    // An opacity map is paired with the diffuse map into one texture; without it the diffuse
    // texture is used as it is.
    m_diffuseTexture = opacity ? shdVN2Common::TexturePair(diffusePath, shdVN2Common::MapPath(folder, opacity))
                               : shdVN2Common::Texture(diffusePath);
    m_texCoordMap[0] = shdVN2Common::Channel(diffuse);
    SetDebugTextureSize(m_diffuseTexture); // the main texture: the size the debug views compare against
    if (v)
    {
        m_burnTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, burn));
        m_texCoordMap[1] = shdVN2Common::Channel(burn);
        // Missing halves are replaced by plain colours: black with zero alpha for the
        // illumination, and the material's specular colour for the second half.
        m_illumTexture = shdVN2Common::TexturePair(
            illum ? shdVN2Common::MapPath(folder, illum) : shdVN2Common::ColourName(0, 0, 0, 0),
            illumAlpha ? shdVN2Common::MapPath(folder, illumAlpha) : shdVN2Common::ColourName(mat.m_specular, 1.0f));
        m_reflectionCube = shdVN2Common::Cube(folder, mat, shdStdmat::SLOT_REFLECTION);
    }
    // The declaration has to stand before CreateBuffer, which builds the buffers for this shader.
    SetDeclaration();
    if (desc)
        CreateBuffer(*desc);
    shdFXShader::Load(effectPath, nullptr);
    SetDeclaration(); // the effect's inputs would land in stream 0
}

void shdVN2Vehicle::SetDefaultTechnique()
{
    m_technique = m_effect ? m_effect->GetTechniqueByName(m_programmable ? "t0" : "t1") : nullptr;
}

// The entries must keep the order of the Parameter enum, since a handle is looked up by its index.
// The lights start at P_LIGHTS, 21, with three entries each, so the colour of light 2 is entry 21
// + 2 * 3 = 27.
const char* const shdVN2Vehicle::kParameterNames[P_COUNT] = {
    "WorldViewProj", "World", "EyePos", "EyePosObjSpace", "MaterialSpecColor", "SelectionColor", "DiffTex", "BurnTex",
    "ReflTex", "IllumTex", "CurrentVertexShader", "CurrentPixelShader", "OneMinusAmbientLight", "AmbientLight",
    "GhostColor", "ShadowDensity", "ShadowTex", "ShadowCasterPos", "ShadowProj", "R9700ShadowMapBias",
    "GF3ShadowMapZBias",
    "LightArray[0].Color", "LightArray[0].PosWorldSpace", "LightArray[0].PosObjSpace",
    "LightArray[1].Color", "LightArray[1].PosWorldSpace", "LightArray[1].PosObjSpace",
    "LightArray[2].Color", "LightArray[2].PosWorldSpace", "LightArray[2].PosObjSpace",
    "LightArray[3].Color", "LightArray[3].PosWorldSpace", "LightArray[3].PosObjSpace"};

void shdVN2Vehicle::BindParameters()
{
    m_worldViewProj = m_programmable && m_effect ? m_effect->GetParameterByName(nullptr, "WorldViewProj") : nullptr;
    m_parameters.Find(m_effect.get(), kParameterNames);
}

// Returns the number of steps to draw, with 0 for a mesh that has nothing to show in this pass.
// The flags are reset first so that nothing carries over from the previous draw.
int32_t shdVN2Vehicle::Begin(dispPluginList* context)
{
    m_shadowCasterPass = m_receiveShadow = m_ghostPass = false;
    if (!m_programmable || !m_effect)
        return shdShader::Begin(context);
    int32_t result = 1;
    if (m_isUnit && context && context->m_passId == 2)
    {
        shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
        const int32_t mode = loader ? loader->GetCharacterPassMode() : 0;
        // In display pass 2 a unit is skipped when the mode is 0, which is also assumed without a
        // loader. Mode 1 makes it a ghost if the switch is on; with the switch off it goes on as
        // an ordinary draw.
        if (mode == 0)
            return 0;
        if (s_ghostSwitch)
            m_ghostPass = mode == 1;
    }
    if (!m_ghostPass)
    {
        m_shadow.Take(context);
        if (m_shadow.present)
        {
            if (context->m_passId == 8)
            {
                if (!m_shadow.cast)
                    return 0;
                m_shadowCasterPass = true;
            }
            else
            {
                m_receiveShadow = m_shadow.receive;
                // A receiver whose shadow has no texture keeps m_receiveShadow set but draws the
                // main pass alone.
                result = m_receiveShadow && m_shadow.texture ? 2 : 1;
            }
        }
    }
    if (context && context->m_displayRecord)
    {
        // An additive material keeps m_selected as it was, while highlight and selection colour
        // are refreshed for both kinds.
        if (!m_additive)
            m_selected = context->m_displayRecord->selected != 0;
        m_highlight = context->m_displayRecord->highlight != 0;
        shdVN2Common::SelectionColor(*context->m_displayRecord, m_selectionColor);
    }
    shdFXShader::Begin(context);
    return result;
}

void shdVN2Vehicle::End()
{
    if (m_programmable && m_effect)
        shdFXShader::End();
}

void shdVN2Vehicle::RenderPass(int32_t i)
{
    if (!m_programmable || !m_effect)
    {
        RenderOwnPass(i); // own fixed-function passes, textures bound first
        return;
    }
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    const bool depth = loader && loader->HasDepthShadowMaps();
    // Maps the step to a pass: a receiver with depth maps draws step 0 as pass 0 and step 1 as
    // pass 4. Casters and ghosts have a single step, which replaces the main pass.
    int32_t pass = i;
    if (m_shadowCasterPass)
        pass = depth ? 5 : 3;
    else if (m_ghostPass)
        pass = 1;
    else if (m_receiveShadow && i == 1)
        pass = depth ? 4 : 2;
    shdFXShader::RenderPass(pass);
}

void shdVN2Vehicle::SetParameter(const shdModifyPlugin& plugin)
{
    shdFXShader::SetParameter(plugin);
    if (plugin.GetId() == 1)
    {
        // The id alone does not prove the type, so the cast is checked and a plugin of another
        // class is ignored.
        if (auto* burn = dynamic_cast<const shdColorDataPlugin*>(&plugin))
            m_burnStream.Fill(*burn, m_firstVertex, m_lastVertex);
    }
    else if (plugin.GetId() == 3)
        if (auto* ghost = dynamic_cast<const shdValuePlugin*>(&plugin))
        {
            // The bytes are alpha, red, green, blue from the top: 0x80FF8000 becomes red 1.0,
            // green 0.5, blue 0 and alpha 0.5. The low byte of the second value then replaces the
            // unit state found in Load.
            const uint32_t argb = ghost->m_value;
            m_ghostColor[0] = float((argb >> 16) & 0xFF) / 255.0f;
            m_ghostColor[1] = float((argb >> 8) & 0xFF) / 255.0f;
            m_ghostColor[2] = float(argb & 0xFF) / 255.0f;
            m_ghostColor[3] = float(argb >> 24) / 255.0f;
            m_isUnit = (ghost->m_second & 0xFF) != 0;
        }
}

void shdVN2Vehicle::CreateBuffer(const shdLoadDesc& desc)
{
    // The burn stream has one entry per mesh vertex; without mesh data it is not created here.
    if (desc.meshData)
        m_burnStream.Create(desc.meshData->GetVertexCount());
    shdVN2Loader::CreateSharedBuffer(*this, desc);
}

void shdVN2Vehicle::DrawBuffer(int32_t i)
{
    // Bound at the same first vertex that SetParameter passes to Fill, so that burn colours and
    // mesh vertices stay in step.
    m_burnStream.Bind(m_firstVertex);
    shdShader::DrawBuffer(i);
}

// The fixed-function path needs just the diffuse texture on stage 0. On the other path the pass
// number is the one chosen by RenderPass, not the step.
void shdVN2Vehicle::UpdateTransforms(int32_t pass)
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
    m_parameters.Keep(fx, kParameterNames);
    const shdVN2Handles<P_COUNT>& p = m_parameters;
    shdVN2Common::SetMatrix(fx, p[P_WORLDVIEWPROJ], engine->GetWorldViewProjMatrix());
    shdVN2Common::SetMatrix(fx, p[P_WORLD], engine->GetWorldMatrix());
    float eye[3], object[4];
    GetEyePosition(eye);
    const float eye4[4] = {eye[0], eye[1], eye[2], 1.0f};
    shdVN2Common::SetVector(fx, p[P_EYEPOS], eye4);
    const mmMatrix44 toObject = shdVN2Common::WorldInverse(); // the eye's and the lights'
    shdVN2Common::ToObjectSpace(toObject, eye, object);
    shdVN2Common::SetVector(fx, p[P_EYEPOSOBJSPACE], object);
    shdVN2Common::SetVector(fx, p[P_MATERIALSPECCOLOR], m_materialSpecColor);
    const float black[4] = {0, 0, 0, 1};
    shdVN2Common::SetVector(fx, p[P_SELECTIONCOLOR], m_selected ? m_selectionColor : black);
    shdVN2Common::SetTexture(fx, p[P_DIFFTEX], m_diffuseTexture);
    shdVN2Common::SetTexture(fx, p[P_BURNTEX], m_burnTexture);
    shdVN2Common::SetTexture(fx, p[P_REFLTEX], m_reflectionCube);
    shdVN2Common::SetTexture(fx, p[P_ILLUMTEX], m_illumTexture);

    dispDev* dev = engine->GetDispDev();
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // The lights the device made hardware lights: a projector kept apart from them is not one.
    const uint32_t lights = dev ? uint32_t(std::min<size_t>(dev->GetHardwareLightCount(), 4)) : 0;
    const bool receive = m_receiveShadow && (pass == 2 || pass == 4);
    // Set for a receiver's main pass too, although the receive byte is 1 in passes 2 and 4 alone.
    const uint8_t mapMode = (m_shadowCasterPass || m_receiveShadow) && loader ? loader->GetShadowMapMode() : 0;
    const uint8_t ghost = m_ghostPass && pass == 1 ? 1 : 0;
    // These bytes select the vertex shader: a receiver under two lights has 2, 0, 1, the map mode
    // and 0 in its shadow pass. The pixel key leaves out the light count and adds selection and
    // highlight, both forced to 0 for a caster.
    uint8_t vertexKey[shdVN2Key::VV_SIZE] = {uint8_t(lights), uint8_t(m_shadowCasterPass), uint8_t(receive), mapMode, ghost};
    uint8_t pixelKey[shdVN2Key::VP_SIZE] = {uint8_t(m_shadowCasterPass), uint8_t(receive), mapMode, ghost,
                                            uint8_t(m_selected && !m_shadowCasterPass), uint8_t(m_highlight && !m_shadowCasterPass)};
    m_currentVertexShader = loader ? loader->GetVehicleVertexShader(vertexKey) : 0;
    m_currentPixelShader = loader ? loader->GetVehiclePixelShader(pixelKey) : 0;
    shdVN2Common::SetInt(fx, p[P_CURRENTVERTEXSHADER], m_currentVertexShader);
    shdVN2Common::SetInt(fx, p[P_CURRENTPIXELSHADER], m_currentPixelShader);
    float ambient[4] = {0, 0, 0, 1};
    if (dev)
        dev->GetAmbientColor(ambient);
    // An ambient of 0.25 gives 0.75; the fourth component is passed on without being inverted.
    const float oneMinus[4] = {1 - ambient[0], 1 - ambient[1], 1 - ambient[2], ambient[3]};
    shdVN2Common::SetVector(fx, p[P_ONEMINUSAMBIENTLIGHT], oneMinus);
    shdVN2Common::SetVector(fx, p[P_AMBIENTLIGHT], ambient);
    if (!ghost)
        for (uint32_t i = 0; i < lights; ++i)
        {
            std::shared_ptr<lgtLight> light = dev->GetLight(i);
            if (!light)
                continue;
            const float k = light->GetMultiplier();
            const float colour[4] = {light->m_diffuse.r * k, light->m_diffuse.g * k, light->m_diffuse.b * k, light->m_diffuse.a * k};
            float position[4] = {light->m_position.x, light->m_position.y, light->m_position.z, 1.0f};
            if (light->GetType() == lgtLightMdl::DIRECTIONAL)
            {
                // A far point along the light's direction.
                const mmPnt3<float> d = light->GetDirection();
                // A direction of (0, 0, -1) becomes the point (0, 0, 100000), so the shader can
                // treat it like a positioned light.
                position[0] = d.x * -100000.0f, position[1] = d.y * -100000.0f, position[2] = d.z * -100000.0f;
            }
            shdVN2Common::ToObjectSpace(toObject, position, object);
            shdVN2Common::SetVector(fx, p[P_LIGHTS + i * 3], colour);
            shdVN2Common::SetVector(fx, p[P_LIGHTS + i * 3 + 1], position);
            shdVN2Common::SetVector(fx, p[P_LIGHTS + i * 3 + 2], object);
        }
    if (ghost)
    {
        shdVN2Common::SetVector(fx, p[P_GHOSTCOLOR], m_ghostColor);
        return;
    }
    // The rest is shadow data. A caster needs the position and projection but neither density nor
    // texture, hence the separate test below.
    if (!m_shadowCasterPass && !m_receiveShadow)
        return;
    if (m_receiveShadow && m_shadow.texture)
    {
        const float d = m_shadow.density;
        const float density[4] = {d, d, d, d};
        shdVN2Common::SetVector(fx, p[P_SHADOWDENSITY], density);
        shdVN2Common::SetTexture(fx, p[P_SHADOWTEX], m_shadow.texture);
    }
    const float caster[4] = {m_shadow.casterPos[0], m_shadow.casterPos[1], m_shadow.casterPos[2], 1.0f};
    shdVN2Common::SetVector(fx, p[P_SHADOWCASTERPOS], caster);
    shdVN2Common::SetMatrix(fx, p[P_SHADOWPROJ],
                            shdVN2Common::ShadowProjection(engine->GetWorldMatrix(), m_shadow.lightView, m_shadow.lightProj));
    mgShadowMapCtrl* shadows = engine->GetShadowMapCtrl();
    // Without a shadow map controller the bias falls back to 1 and the offset to 0.
    shdVN2Common::SetFloat(fx, p[P_R9700SHADOWMAPBIAS], shadows ? shadows->GetDepthBias() : 1.0f);
    shdVN2Common::SetFloat(fx, p[P_GF3SHADOWMAPZBIAS], shadows ? shadows->GetDepthOffset() : 0.0f);
}
