/*
 * Gathers the steps the game's shaders repeat: resolving material maps to textures, copying shadow
 * state, keeping a burn colour per vertex and setting effect parameters. A map becomes a path, the
 * path a texture, and the texture is bound to a stage or an effect parameter. A missing map
 * travels the same way as an empty path and then a null texture, which clears the binding at the
 * end. The engine is looked up on each call that needs it, and its absence gives a null texture,
 * an identity matrix or no action.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/SceneObject/lmSettings.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DEffect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

kxString shdVN2Common::ColourName(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    char text[48];
    // Each value keeps its low eight bits, so 256 becomes 0. The longest text, "@ 255 255 255
    // 255", has 17 characters and fits the buffer easily.
    std::snprintf(text, sizeof(text), "@ %u %u %u %u", r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
    return kxString(text);
}

kxString shdVN2Common::ColourName(const float rgb[3], float alpha)
{
    // Clamped first, so the mask in the integer form never wraps a bright colour to dark. The
    // fraction is cut off, not rounded: 0.5 gives 127.
    auto byte = [](float f) { return f >= 1.0f ? 255u : f <= 0.0f ? 0u : uint32_t(f * 255.0f); };
    return ColourName(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), byte(alpha));
}

kxString shdVN2Common::MapPath(const kxString& folder, const shdTexmapBitmap* map)
{
    // Without a map the folder is left out too, because Texture recognises a missing map by the
    // empty name.
    return map ? shdTexturePath(folder, map->m_fileName) : kxString();
}

std::shared_ptr<mgTextureDx> shdVN2Common::Texture(const kxString& name)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetTextureCtrl() || name.GetLength() == 0)
        return nullptr;
    // One-colour names ("@ r g b a") are made by the colour-and-alpha form.
    if (std::strncmp(name.GetText(), "@ ", 2) == 0)
        return engine->GetTextureCtrl()->Create2(name, kxString(""), 0, false);
    return engine->GetTextureCtrl()->Create1(name, 0, false);
}

std::shared_ptr<mgTextureDx> shdVN2Common::TexturePair(const kxString& colour, const kxString& alpha)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // The colour name alone decides whether there is a texture; an empty alpha name is passed on
    // to the texture manager.
    if (!engine || !engine->GetTextureCtrl() || colour.GetLength() == 0)
        return nullptr;
    return engine->GetTextureCtrl()->Create2(colour, alpha, 0, false);
}

std::shared_ptr<mgTextureDx> shdVN2Common::Cube(const kxString& folder, const shdStdmat& material, uint32_t slot)
{
    const shdTexmapCube* cube = material.GetCube(slot);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!cube || !engine || !engine->GetTextureCtrl())
        return nullptr;
    std::vector<kxString> faces;
    cube->GetFacePaths(folder, faces);
    // The faces are passed as a bare pointer without a count, so a list of another length must
    // stop here.
    if (faces.size() != 6)
        return nullptr;
    return engine->GetTextureCtrl()->CreateCube(faces.data(), 0, false);
}

const shdTexmapBitmap* shdVN2Common::MixSub(const shdTexmapMix* mix, uint32_t n)
{
    // n counts from 1 and the sub-maps from 0. The mix amount, n = 3, is refused like other
    // numbers out of range.
    return mix && n >= 1 && n <= 2 ? mix->GetSubBitmap(n - 1) : nullptr;
}

uint8_t shdVN2Common::Channel(const shdTexmapBitmap* map)
{
    // Sets are numbered from 1 in the map and from 0 in the result: 1 gives 0, 3 gives 2, and 12
    // is capped at 7. Testing for 0 first keeps the unsigned subtraction from wrapping round to 7.
    if (!map || map->m_set == 0)
        return 0;
    return uint8_t(std::min<uint32_t>(map->m_set - 1, 7));
}

uint32_t shdVN2Common::PassMask(const shdStdmat& material)
{
    // Tested first, so the transparency mode wins over an opacity map.
    if (material.m_transparencyMode == 1)
        return 4;
    return material.HasOpacityMap() ? 2 : 1;
}

void shdVN2Common::BindStage(uint32_t stage, const std::shared_ptr<mgTextureDx>& texture)
{
    if (texture)
    {
        texture->SetTexture(stage);
        return;
    }
    // The stage is cleared explicitly; otherwise the texture of an earlier draw would still be
    // sampled.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetDevice())
        engine->GetDevice()->SetTexture(stage, nullptr);
}

const char* shdVN2Common::NodeName(const shdLoadDesc* desc)
{
    // The text belongs to the mesh data, so the pointer must not outlive it.
    return desc && desc->meshData ? desc->meshData->name.GetText() : "";
}

kxString shdVN2Common::MeshName(const shdLoadDesc* desc)
{
    if (desc && desc->objectSuffix && !desc->objectSuffix->IsEmpty())
        return *desc->objectSuffix;
    return kxString(NodeName(desc));
}

std::shared_ptr<mgTextureDx> shdVN2Common::LightMap(const char* family, const shdStdmat& material, const shdLoadDesc* desc,
                                                    const kxString& folder, bool& fromSettings)
{
    fromSettings = false;
    // A material without a light map slot ends here, before the settings are asked.
    const shdTexmapBitmap* map = material.GetBitmap(shdStdmat::SLOT_LIGHTMAP);
    if (!map)
        return nullptr;
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    lmSettings* settings = loader ? loader->GetLightMapSettings() : nullptr;
    kxString path;
    if (settings)
    {
        // The settings name a mesh's light map after the mesh (the ground's tiles share one), not
        // after the material's map.
        fromSettings = true;
        kxString meshTitle;
        kxGetFileTitle(meshTitle, MeshName(desc));
        path = settings->GetLightMapFileName(meshTitle, desc ? desc->ownerUserData : nullptr, folder);
    }
    else
        path = MapPath(folder, map);
    // Checked before loading so that the report can name the node. The null result makes the
    // building shader fall back to the grey default, and fromSettings stays true even when the
    // file named by the settings is missing.
    if (kxFileExists(path, true))
        return Texture(path);
    kxERROR(kxERR_TRACE, "%s Node [%s] : Lightmap [%s] doesn't exists ", family, NodeName(desc), path.GetText());
    return nullptr;
}

std::shared_ptr<mgTextureDx> shdVN2Common::DefaultLightMap(const char* family, const shdLoadDesc* desc)
{
    kxERROR(kxERR_TRACE, "%s Node [%s] : Load default color for lightmap ", family, NodeName(desc));
    const kxString grey = ColourName(128, 128, 128, 255);
    return TexturePair(grey, grey);
}

mmMatrix44 shdVN2Common::ShadowProjection(const mmMatrix44& world, const mmMatrix44& lightView,
                                          const mmMatrix44& lightProj, float biasZ)
{
    mmMatrix44 bias;
    // Moves clip coordinates of -1..1 to texture coordinates of 0..1 with y turned over: (-1, 1)
    // becomes (0, 0) and (1, -1) becomes (1, 1).
    bias.SetScaling(0.5f, -0.5f, 1.0f);
    bias.m[3][0] = 0.5f;
    bias.m[3][1] = 0.5f;
    bias.m[3][2] = biasZ;
    mmMatrix44 a, b, out;
    a.SetProduct(lightView, world); // world first
    // SetProduct applies its second argument first, so swapping the arguments would reverse the
    // chain.
    b.SetProduct(lightProj, a);
    out.SetProduct(bias, b);
    return out;
}

mmMatrix44 shdVN2Common::WorldInverse()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mmMatrix44 inverse;
    if (!engine || !inverse.SetInverse(engine->GetWorldMatrix()))
        inverse.SetIdentity();
    return inverse;
}

void shdVN2Common::ToObjectSpace(const mmMatrix44& inverse, const float p[3], float out[4])
{
    // The point counts as having w = 1, so the translation row is added whole. There is no
    // division by w afterwards, which is right for a world matrix without projection.
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * inverse.m[0][c] + p[1] * inverse.m[1][c] + p[2] * inverse.m[2][c] + inverse.m[3][c];
    out[3] = 1.0f;
}

shdVN2Shadow::shdVN2Shadow()
{
    // Take may find a plug-in without matrices, and identity gives the projection something
    // defined to work with.
    lightView.SetIdentity();
    lightProj.SetIdentity();
}

void shdVN2Shadow::Take(const dispPluginList* list)
{
    auto* plugin = list ? dynamic_cast<dispShadowPlugin*>(list->GetPlugin(dispShadowPlugin::ID)) : nullptr;
    present = plugin != nullptr;
    // Everything except `present` keeps its value from an earlier Take, so `present` has to be
    // tested before the other fields are used.
    if (!plugin)
        return;
    cast = plugin->GetCastShadow();
    receive = plugin->GetReceiveShadow();
    hasData = plugin->m_hasShadowData;
    std::memcpy(casterPos, plugin->m_casterPosition, sizeof(casterPos));
    // Entry 0 is the projection and entry 1 the view. Without the array the previous matrices
    // stay.
    if (plugin->m_projection)
    {
        lightProj = plugin->m_projection[0];
        lightView = plugin->m_projection[1];
    }
    density = plugin->m_density;
    // Sharing ownership keeps the shadow texture alive until a later Take replaces it.
    texture = plugin->m_shadowTexture;
}

void shdVN2BurnStream::Create(uint32_t vertexCount)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetVBCtrl() || !engine->GetDevice() || vertexCount == 0)
        return;
    mgVBDeclaration declaration;
    // Must match the stream 1 element in the shaders' own declarations: one four-byte colour per
    // vertex.
    declaration.AddStreamElement(1, pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
    m_buffer = engine->GetVBCtrl()->CreateVBFromDeclarationStream(vertexCount, 0x208, declaration, 1, 4);
    if (!m_buffer)
        return;
    // Made locked: every vertex starts unburnt.
    if (void* data = m_buffer->GetLockPointer())
        std::memset(data, 0, size_t(vertexCount) * 4);
    m_buffer->Unlock();
}

void shdVN2BurnStream::Fill(const shdColorDataPlugin& burn, uint32_t first, uint32_t last)
{
    // `last` is included, so it has to be below the vertex count. A range that is reversed or runs
    // past the end is refused whole, not trimmed.
    if (!m_buffer || first > last || last >= m_buffer->GetCount())
        return;
    // Vertices outside the range keep their bytes: no discard.
    auto* out = static_cast<uint32_t*>(m_buffer->Lock(0, 0, 0));
    if (!out)
        return;
    const shdColorDataPlugin::Bytes& bytes = burn.GetData();
    for (uint32_t v = first; v <= last; ++v)
    {
        // The data is indexed by the mesh-wide vertex number, not counted from `first`.
        const uint32_t b = v < bytes.size() ? bytes[v] : 0;
        // Copies the byte into the four channels: 0x80 becomes 0x80808080. A byte times this
        // factor cannot carry from one channel into the next.
        out[v] = b * 0x01010101u;
    }
    m_buffer->Unlock();
}

void shdVN2BurnStream::Bind(uint32_t first) const
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // The offset is in bytes: first = 100 starts at byte 400, so index 0 of the piece meets its
    // own colour.
    if (m_buffer && engine && engine->GetDevice() && first < m_buffer->GetCount())
        engine->GetDevice()->SetStreamSource(1, m_buffer->GetBuffer(), first * 4, 4);
}

void shdVN2Common::SetVector(pl3DEffect* effect, pl3DHandle handle, const float value[4])
{
    if (effect && handle)
        effect->SetVector(handle, value);
}

void shdVN2Common::SetFloat(pl3DEffect* effect, pl3DHandle handle, float value)
{
    if (effect && handle)
        effect->SetFloat(handle, value);
}

void shdVN2Common::SetInt(pl3DEffect* effect, pl3DHandle handle, int32_t value)
{
    if (effect && handle)
        effect->SetInt(handle, value);
}

void shdVN2Common::SetMatrix(pl3DEffect* effect, pl3DHandle handle, const mmMatrix44& m)
{
    if (!effect || !handle)
        return;
    pl3DMatrix out;
    // A raw copy, so pl3DMatrix must hold its floats in the same order as mmMatrix44; the
    // transposing is left to the effect call.
    std::memcpy(&out, m.m, sizeof(out));
    effect->SetMatrixTranspose(handle, &out);
}

void shdVN2Common::SetTexture(pl3DEffect* effect, pl3DHandle handle, const std::shared_ptr<mgTextureDx>& texture)
{
    // A null texture is still sent, so the parameter does not keep the one from an earlier draw.
    if (effect && handle)
        effect->SetTexture(handle, texture ? texture->GetD3DTexture() : nullptr);
}

void shdVN2Common::FindHandles(const pl3DEffect* effect, const char* const* names, size_t count, pl3DHandle* out)
{
    // Without an effect the handles are set to null, which turns the setters above into no-ops
    // instead of leaving handles of an old effect.
    for (size_t i = 0; i < count; ++i)
        out[i] = effect ? effect->GetParameterByName(nullptr, names[i]) : nullptr;
}

void shdVN2Common::SelectionColor(const dispSelection& selection, float out[4])
{
    // Red sits in bits 16 to 23 and alpha in the top byte: 0x80FF0000 gives (1, 0, 0, 0.502).
    out[0] = float((selection.selectionColour >> 16) & 0xFF) / 255.0f;
    out[1] = float((selection.selectionColour >> 8) & 0xFF) / 255.0f;
    out[2] = float(selection.selectionColour & 0xFF) / 255.0f;
    out[3] = float(selection.selectionColour >> 24) / 255.0f;
}
