/*
 * Picks a game shader for a mesh piece from its mesh data's name and the maps its material holds,
 * and serves the shaders with technique indices, shadow settings and shared geometry. Construction
 * reads the device and the shadow controller, fills one hash table per key list and publishes the
 * loader as the current instance. A technique lookup folds the caller's key first and then
 * searches its table. Shaders made for the same piece find their buffers by name in a map the
 * loader owns, which is emptied when the loader is destroyed.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Cursor.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Item.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2ReflectionBuilding.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Vehicle.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"

#include <cstdio>
#include <cstring>

namespace
{
// The key lists, written by tools/shadergen together with the effect files.
#include "KXLIB/Graph3D/Shader/Game/shdVN2KeyLists.inc"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"
} // namespace

shdVN2Loader* shdVN2Loader::s_instance = nullptr;

// For the key 4,1,1,2,1 the hash runs 4, 9, 19, 36, 73, so the key goes to bucket 73. Build and
// Find must hash the same number of bytes, or stored keys are not found.
uint32_t shdVN2TechniqueTable::Bucket(const uint8_t* key, uint32_t keySize)
{
    uint32_t h = 0;
    for (uint32_t i = 0; i < keySize; ++i)
        h = (h * 2) ^ key[i];
    return h % BUCKETS;
}

void shdVN2TechniqueTable::Build(const uint8_t* keys, uint32_t count, uint32_t keySize)
{
    for (auto& bucket : m_buckets)
        bucket.clear();
    m_count = 0;
    // A longer key would overrun the inline array of an entry, so such a table stays empty and
    // each Find on it answers -1. A key size of 0 ends the same way.
    m_keySize = keySize <= MAX_KEY ? keySize : 0;
    if (m_keySize == 0)
        return;
    m_count = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* key = keys + size_t(i) * keySize;
        Entry entry{};
        std::memcpy(entry.key, key, keySize);
        // The list position is the answer Find gives, so the list must keep the order of the
        // shader array in the effect file.
        entry.index = int32_t(i);
        m_buckets[Bucket(key, keySize)].push_back(entry);
    }
}

int32_t shdVN2TechniqueTable::Find(const uint8_t* key) const
{
    if (m_keySize == 0)
        return -1;
    // Different keys can share a bucket, so the bytes decide. The caller's key must hold at least
    // m_keySize bytes. If a list held a key twice, the earlier position would win, since Build
    // appends in list order.
    for (const Entry& e : m_buckets[Bucket(key, m_keySize)])
    {
        uint32_t i = 0;
        while (i < m_keySize && e.key[i] == key[i])
            ++i;
        if (i == m_keySize)
            return e.index;
    }
    return -1;
}

shdVN2Loader::shdVN2Loader(dispDev* dev, const kxString& textureFolder) : shdLoader(dev, textureFolder)
{
    // The four family switches start from the device test. The programmable queries test the
    // device again, so setting a switch later cannot enable effect shaders on a device below the
    // required version.
    const bool programmable = DeviceIsProgrammable();
    m_buildingProgrammable = m_groundProgrammable = m_itemProgrammable = m_vehicleProgrammable = programmable;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgShadowMapCtrl* shadows = engine ? engine->GetShadowMapCtrl() : nullptr;
    // Without a supported shadow controller both map modes stay off, with offset 0 and bias 1.
    if (shadows && shadows->IsSupported())
        SetShadowMapModes(shadows->IsFloatMode(), shadows->IsDepthMode());
    // The key lists are indexed by the same enum as the table descriptions. The key size comes
    // from the description, so it must match the stride the list was written with.
    for (uint32_t t = 0; t < shdVN2_TABLE_COUNT; ++t)
        m_tables[t].Build(kKeyLists[t].keys, kKeyLists[t].count, shdVN2GetTableDesc(shdVN2Table(t)).size);
    s_instance = this;
}

shdVN2Loader::~shdVN2Loader()
{
    // A newer loader may have taken over the instance pointer, which must then stay set.
    if (s_instance == this)
        s_instance = nullptr;
    ReleaseSharedBuffers();
}

namespace
{
// Case matters here, unlike in the building and uniqueness tests: "vn2ground" is not taken as
// ground and ends up with the item shader.
bool Is(const kxString& name, const char* text)
{
    return std::strcmp(name.GetText(), text) == 0;
}

// Creates a family's shader on the graph heap and loads it from the material and effect file
// before handing it out through the base pointer.
template <class Family>
std::shared_ptr<shdShader> Make(const shdStdmat& mat, shdLoadDesc* desc, const char* effect, const kxString& folder)
{
    auto shader = kxMakeHeapShared<Family>(mgHEAP_GRAPH);
    shader->Load(mat, desc, kxString(effect), folder);
    return shader;
}
} // namespace

bool shdVN2Loader::IsUnique(const kxString& name)
{
    for (const char* unique : {"VN2Building", "VN2Room", "VN2Vehicle", "VN2BurnItem"})
        if (name.EqualsNoCase(unique))
            return true;
    return false;
}

// Takes the material and texture folder from the shader bank and forwards to the overload below.
// The output is cleared first, so an early return leaves it null rather than holding an earlier
// shader.
void shdVN2Loader::Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t, shdLoadDesc* desc)
{
    out.reset();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const shdBank* bank = engine && engine->GetEngineBank() ? &engine->GetEngineBank()->GetShaderBank() : nullptr;
    if (!desc || !bank || !bank->GetCurrentMaterial())
        return;
    Load(out, *bank->GetCurrentMaterial(), path, bank->GetTextureFolder(), desc);
}

void shdVN2Loader::Load(std::shared_ptr<shdShader>& out, const shdStdmat& mat, const kxString& path,
                        const kxString& folder, shdLoadDesc* desc)
{
    proScope scope("shdVN2Loader::Load");
    out.reset();
    if (!desc)
        return;
    const kxString name = desc->GetMeshDataName();
    const char* material = mat.m_name.IsEmpty() ? path.GetText() : mat.m_name.GetText();
    const char* node = shdVN2Common::NodeName(desc);

    // The plain building test comes first, so a material that passes both gets the building
    // shader. One that fails both is reported and falls through to the item shader at the end.
    if (name.EqualsNoCase("VN2Building") || name.EqualsNoCase("VN2Room"))
    {
        proScope family("VN2Building_VN2Room");
        if (IsBuildingCompliant(mat))
        {
            out = Make<shdVN2Building>(mat, desc, "Data/Shader/VN2Building.fx", folder);
            return;
        }
        if (IsReflectionBuildingCompliant(mat))
        {
            out = Make<shdVN2ReflectionBuilding>(mat, desc, "Data/Shader/VN2ReflectionBuilding.fx", folder);
            return;
        }
        kxERROR(kxERR_TRACE, "Material [%s] in Node [%s] is not building compliant", material, node);
    }
    if (Is(name, "VN2Ground"))
    {
        proScope family("VN2Ground");
        // The first test is silent so that the line naming the material comes before the list of
        // missing pieces. Unlike a vehicle, a ground material that fails still gets its family's
        // shader.
        if (!IsGroundCompliant(mat, false))
        {
            kxERROR(kxERR_TRACE, "Material [%s] in Node [%s] is not ground compliant", material, node);
            IsGroundCompliant(mat, true);
        }
        out = Make<shdVN2Ground>(mat, desc, "Data/Shader/VN2Ground.fx.bin", folder);
        return;
    }
    // A vehicle that fails its test draws as an item. Only this piece forgets the name: the mesh data
    // is shared by every mesh made from it.
    if (Is(name, "VN2Vehicle") || Is(name, "VN2BurnItem"))
    {
        proScope family("VN2Vehicle_VN2BurnItem");
        if (IsVehicleCompliant(mat, false))
        {
            out = Make<shdVN2Vehicle>(mat, desc, "Data/Shader/VN2Vehicle.fx.bin", folder);
            return;
        }
        kxERROR(kxERR_TRACE, "Material [%s] in Node [%s] is not vehicle compliant", material, node);
        IsVehicleCompliant(mat, true);
        // Control then leaves the if chain and reaches the item shader below, which sees a
        // descriptor without the vehicle name.
        desc->ClearMeshDataName();
    }
    else if (Is(name, "VN2Fireman"))
    {
        out = Make<shdVN2Fireman>(mat, desc, "Data/Shader/VN2Fireman.fx.bin", folder);
        return;
    }
    else if (Is(name, "VN2Cursor"))
    {
        auto cursor = kxMakeHeapShared<shdVN2Cursor>(mgHEAP_GRAPH);
        // The cursor is built from the descriptor alone; the material, folder and path play no
        // part.
        cursor->Build(nullptr, desc, nullptr, nullptr);
        out = cursor;
        return;
    }
    out = Make<shdVN2Item>(mat, desc, "Data/Shader/VN2Item.fx.bin", folder);
}

namespace
{
// The slot's own type test guards the downcast; anything but a mix gives null, which the callers
// treat as a missing map.
const shdTexmapMix* MixIn(const shdStdmatSlot& slot)
{
    return slot.IsMix() ? static_cast<const shdTexmapMix*>(slot.m_map.get()) : nullptr;
}

// Sub-slots 1 and 2 of a mix both hold a map.
bool HasBothSubSlots(const shdTexmapMix* mix)
{
    return mix && !mix->m_slots[0].IsEmpty() && !mix->m_slots[1].IsEmpty();
}

// Reports one missing piece when asked; answers false so that checks read as one chain.
bool Missing(bool report, const char* text)
{
    if (report)
        kxERROR(kxERR_TRACE, "%s", text);
    return false;
}
} // namespace

bool shdVN2Loader::IsBuildingCompliant(const shdStdmat& mat)
{
    const shdTexmapMulti* multi = mat.GetMulti(shdStdmat::SLOT_DIFFUSE);
    if (!multi || mat.m_slots[shdStdmat::SLOT_LIGHTMAP].IsEmpty())
        return false;
    const auto* mix = static_cast<const shdTexmapMix*>(multi->GetSubMap(6, 0));
    // A missing mix arrives as null and fails inside HasBothSubSlots, so it needs no test of its
    // own.
    return HasBothSubSlots(mix) && multi->GetSubBitmap(0) != nullptr;
}

bool shdVN2Loader::IsReflectionBuildingCompliant(const shdStdmat& mat)
{
    return HasBothSubSlots(mat.GetMix(shdStdmat::SLOT_DIFFUSE)) && !mat.m_slots[shdStdmat::SLOT_SPECULAR].IsEmpty() &&
           !mat.m_slots[shdStdmat::SLOT_REFLECTION].IsEmpty() && !mat.m_slots[shdStdmat::SLOT_LIGHTMAP].IsEmpty();
}

// Every missing piece is checked (and reported) in turn; pieces inside a missing map are not.
bool shdVN2Loader::IsGroundCompliant(const shdStdmat& mat, bool report)
{
    // Failures only ever turn this to false and do not return, so one call can report several
    // missing pieces.
    bool ok = true;
    if (const shdTexmapMix* mix = mat.GetMix(shdStdmat::SLOT_DIFFUSE))
    {
        if (mix->m_slots[1].IsEmpty())
            ok = Missing(report, "\t> Missing Burn texture in slot 2 of diffuse mix");
        if (const shdTexmapMix* inner = MixIn(mix->m_slots[0]))
        {
            if (!HasBothSubSlots(inner))
                ok = Missing(report, "\t> Missing diffuse texture in slot 1 of mix in slot 1 of diffuse slot");
        }
        else
            ok = Missing(report, "\t> Missing mix material in slot 1 of diffuse mix");
    }
    else
        ok = Missing(report, "\t> Missing Diffuse slot mix material");
    if (mat.m_slots[shdStdmat::SLOT_LIGHTMAP].IsEmpty())
        ok = Missing(report, "\t> Missing lightmap texture");
    // A reflection map is required only beside a specular map; a ground material with neither
    // passes this check.
    if (mat.HasSpecularMap() && mat.m_slots[shdStdmat::SLOT_REFLECTION].IsEmpty())
        ok = Missing(report, "\t> Missing reflection texture while having a specular texture");
    return ok;
}

bool shdVN2Loader::IsVehicleCompliant(const shdStdmat& mat, bool report)
{
    bool ok = true;
    if (const shdTexmapMix* mix = mat.GetMix(shdStdmat::SLOT_DIFFUSE))
    {
        if (mix->m_slots[0].IsEmpty())
            ok = Missing(report, "Missing diffuse texture in slot 1 of mix in diffuse slot");
        if (mix->m_slots[1].IsEmpty())
            ok = Missing(report, "Missing burn texture in slot 2 of mix in diffuse slot");
    }
    else
        ok = Missing(report, "Missing mix material in diffuse slot");
    if (mat.m_slots[shdStdmat::SLOT_REFLECTION].IsEmpty())
        ok = Missing(report, "Missing reflection texture");
    return ok;
}

// Without an engine the answer is false, so the programmable queries also answer false.
bool shdVN2Loader::DeviceIsProgrammable()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine && engine->GetPixelShaderVersion() >= PS_1_1;
}

void shdVN2Loader::SetShadowMapModes(bool floatMaps, bool depthMaps)
{
    m_floatShadowMaps = floatMaps;
    m_depthShadowMaps = depthMaps;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgShadowMapCtrl* shadows = engine ? engine->GetShadowMapCtrl() : nullptr;
    // Depth maps set the offset and float maps the bias, independently of each other. The
    // controller's values are used when there is one, otherwise the constants: depth maps alone
    // without a controller give offset -0.002 and bias 1.
    m_shadowDepthOffset = depthMaps ? (shadows ? shadows->GetDepthOffset() : -0.002f) : 0.0f;
    m_shadowDepthBias = floatMaps ? (shadows ? shadows->GetDepthBias() : 1.015f) : 1.0f;
}

int32_t shdVN2Loader::Lookup(shdVN2Table table, uint8_t* key)
{
    if (table >= shdVN2_TABLE_COUNT || !key)
        return 0;
    // Folding rewrites the caller's own key, so a caller that needs the original bytes afterwards
    // must keep a copy.
    shdVN2Normalize(table, key);
    const int32_t index = m_tables[table].Find(key);
    if (index >= 0)
        return index;
    // A key outside the table is the caller's fault; the first shader still draws something sane.
    if (!m_missingReported[table])
    {
        // The flag belongs to the table, not the key: after the first miss, other missing keys of
        // that table also get shader 0 without a report.
        m_missingReported[table] = true;
        kxERROR(kxERR_ASSERT, "%s: no shader for this key, shader 0 used", shdVN2GetTableDesc(table).name);
    }
    return 0;
}

// The map keeps ownership of the record. The pointer is good only until the name is added again or
// the buffers are released.
shdVN2SharedBuffers* shdVN2Loader::FindSharedBuffers(const kxString& name)
{
    auto found = m_sharedBuffers.find(name.GetText());
    return found == m_sharedBuffers.end() ? nullptr : found->second.get();
}

void shdVN2Loader::AddSharedBuffers(shdVN2SharedBuffers* record, const kxString& name)
{
    // Adding a name again deletes its earlier record. Buffers from that record live on while a
    // shader still holds a reference to them.
    m_sharedBuffers[name.GetText()].reset(record);
}

void shdVN2Loader::ReleaseSharedBuffers()
{
    m_sharedBuffers.clear();
}

kxString shdVN2Loader::SharedBufferName(const shdLoadDesc& desc)
{
    char text[160];
    // For vertices 0 to 99 and indices 0 to 300 the text is the mesh data's address followed by
    // _0_99_0_300, and then the mesh name if there is mesh data. The address keeps two live mesh
    // data of the same name apart.
    std::snprintf(text, sizeof(text), "%p_%u_%u_%u_%u", static_cast<const void*>(desc.meshData), desc.firstVertex,
                  desc.lastVertex, desc.firstIndex, desc.endIndex);
    kxString name(text);
    if (desc.meshData)
        name.Append(desc.meshData->name);
    return name;
}

void shdVN2Loader::CreateSharedBuffer(shdShader& shader, const shdLoadDesc& desc)
{
    shdVN2Loader* loader = s_GetInstance();
    const kxString name = SharedBufferName(desc);
    // Without a loader there is nowhere to share, so the shader makes its own buffers and they are
    // not recorded.
    if (shdVN2SharedBuffers* shared = loader ? loader->FindSharedBuffers(name) : nullptr)
    {
        shader.UseBuffers(shared->vertexBuffer, shared->indexBuffer, desc);
        return;
    }
    // The qualified call runs the base version even when the shader's class overrides it; an
    // override that led back here would otherwise recurse without end.
    shader.shdShader::CreateBuffer(desc);
    // Only a complete pair is recorded, so after a failed creation the next instance of the piece
    // tries again. The first buffer of each kind is what later instances share.
    if (loader && !shader.GetVertexBuffers().empty() && !shader.GetIndexBuffers().empty())
        loader->AddSharedBuffers(new shdVN2SharedBuffers{shader.GetVertexBuffers()[0], shader.GetIndexBuffers()[0]},
                                 name);
}
