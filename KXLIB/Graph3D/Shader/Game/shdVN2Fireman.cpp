/*
 * Draws character meshes, rigid or skinned, through an effect on a programmable device and through
 * fixed-function passes otherwise. Load turns the material into passes, textures and constants,
 * splits a skin into bone palettes, and only then creates the buffers. For a draw, Begin sets the
 * shadow, ghost and selection flags, RenderPass picks the pass, UpdateTransforms turns the flags
 * and lights into effect parameters and shader choices, and DrawBuffer issues the geometry. A null
 * m_skin means the base class's buffers are used; otherwise each palette has its own two vertex
 * streams and indices.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMap.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// While this is clear, Begin never sets m_ghostPass, so character pass mode 1 draws the requested
// pass like any other nonzero mode.
uint8_t shdVN2Fireman::s_ghostSwitch = 1;
// Bytes that AmbientLight adds as fractions of 255: 50 adds about 0.196 to each colour channel and
// 255 adds 1.0 to the fourth.
uint8_t shdVN2Fireman::s_ambientBias[4] = {50, 50, 50, 255};
float shdVN2Fireman::s_ghostAlphaZOffset = 30.0f;
// Sent to the effect as its reciprocal, see InverseGhostDecay, while the offset above is sent
// unchanged.
float shdVN2Fireman::s_ghostAlphaZDecay = 100.0f;

namespace
{
// The limit for one palette, and also the number of SkinMatrixArray elements looked up and
// uploaded. m_skinHandles needs at least this many entries, because BindParameters writes that
// many.
constexpr uint32_t kPaletteBones = 20;
// Indexed by the H_ handle numbers up to H_COUNT, so the order and number of names must follow
// that enumeration. A name out of place would send a value to the wrong parameter without any
// error.
const char* const kHandleNames[] = {
    "WorldViewProj", "World", "View", "MaterialPower", "MaterialSpecColor", "DiffTex", "SelfTex", "SpecTex",
    "ReflectionTex", "ShadowMaskTex", "EyePos", "EyePosObjSpace", "AmbientLight", "SelectionColor", "SelfColor",
    "CurrentVertexShader", "CurrentPixelShader", "ShadowTex", "ShadowDensity", "LightPos", "LightPosObjSpace",
    "UVWorldViewProj", "R9700ShadowMapBias", "GhostColor", "AlphaGhostsZOffset", "AlphaGhostInvZDecay",
};

// A plain byte copy that keeps the element order. The transposition happens later, in the
// SetMatrixTranspose calls that receive the result.
pl3DMatrix ToD3D(const mmMatrix44& m)
{
    pl3DMatrix out;
    std::memcpy(&out, m.m, sizeof(out));
    return out;
}
} // namespace

shdVN2Fireman::~shdVN2Fireman() = default;

// A decay of 100 gives 0.01. Zero or a negative decay gives 1, which avoids a division by zero.
float shdVN2Fireman::InverseGhostDecay()
{
    return s_ghostAlphaZDecay > 0.0f ? 1.0f / s_ghostAlphaZDecay : 1.0f;
}

// Takes a quarter of the device's ambient plus the bias, without clamping. With the default bias
// an ambient red of 1.0 gives 0.25 + 0.196 = 0.446. Light colours get the same factor of 0.25 in
// UpdateTransforms, so both terms stay on one scale.
void shdVN2Fireman::AmbientLight(const float ambient[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = ambient[i] * 0.25f + float(s_ambientBias[i]) / 255.0f;
}

// Stream 0 takes 12 + 12 + 8 = 32 bytes a vertex and stream 1 takes 4 + 16 = 20. FillVertexBuffer
// writes with these strides as literal numbers, so a change here must be made there too. The
// second stream exists only while m_skin is set.
void shdVN2Fireman::SetDeclaration()
{
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    if (m_skin)
    {
        // Direct3D hands a D3DCOLOR element to the vertex shader as fractions of 255 with the
        // first and third bytes exchanged, so a shader has to scale and reorder it to recover the
        // bone slots.
        m_declaration.AddStreamElement(1, pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_BLENDINDICES, 0);
        m_declaration.AddStreamElement(1, pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_BLENDWEIGHT, 0);
    }
}

// The steps depend on each other: the device check decides the pass states and which maps are
// fetched, the skin search decides the declaration, and the buffers need both the skin and the
// declaration. With a null desc there is no skin search and no buffer, only passes, textures and
// the effect.
void shdVN2Fireman::Load(const shdStdmat& mat, shdLoadDesc* desc, const kxString& effectPath, const kxString& folder)
{
    const bool p = shdVN2Loader::DeviceIsProgrammable();
    m_programmable = p;
    m_passes.clear();
    m_flags = 2 | (p ? 8u : 0u);

    auto main = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
    main->ResetTexCoordIndices();
    shdApplyMaterialStates(*main, mat);
    // These overrides come after shdApplyMaterialStates so that they win over whatever alpha test,
    // blending or stage setup the material asked for.
    if (!p)
    {
        main->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
        main->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
        // MODULATE2X doubles the product of texture and lit colour. The grey material below,
        // 128/255 or about 0.502, cancels that: under full white light 2 x 0.502 is about 1, so
        // the texture appears at roughly its own brightness, and stronger light can still brighten
        // it.
        main->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE2X, pl3DTA_DIFFUSE);
        main->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        const pl3DColorValue grey{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f};
        main->GetMaterial().diffuse = main->GetMaterial().ambient = main->GetMaterial().specular = grey;
    }
    AddPass(main);
    // Must be added second, because RenderPass asks for index 1 when it draws a ghost. The GREATER
    // test passes only where something nearer is already in the depth buffer, so the hiding
    // geometry has to be drawn earlier. Depth writes are off so that the hidden shape does not
    // replace the depth of what covers it.
    auto ghost = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
    ghost->ResetTexCoordIndices();
    ghost->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_GREATER);
    ghost->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
    ghost->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
    ghost->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
    if (!p)
    {
        ghost->SetColorOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        ghost->SetAlphaOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        // A fixed green of red 32, green 200, blue 32. Its alpha is 255, so with the blend factors
        // above the ghost fully replaces the background. m_ghostColor has no part in this path.
        ghost->SetRenderState(pl3DRS_TEXTUREFACTOR, 0xFF20C820u);
    }
    AddPass(ghost);

    // The exponent doubles for every 0.1 of glossiness: 0 gives 4, 0.5 gives 128 and 1 gives 4096.
    m_materialPower = std::pow(2.0f, mat.m_glossiness * 10.0f) * 4.0f;
    for (int i = 0; i < 4; ++i)
        m_materialSpecColor[i] = mat.m_specular[i] * mat.m_specularLevel;

    const shdTexmapBitmap* diffuse = mat.GetBitmap(shdStdmat::SLOT_DIFFUSE);
    const shdTexmapBitmap* opacity = mat.GetBitmap(shdStdmat::SLOT_OPACITY);
    const shdTexmapMulti* selfMulti = mat.GetMulti(shdStdmat::SLOT_SELFILLUM);
    // A multi map in the slot is reduced to its first sub-map. If that one is no bitmap, the slot
    // itself is not tried again.
    const shdTexmapBitmap* self = selfMulti ? selfMulti->GetSubBitmap(0) : mat.GetBitmap(shdStdmat::SLOT_SELFILLUM);
    const shdTexmapBitmap* reflection = mat.GetBitmap(shdStdmat::SLOT_REFLECTION);
    const shdTexmapBitmap* specular = mat.GetBitmap(shdStdmat::SLOT_SPECULAR);
    // One source of self-illumination is chosen, in the order map, colour, amount. Without a
    // programmable device a map is passed over, and the material's colour or amount is used if it
    // has one.
    if (p && self)
        m_selfTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, self));
    else if (mat.IsSelfIllumColorMode())
    {
        const auto colour = mat.GetSelfIllumColor();
        std::copy(colour.begin(), colour.end(), m_selfColor);
        m_hasSelfColor = true;
    }
    else if (mat.m_selfIllumAmount > 0)
    {
        // A plain amount becomes a grey: 0.3 gives (0.3, 0.3, 0.3, 1).
        const float a = mat.m_selfIllumAmount;
        m_selfColor[0] = m_selfColor[1] = m_selfColor[2] = a;
        m_selfColor[3] = 1.0f;
        m_hasSelfColor = true;
    }
    // Diffuse and opacity are requested as one pair. A missing map is replaced by a name made from
    // a colour: the material's diffuse colour, or full white for opacity, so a texture is asked
    // for even when the material has no maps.
    m_diffuseTexture = shdVN2Common::TexturePair(
        diffuse ? shdVN2Common::MapPath(folder, diffuse) : shdVN2Common::ColourName(mat.m_diffuse, mat.m_diffuse[3]),
        opacity ? shdVN2Common::MapPath(folder, opacity) : shdVN2Common::ColourName(255, 255, 255, 255));
    SetDebugTextureSize(m_diffuseTexture); // the main texture: the size the debug views compare against
    m_texCoordMap[0] = shdVN2Common::Channel(diffuse);
    if (p && specular)
        m_specTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, specular));
    // Records that the material has the map, whether or not a texture was fetched.
    // UpdateTransforms puts this flag, not the texture pointer, into the shader key; the same goes
    // for the reflection flag.
    m_hasSpecTexture = specular != nullptr;
    if (p && reflection)
        m_reflectionTexture = shdVN2Common::Texture(shdVN2Common::MapPath(folder, reflection));
    m_hasReflectionTexture = reflection != nullptr;

    SetDeclaration();
    shdFXShader::Load(effectPath, nullptr);
    int32_t version = 0;
    pl3DHandle versionHandle = m_effect ? m_effect->GetParameterByName(nullptr, "Version") : nullptr;
    // One message covers a missing effect, a missing or unreadable Version parameter and any value
    // other than 102.
    if (!versionHandle || m_effect->GetInt(versionHandle, &version) != pl3D_OK || version != 102)
        kxERROR(kxERR_STREAM, "Failed to load .fx file <%s> : wrong version", effectPath.GetText());

    // Skinning: on the graphics card in palettes, unless the skin works in bone space, the device has
    // no pixel shaders or a triangle needs more bones than a palette holds.
    m_skin = nullptr;
    if (desc && desc->modifiers)
        for (void* entry : *desc->modifiers)
        {
            // The entries are untyped, so this cast is valid only if they were stored as
            // mshModifier pointers. The kind is checked first, and the dynamic_cast then confirms
            // the actual class.
            auto* modifier = static_cast<mshModifier*>(entry);
            auto* skin = modifier && modifier->GetKind() == 0 ? dynamic_cast<mshSkinMdl*>(modifier) : nullptr;
            // Modifiers that are not skins, and null entries, also end up here and make the shader
            // dynamic.
            if (!skin || skin->IsBoneSpace() || !p || !desc->indices)
            {
                SetDynamic(true);
                continue;
            }
            std::vector<mshSkinSplit> pieces;
            bool dropped = false;
            const kxVector<mshSkinVertex>& vertices = skin->GetVertices();
            // Triangles are placed greedily: each goes to the first piece that accepts it, and a
            // new piece is opened only when all refuse. A piece that refused one triangle may
            // still accept a later one that shares its bones. endIndex is exclusive and an
            // incomplete triangle at the end is ignored: a range from 0 to 7 yields the triangles
            // at 0 and 3.
            for (uint32_t at = desc->firstIndex; at + 2 < desc->endIndex && at + 2 < desc->indices->size(); at += 3)
            {
                const uint32_t a = (*desc->indices)[at], b = (*desc->indices)[at + 1], c = (*desc->indices)[at + 2];
                // Checked before AddTriangle, which looks up the vertices' bones by these numbers.
                // One index out of range abandons the split of the whole piece.
                if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
                {
                    dropped = true;
                    break;
                }
                bool taken = false;
                for (mshSkinSplit& piece : pieces)
                    if ((taken = piece.AddTriangle(vertices, a, b, c)))
                        break;
                if (taken)
                    continue;
                pieces.emplace_back(kPaletteBones);
                // The piece is still empty here, so a refusal means that this triangle alone does
                // not fit, and opening further pieces would not help.
                if (!pieces.back().AddTriangle(vertices, a, b, c))
                {
                    dropped = true;
                    break;
                }
            }
            if (dropped)
            {
                // A triangle no palette can hold: the whole piece is skinned on the processor.
                kxERROR(kxERR_TRACE, "shdVN2Fireman: a triangle needs more than %u bones: skinned on the processor", kPaletteBones);
                SetDynamic(true);
                continue;
            }
            // The pointer is kept for FillVertexBuffer and DrawBuffer, so the modifier has to
            // outlive this shader's use of it. From here on CreateBuffer, FillVertexBuffer and
            // DrawBuffer take the palette path.
            m_skin = skin;
            skin->SetEnabled(false); // its processor update stops
            m_palettes.clear();
            for (const mshSkinSplit& piece : pieces)
            {
                Palette palette;
                // The order of the bones fixes their slot numbers: the vertex indices are written
                // against it and the matrices are uploaded in it. Each vertex entry pairs a mesh
                // vertex with its local number, so a mesh vertex used by two pieces is stored in
                // both.
                palette.bones.assign(piece.GetBones().begin(), piece.GetBones().end());
                for (const auto& [meshVertex, local] : piece.GetVertexMap())
                    palette.vertices.emplace_back(meshVertex, local);
                // Triangles hold local numbers, cut to 16 bits, so a palette must stay within
                // 65536 vertices.
                for (const auto& t : piece.GetLocalTriangles())
                    for (uint32_t k = 0; k < 3; ++k)
                        palette.triangles.push_back(uint16_t(t[k]));
                m_palettes.push_back(std::move(palette));
            }
            // Reserved once, so that DrawBuffer can refill the list for every palette without
            // allocating.
            m_paletteMatrices.reserve(kPaletteBones);
        }
    // Repeated because m_skin is settled only now. The palette buffers are created from this
    // declaration, so it must have its second stream before CreateBuffer runs.
    SetDeclaration();
    if (desc)
        CreateBuffer(*desc);
}

void shdVN2Fireman::SetDefaultTechnique()
{
    m_technique = m_effect ? m_effect->GetTechniqueByName(m_programmable ? "t0" : "t1") : nullptr;
}

// The handles belong to one effect, so this has to run again whenever m_effect changes, as
// CopyFrom does. m_handles is cleared first so that the early return leaves no handle of an
// earlier effect there. A name the effect lacks gives a null handle, which the setters skip.
void shdVN2Fireman::BindParameters()
{
    std::fill(std::begin(m_handles), std::end(m_handles), nullptr);
    if (!m_effect || !m_programmable)
        return;
    for (int i = 0; i < H_COUNT; ++i)
        m_handles[i] = m_effect->GetParameterByName(nullptr, kHandleNames[i]);
    m_worldViewProj = m_handles[H_WORLDVIEWPROJ];
    char name[48];
    for (int i = 0; i < 4; ++i)
    {
        // The order sets the second index of m_lightHandles: UpdateTransforms sends the colour to
        // 0, the world position to 1 and the object position to 2. A full name reads, for example,
        // LightArray[2].PosObjSpace.
        const char* members[3] = {"Color", "PosWorldSpace", "PosObjSpace"};
        for (int m = 0; m < 3; ++m)
        {
            std::snprintf(name, sizeof(name), "LightArray[%d].%s", i, members[m]);
            m_lightHandles[i][m] = m_effect->GetParameterByName(nullptr, name);
        }
    }
    for (uint32_t i = 0; i < kPaletteBones; ++i)
    {
        std::snprintf(name, sizeof(name), "SkinMatrixArray[%u]", i);
        m_skinHandles[i] = m_effect->GetParameterByName(nullptr, name);
    }
}

// Returns 0 when the object is to be left out of this pass and 1 when it is to be drawn. The three
// pass flags are cleared first because they describe a single draw and UpdateTransforms reads them
// later.
int32_t shdVN2Fireman::Begin(dispPluginList* context)
{
    m_shadowCasterPass = m_receiveShadow = m_ghostPass = false;
    int32_t result = 1;
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // In pass 2 the loader's character mode decides: 0, or no loader, skips the draw; 1 draws the
    // ghost if the switch is set; any other value draws the normal pass. The result is then
    // reduced to 1, so the mode number does not reach the caller.
    if (context && context->m_passId == 2)
    {
        result = loader ? loader->GetCharacterPassMode() : 0;
        if (result != 0)
        {
            m_ghostPass = result == 1 && s_ghostSwitch;
            result = 1;
        }
    }
    if (context && context->m_displayRecord)
    {
        m_selected = context->m_displayRecord->selected != 0;
        m_highlight = context->m_displayRecord->highlight != 0;
        shdVN2Common::SelectionColor(*context->m_displayRecord, m_selectionColor);
    }
    if (m_programmable)
    {
        m_shadow.Take(context);
        if (m_shadow.present)
        {
            // A present shadow plug-in is taken to imply a context, which is read here without a
            // check. In pass 8 only objects marked as casters are drawn.
            if (context->m_passId == 8)
            {
                if (!m_shadow.cast)
                    result = 0;
                else
                    m_shadowCasterPass = true;
            }
            // A draw that writes the shadow map does not also receive from it, so the two flags
            // are never set together.
            if (m_shadow.receive && !m_shadowCasterPass)
            {
                // With data from the plug-in, its caster position is used. Without it the object
                // counts as a receiver only if the device has a flagged light, and
                // UpdateTransforms later takes position and matrices from the light that has its
                // own map.
                if (m_shadow.hasData)
                {
                    m_receiveShadow = true;
                    std::copy(m_shadow.casterPos, m_shadow.casterPos + 3, m_lightPosition);
                }
                else
                {
                    mgEngineDx* engine = mgEngineDx::s_GetEngine();
                    m_receiveShadow = engine && engine->GetDispDev() && engine->GetDispDev()->GetFlaggedLightCount() > 0;
                }
            }
        }
    }
    if (result != 0)
    {
        // The choice of base must match End, which closes the effect under the same condition.
        if (m_programmable && m_effect)
            shdFXShader::Begin(context);
        else
            shdShader::Begin(context);
    }
    return result;
}

void shdVN2Fireman::End()
{
    if (m_programmable && m_effect)
        shdFXShader::End();
}

// While the ghost flag is set, the requested index is replaced by 1, the ghost pass added by Load.
// UpdateTransforms also tests for pass 1 before it selects the ghost shaders.
void shdVN2Fireman::RenderPass(int32_t i)
{
    if (m_ghostPass)
        i = 1;
    if (!m_programmable || !m_effect)
    {
        RenderOwnPass(i); // own fixed-function passes, textures bound first
        return;
    }
    shdFXShader::RenderPass(i);
}

void shdVN2Fireman::SetParameter(const shdModifyPlugin& plugin)
{
    shdFXShader::SetParameter(plugin);
    if (plugin.GetId() == 3)
        if (auto* ghost = dynamic_cast<const shdValuePlugin*>(&plugin))
        {
            // Unpacks a colour with alpha in the top byte: 0x8020C820 gives red 0.125, green
            // 0.784, blue 0.125 and alpha 0.502.
            const uint32_t argb = ghost->m_value;
            m_ghostColor[0] = float((argb >> 16) & 0xFF) / 255.0f;
            m_ghostColor[1] = float((argb >> 8) & 0xFF) / 255.0f;
            m_ghostColor[2] = float(argb & 0xFF) / 255.0f;
            m_ghostColor[3] = float(argb >> 24) / 255.0f;
        }
}

// A skinned piece gets one set of buffers per palette in place of the base class's. If the engine,
// its device or the mesh data is missing, the palettes stay without buffers, and FillVertexBuffer
// and DrawBuffer pass over them.
void shdVN2Fireman::CreateBuffer(const shdLoadDesc& desc)
{
    if (!m_skin)
    {
        shdShader::CreateBuffer(desc);
        return;
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    m_meshData = desc.meshData;
    m_firstVertex = desc.firstVertex, m_lastVertex = desc.lastVertex;
    m_firstIndex = desc.firstIndex, m_endIndex = desc.endIndex;
    if (!engine || !engine->GetDevice() || !engine->GetVBCtrl() || !desc.meshData)
        return;
    for (Palette& palette : m_palettes)
    {
        const uint32_t count = uint32_t(palette.vertices.size());
        palette.stream0 = engine->GetVBCtrl()->CreateVBFromDeclarationStream(count, 0x208, m_declaration, 0, 4);
        palette.stream1 = engine->GetVBCtrl()->CreateVBFromDeclarationStream(count, 0x208, m_declaration, 1, 4);
        // Released straight after creation, because FillVertexBuffer takes its own locks at the
        // end and also on later refills.
        if (palette.stream0)
            palette.stream0->Unlock();
        if (palette.stream1)
            palette.stream1->Unlock();
        palette.indices = kxMakeHeapShared<mgIBDx>(mgHEAP_GRAPH_MESHES, engine->GetDevice());
        palette.indices->Create(uint32_t(palette.triangles.size()), 8, 101);
        palette.indices->Unlock();
    }
    FillVertexBuffer(desc.meshData);
}

// Copies mesh vertices to their local places in each palette. The places come from the stored
// pairs, so the order of the pairs does not matter, and a vertex shared by several palettes is
// written once into each.
void shdVN2Fireman::FillVertexBuffer(const mgTriMeshdata* data)
{
    if (!m_skin)
    {
        shdShader::FillVertexBuffer(data);
        return;
    }
    if (!data)
        return;
    const kxVector<mshSkinVertex>& skinVertices = m_skin->GetVertices();
    for (Palette& palette : m_palettes)
    {
        if (!palette.stream0 || !palette.stream1 || !palette.indices)
            continue;
        auto* out0 = static_cast<uint8_t*>(palette.stream0->Lock(0, 0, 0));
        auto* out1 = static_cast<uint8_t*>(palette.stream1->Lock(0, 0, 0));
        // Both streams are written together or not at all. Each lock is released on its own below,
        // so one failed lock does not leave the other buffer locked.
        if (out0 && out1)
            for (const auto& [v, local] : palette.vertices)
            {
                // Three floats of position, three of normal, two of texture coordinates. A mesh
                // without one of these arrays gets the origin, a normal along +Z or coordinates of
                // zero.
                float vertex[8] = {0, 0, 0, 0, 0, 1, 0, 0};
                if (v < data->positions.size())
                    vertex[0] = data->positions[v].x, vertex[1] = data->positions[v].y, vertex[2] = data->positions[v].z;
                if (v < data->normals.size())
                    vertex[3] = data->normals[v].x, vertex[4] = data->normals[v].y, vertex[5] = data->normals[v].z;
                if (v < data->texCoords[0].size())
                    vertex[6] = data->texCoords[0][v].x, vertex[7] = data->texCoords[0][v].y;
                // The vertex with local number 3 starts at byte 96.
                std::memcpy(out0 + size_t(local) * 32, vertex, 32);
                uint8_t bones[4] = {0, 0, 0, 0};
                float weights[4] = {0, 0, 0, 0};
                if (v < skinVertices.size())
                {
                    const auto& influences = skinVertices[v].influences;
                    // The stream has room for four influences and takes the first four. Unused
                    // entries keep slot 0 with weight 0.
                    for (size_t k = 0; k < influences.size() && k < 4; ++k)
                    {
                        // Turns a skeleton bone number into its slot in this palette: with bones
                        // 7, 3, 12 an influence of bone 12 is stored as 2. The limit of 20 bones
                        // keeps the slot well within a byte. A bone that is not in the palette
                        // falls back to slot 0.
                        const auto slot = std::find(palette.bones.begin(), palette.bones.end(), influences[k].bone);
                        bones[k] = uint8_t(slot == palette.bones.end() ? 0 : slot - palette.bones.begin());
                        weights[k] = influences[k].weight;
                    }
                }
                // Stream 1 holds four slot bytes followed by four float weights, 20 bytes in all.
                std::memcpy(out1 + size_t(local) * 20, bones, 4);
                std::memcpy(out1 + size_t(local) * 20 + 4, weights, 16);
            }
        if (out0)
            palette.stream0->Unlock();
        if (out1)
            palette.stream1->Unlock();
        if (auto* indices = static_cast<uint16_t*>(palette.indices->Lock()))
        {
            std::copy(palette.triangles.begin(), palette.triangles.end(), indices);
            palette.indices->Unlock();
        }
    }
}

// A skinned piece needs one draw call per palette, since the effect holds the matrices of only one
// palette at a time.
void shdVN2Fireman::DrawBuffer(int32_t i)
{
    if (!m_skin)
    {
        shdShader::DrawBuffer(i);
        return;
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return;
    // The current world matrix must be handed over before UpdatePalette, and the palette read only
    // after it, or the pieces would be drawn with matrices from an earlier update.
    m_skin->SetMatrix(engine->GetWorldMatrix());
    m_skin->UpdatePalette();
    const kxVector<mmMatrix44>& all = m_skin->GetPalette();
    for (Palette& palette : m_palettes)
    {
        if (!palette.stream0 || !palette.stream1 || !palette.indices)
            continue;
        m_paletteMatrices.clear();
        // A bone beyond the skin's palette still gets a default matrix. Leaving it out would move
        // all later bones to slots that the vertices do not refer to.
        for (uint32_t bone : palette.bones)
            m_paletteMatrices.push_back(bone < all.size() ? all[bone] : mmMatrix44());
        if (m_effect)
        {
            for (size_t k = 0; k < m_paletteMatrices.size() && k < kPaletteBones; ++k)
                if (m_skinHandles[k])
                {
                    const pl3DMatrix out = ToD3D(m_paletteMatrices[k]);
                    m_effect->SetMatrixTranspose(m_skinHandles[k], &out);
                }
            // Parameters changed while an effect pass is active reach the device only through
            // CommitChanges. Without it a palette could be drawn with the previous one's matrices.
            m_effect->CommitChanges();
        }
        palette.stream1->SetStreamSource(1);
        palette.stream0->SetStreamSource(0);
        palette.indices->SetIndices();
        device->SetVertexDeclaration(m_declaration.GetD3DDeclaration(device));
        const uint32_t triangles = uint32_t(palette.triangles.size() / 3);
        // The indices are local to the palette, so the base vertex is 0 and the vertex count is
        // that of the palette, not of the mesh.
        device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, uint32_t(palette.vertices.size()), 0, triangles);
        engine->AddPrimitives(triangles);
    }
}

void shdVN2Fireman::CopyFrom(const std::shared_ptr<shdShader>& source)
{
    shdFXShader::CopyFrom(source);
    // Has to be copied before BindParameters, which looks up no handles while the flag is clear.
    if (auto* same = dynamic_cast<shdVN2Fireman*>(source.get()))
        m_programmable = same->m_programmable;
    BindParameters();
}

void shdVN2Fireman::Dump(kxString& out)
{
    shdFXShader::Dump(out);
    out += "shdVN2Fireman\n";
}

// Sends all values that depend on the object, camera, lights and flags, and picks the shader pair.
// It relies on the flags and shadow data left by Begin. On the fixed-function path only the
// diffuse texture is bound.
void shdVN2Fireman::UpdateTransforms(int32_t pass)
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
    // The helpers ignore null handles, so an effect may leave out parameters it does not use. An
    // empty texture pointer is sent as null, which removes the texture of an earlier draw.
    auto matrix = [&](Handle h, const mmMatrix44& m) {
        if (m_handles[h])
        {
            const pl3DMatrix out = ToD3D(m);
            fx->SetMatrixTranspose(m_handles[h], &out);
        }
    };
    auto vector = [&](pl3DHandle h, const float v[4]) {
        if (h)
            fx->SetVector(h, v);
    };
    auto texture = [&](Handle h, const std::shared_ptr<mgTextureDx>& t) {
        if (m_handles[h])
            fx->SetTexture(m_handles[h], t ? t->GetD3DTexture() : nullptr);
    };
    const mmMatrix44& world = engine->GetWorldMatrix();
    matrix(H_WORLDVIEWPROJ, engine->GetWorldViewProjMatrix());
    matrix(H_WORLD, world);
    matrix(H_VIEW, engine->GetViewMatrix());
    if (m_handles[H_MATERIALPOWER])
        fx->SetFloat(m_handles[H_MATERIALPOWER], m_materialPower);
    vector(m_handles[H_MATERIALSPECCOLOR], m_materialSpecColor);
    texture(H_DIFFTEX, m_diffuseTexture);
    texture(H_SELFTEX, m_selfTexture);
    const float black[4] = {0, 0, 0, 1};
    // Black is sent for an unselected object so that the colour of an earlier selected one does
    // not stay in the effect.
    vector(m_handles[H_SELECTIONCOLOR], m_selected ? m_selectionColor : black);
    if (m_hasSelfColor)
        vector(m_handles[H_SELFCOLOR], m_selfColor);
    texture(H_SPECTEX, m_specTexture);
    texture(H_REFLECTIONTEX, m_reflectionTexture);
    float eye[3], eye4[4], objectEye[4];
    GetEyePosition(eye);
    eye4[0] = eye[0], eye4[1] = eye[1], eye4[2] = eye[2], eye4[3] = 1.0f;
    vector(m_handles[H_EYEPOS], eye4);
    const mmMatrix44 toObject = shdVN2Common::WorldInverse(); // the eye's and the lights'
    shdVN2Common::ToObjectSpace(toObject, eye, objectEye);
    vector(m_handles[H_EYEPOSOBJSPACE], objectEye);
    dispDev* dev = engine->GetDispDev();
    // Without a display device the ambient stays zero and AmbientLight returns the bias alone.
    float ambient[4] = {0, 0, 0, 0}, ambientLight[4];
    if (dev)
        dev->GetAmbientColor(ambient);
    AmbientLight(ambient, ambientLight);
    vector(m_handles[H_AMBIENTLIGHT], ambientLight);
    if (!m_passes.empty() && m_passes[0])
        m_passes[0]->SetColorWriteMask("rgba");

    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    // The lights the device made hardware lights: a projector kept apart from them is not one.
    const uint32_t lights = dev ? uint32_t(std::min<size_t>(dev->GetHardwareLightCount(), 4)) : 0;
    // The first light with a shadow: one with a shadow map of its own (the overlay view's shadow
    // pass), or a shadow-casting one whose shadow the plug-in brought at Begin (the level's sun).
    std::shared_ptr<lgtLight> shadowLight;
    // The search ends at the first match, so at most one light sends a shadow, even if several
    // could.
    for (uint32_t i = 0; i < lights && !shadowLight; ++i)
        if (std::shared_ptr<lgtLight> light = dev->GetLight(i); light && (light->GetShadowMap() || light->GetCastShadow()))
            shadowLight = light;
    pl3DBaseTexture* shadowTexture = nullptr;
    if (shadowLight && shadowLight->GetShadowMap())
        shadowTexture = shadowLight->GetShadowMap()->GetTexture();
    else if (shadowLight && m_shadow.texture)
        shadowTexture = m_shadow.texture->GetD3DTexture();
    // Without a map to read (no such light, or no map made) a receiver draws unshadowed: its shader
    // would otherwise read a map and matrices that were never sent.
    const bool receive = m_receiveShadow && shadowTexture;
    // Left at 0 for draws without shadows, so that their keys do not vary with the loader's shadow
    // map mode.
    const uint8_t mapMode = (m_shadowCasterPass || receive) && loader ? loader->GetShadowMapMode() : 0;
    const uint8_t ghost = m_ghostPass && pass == 1 ? 1 : 0;
    // The positions are the key's format and must agree with what GetFiremanVertexShader reads. A
    // skinned piece with two lights, no reflection and no shadow gives 2, 4, 0, 1, 0, 0, 0, 0; the
    // 4 stands for the influences stored per vertex.
    uint8_t vertexKey[shdVN2Key::FV_SIZE] = {uint8_t(lights), uint8_t(m_skin ? 4 : 0), uint8_t(m_hasReflectionTexture),
                                             uint8_t(m_skin ? 1 : 0), uint8_t(m_shadowCasterPass), uint8_t(receive),
                                             mapMode, ghost};
    // Holds no light count or skinning, which concern the vertex key only. The self map is tested
    // by its loaded texture, the specular and reflection maps by the flags set in Load.
    uint8_t pixelKey[shdVN2Key::FP_SIZE] = {uint8_t(m_selfTexture != nullptr), uint8_t(m_hasSelfColor), uint8_t(m_hasSpecTexture),
                                            uint8_t(m_hasReflectionTexture), uint8_t(m_shadowCasterPass), uint8_t(receive),
                                            mapMode, ghost, uint8_t(m_selected), uint8_t(m_highlight)};
    m_currentVertexShader = loader ? loader->GetFiremanVertexShader(vertexKey) : 0;
    m_currentPixelShader = loader ? loader->GetFiremanPixelShader(pixelKey) : 0;
    if (m_handles[H_CURRENTVERTEXSHADER])
        fx->SetInt(m_handles[H_CURRENTVERTEXSHADER], m_currentVertexShader);
    if (m_handles[H_CURRENTPIXELSHADER])
        fx->SetInt(m_handles[H_CURRENTPIXELSHADER], m_currentPixelShader);

    mgShadowMapCtrl* shadows = engine->GetShadowMapCtrl();
    // The count was capped at 4, the number of LightArray elements whose handles BindParameters
    // looked up.
    for (uint32_t i = 0; i < lights; ++i)
    {
        std::shared_ptr<lgtLight> light = dev->GetLight(i);
        if (!light)
            continue;
        // A quarter of the light's strength: a multiplier of 2 and a diffuse red of 0.8 give 0.4.
        const float k = 0.25f * light->GetMultiplier();
        const float colour[4] = {light->m_diffuse.r * k, light->m_diffuse.g * k, light->m_diffuse.b * k, light->m_diffuse.a * k};
        const float position[4] = {light->m_position.x, light->m_position.y, light->m_position.z, 1.0f};
        float object[4];
        shdVN2Common::ToObjectSpace(toObject, position, object);
        vector(m_lightHandles[i][0], colour);
        vector(m_lightHandles[i][1], position);
        vector(m_lightHandles[i][2], object);
        if (light != shadowLight)
            continue;
        // It sends the shadow: its own map with its position and its shadow camera's matrices, or the
        // map, position and matrices the plug-in gave at Begin.
        if (light->GetShadowMap())
        {
            // Replaces the position and matrices taken at Begin. This must come before the
            // receiver block below, which builds its parameters from these members whichever
            // source filled them.
            std::copy(position, position + 3, m_lightPosition);
            mgCamera camera;
            light->GetShadowCamera(camera);
            camera.UpdateMatrices();
            m_shadow.lightView = camera.view;
            m_shadow.lightProj = camera.projection;
        }
        if (receive)
        {
            if (m_handles[H_SHADOWTEX])
                fx->SetTexture(m_handles[H_SHADOWTEX], shadowTexture);
            // Density is the share of light left in the shadow: a strength of 0.7 gives 0.3, and a
            // strength of 0 leaves the surface unshadowed.
            const float d = 1.0f - light->GetShadowStrength();
            const float density[4] = {d, d, d, d};
            vector(m_handles[H_SHADOWDENSITY], density);
            const float lightPosition[4] = {m_lightPosition[0], m_lightPosition[1], m_lightPosition[2], 1.0f};
            float lightObject[4];
            shdVN2Common::ToObjectSpace(toObject, lightPosition, lightObject);
            vector(m_handles[H_LIGHTPOS], lightPosition);
            vector(m_handles[H_LIGHTPOSOBJSPACE], lightObject);
            matrix(H_UVWORLDVIEWPROJ, shdVN2Common::ShadowProjection(world, m_shadow.lightView, m_shadow.lightProj,
                                                                     shadows ? shadows->GetDepthOffset() : 0.0f));
        }
    }
    if (m_shadowCasterPass && m_handles[H_R9700SHADOWMAPBIAS])
        fx->SetFloat(m_handles[H_R9700SHADOWMAPBIAS], shadows ? shadows->GetDepthBias() : 1.0f);
    if (!m_passes.empty() && m_passes[0])
    {
        // Projection is asked for only when a depth shadow map is really read. Zero is written in
        // all other cases, so the setting of a shadowed draw does not carry over to the next one.
        const uint32_t flags = receive && loader && loader->HasDepthShadowMaps() ? uint32_t(pl3DTTFF_PROJECTED) : 0u;
        m_passes[0]->SetTextureStageState(2, pl3DTSS_TEXTURETRANSFORMFLAGS, flags);
        m_passes[0]->SetTextureStageState(3, pl3DTSS_TEXTURETRANSFORMFLAGS, flags);
    }
    if (m_ghostPass)
    {
        vector(m_handles[H_GHOSTCOLOR], m_ghostColor);
        if (m_handles[H_ALPHAGHOSTSZOFFSET])
            fx->SetFloat(m_handles[H_ALPHAGHOSTSZOFFSET], s_ghostAlphaZOffset);
        if (m_handles[H_ALPHAGHOSTINVZDECAY])
            fx->SetFloat(m_handles[H_ALPHAGHOSTINVZDECAY], InverseGhostDecay());
    }
}
