/*
 * Holds the vertex and index buffers, textures, materials and bounds that all instances of a base
 * tree share, and draws them for the runtime tree passed in. Init builds everything once; after
 * that a Begin method binds the state of a part and the matching Draw method picks the level for
 * each instance. m_geometry is a scratch record that each GetGeometry call refills, so its
 * contents belong to the latest query and must be fetched again before use for another tree or
 * level. Without vertex programs, leaf corners are rewritten by the processor on every draw.
 */
#include "KXLIB/SpeedTree/stTreeInstanceData.h"

#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/SpeedTree/stCompositeTextureLoader.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace
{
constexpr uint32_t kPixelShader11 = 0xFFFF0101u;

mgEngineDx* Engine() { return mgEngineDx::s_GetEngine(); }
pl3DDevice* Device()
{
    mgEngineDx* engine = Engine();
    return engine ? engine->GetDevice() : nullptr;
}
bool HasVertexPrograms()
{
    mgEngineDx* engine = Engine();
    return engine && engine->GetPixelShaderVersion() >= kPixelShader11;
}
void SetRenderState(uint32_t state, uint32_t value)
{
    if (mgEngineDx* engine = Engine())
        if (dispDev* dev = engine->GetDispDev())
            dev->SetRenderState(state, value);
}
void SetVSConstant(uint32_t start, const float* values, uint32_t count)
{
    if (pl3DDevice* device = Device())
        device->SetVertexShaderConstantF(start, values, count);
}

// The order must match stTreeVertex as the build loops fill it: position, normal, texture
// coordinates, wind index and weight, then the extra pair. That makes 12 floats, or 48 bytes, a
// vertex.
void AddDeclarationElements(mgVBDeclaration& declaration)
{
    declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 1);
    declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 2);
}

// Init later overwrites diffuse, specular and power from the tree file, so the white ambient and
// black emissive are what lasts.
void DefaultMaterial(pl3DMaterial& m)
{
    m.diffuse = m.ambient = m.specular = {1, 1, 1, 1};
    m.emissive = {0, 0, 0, 0};
    m.power = 5.0f;
}
// diffuse = (m0, m1, m2, 1), specular = (m6, m7, m8, 1), power = m12; ambient and emissive stay.
void TakeMaterial(pl3DMaterial& out, const float* m)
{
    out.diffuse = {m[0], m[1], m[2], 1.0f};
    out.specular = {m[6], m[7], m[8], 1.0f};
    out.power = m[12];
}
} // namespace

stTreeInstanceData::stTreeInstanceData(int32_t treeIndex)
    : m_treeIndex(treeIndex), m_geometry(std::make_unique<plTreeGeometry>())
{
    // An inside-out box, so that the first point passed to GrowCrown becomes both minimum and
    // maximum. A tree with neither fronds nor leaves keeps it this way.
    m_crownBox.min = mmPnt3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    m_crownBox.max = mmPnt3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    DefaultMaterial(m_branchMaterial);
    DefaultMaterial(m_leafMaterial);
    DefaultMaterial(m_frondMaterial);
}

stTreeInstanceData::~stTreeInstanceData()
{
    mgEngineDx* engine = Engine();
    mgVBCtrl* buffers = engine ? engine->GetVBCtrl() : nullptr;
    // Without an engine the buffer controller is gone too, and only the shared pointers are let
    // go.
    if (!buffers)
        return;
    for (const std::shared_ptr<mgVBDx>* vb : {&m_branchVertices, &m_frondVertices})
        if (*vb)
            buffers->Destroy(vb->get());
    for (const std::shared_ptr<mgVBDx>& vb : m_leafVertices)
        if (vb)
            buffers->Destroy(vb.get());
}

// Meant to run once, on a tree already computed: BuildLeaves appends its levels without clearing
// the earlier ones. Each part is built only if the tree has triangles for it; the draw methods
// cope with parts left empty.
void stTreeInstanceData::Init(plTree* tree, stCtrl* controller, const kxString& folder, const kxString& shadowName,
                              const int32_t shadowSize[2])
{
    m_controller = controller;
    tree->GetGeometry(*m_geometry, plTree::kAll);
    tree->GetBoundingBox(m_boundingBox);
    tree->GetTextures(m_textures);
    tree->SetLodLevel(1.0f);

    if (tree->GetBranchTriangleCount() != 0)
    {
        m_hasBranches = 1;
        BuildBranches(tree);
    }
    if (tree->GetFrondTriangleCount() != 0)
    {
        m_hasFronds = 1;
        BuildFronds(tree);
    }
    if (tree->GetLeafTriangleCount() != 0)
    {
        m_hasLeaves = 1;
        BuildLeaves(tree);
    }
    TakeMaterial(m_branchMaterial, tree->GetBranchMaterial());
    TakeMaterial(m_frondMaterial, tree->GetFrondMaterial());
    TakeMaterial(m_leafMaterial, tree->GetLeafMaterial());

    // The bark below the tree's folder (the tree file cannot name a path out of it); opaque alpha.
    mgEngineDx* engine = Engine();
    if (engine && engine->GetTextureCtrl() && !m_textures.branch.empty())
    {
        kxString path = folder;
        path += m_textures.branch.c_str();
        m_branchTexture = engine->GetTextureCtrl()->Create2(path, kxString("@ 255 255 255 255"), 0, false);
    }
    // The self-shadow picture beside the tree file (shadow mode 1), when there is one.
    if (!shadowName.IsEmpty() && kxFileExists(shadowName, true))
        m_shadowTexture = stLoadShadowTexture(shadowName, shadowSize);
}

// Fed with frond vertices and leaf centres, not with branches or leaf corners. The result sizes
// the shadow sprite of the tree.
void stTreeInstanceData::GrowCrown(const float* p)
{
    m_crownBox.min = mmPnt3<float>(std::min(m_crownBox.min.x, p[0]), std::min(m_crownBox.min.y, p[1]),
                                   std::min(m_crownBox.min.z, p[2]));
    m_crownBox.max = mmPnt3<float>(std::max(m_crownBox.max.x, p[0]), std::max(m_crownBox.max.y, p[1]),
                                   std::max(m_crownBox.max.z, p[2]));
}

void stTreeInstanceData::BuildBranches(plTree* tree) { BuildStrips(tree, false); }
void stTreeInstanceData::BuildFronds(plTree* tree) { BuildStrips(tree, true); }

// Uploads the vertices and the index strip of level 0 only, and notes the strip length of each
// level. A coarser level is later drawn as the first part of the level 0 strip, so the levels must
// share their leading indices.
void stTreeInstanceData::BuildStrips(plTree* tree, bool fronds)
{
    mgEngineDx* engine = Engine();
    const int32_t mask = fronds ? plTree::kFronds : plTree::kBranches;
    tree->GetGeometry(*m_geometry, mask, 0, 0, -1);
    const plTreeGeometry::Indexed& g = fronds ? m_geometry->fronds : m_geometry->branches;
    const uint32_t count = uint32_t(std::max(0, g.vertexCount));
    // Leaving here keeps the strip lengths empty, which the draw methods take as nothing to draw.
    if (count < 2 || !engine || !engine->GetVBCtrl())
        return;
    // Branches and fronds share this declaration; a stride of 0 means it is still empty. Filling
    // it twice would double the elements.
    if (m_vertexDeclaration.GetStride(0) == 0)
        AddDeclarationElements(m_vertexDeclaration);

    std::shared_ptr<mgVBDx> vb =
        engine->GetVBCtrl()->CreateVBFromDeclaration(count, pl3DUSAGE_WRITEONLY, m_vertexDeclaration, pl3DPT_TRIANGLELIST);
    if (!vb)
        return;
    auto* out = static_cast<stTreeVertex*>(vb->GetLockPointer());
    for (uint32_t i = 0; out && i < count; ++i)
    {
        stTreeVertex& v = out[i];
        std::memcpy(v.position, g.coords + i * 3, sizeof(v.position));
        std::memcpy(v.normal, g.normals + i * 3, sizeof(v.normal));
        std::memcpy(v.texCoord, g.texCoords + i * 2, sizeof(v.texCoord));
        // A matrix takes four constant registers, so the index is stored as a register offset:
        // matrix 2 becomes 8.
        v.wind[0] = float(g.windMatrixIndices[i]) * 4.0f;
        v.wind[1] = g.windWeights[i];
        // Branches and fronds keep shadow coordinates in this pair, while leaves keep their corner
        // register and size there.
        std::memcpy(v.extra, g.shadowCoords + i * 2, sizeof(v.extra));
        if (fronds)
            GrowCrown(v.position);
    }
    vb->Unlock();

    std::vector<uint32_t>& lengths = fronds ? m_frondStripLengths : m_branchStripLengths;
    lengths.clear();
    const int32_t levels = fronds ? tree->GetNumFrondLodLevels() : tree->GetNumBranchLodLevels();
    for (int32_t level = 0; level < levels; ++level)
    {
        tree->GetGeometry(*m_geometry, mask, level, level, -1);
        const plTreeGeometry::Indexed& l = fronds ? m_geometry->fronds : m_geometry->branches;
        // A level without a strip still gets an entry of 0, so that the position in the list stays
        // equal to the level number.
        lengths.push_back(l.stripCount > 0 ? uint32_t(std::max(0, l.stripLengths[0])) : 0u);
    }
    // The loop left the last level in the scratch record, so level 0 is fetched again before its
    // indices are copied.
    tree->GetGeometry(*m_geometry, mask, 0, 0, -1);
    const plTreeGeometry::Indexed& l0 = fronds ? m_geometry->fronds : m_geometry->branches;
    std::shared_ptr<mgIBDx> ib;
    const uint32_t indexCount = l0.stripCount > 0 ? uint32_t(std::max(0, l0.stripLengths[0])) : 0u;
    if (indexCount > 0)
    {
        ib = kxMakeHeapShared<mgIBDx>(mgHEAP_GRAPH_MESHES, engine->GetDevice());
        ib->Create(indexCount, pl3DUSAGE_WRITEONLY, pl3DFMT_INDEX16);
        if (void* indices = ib->GetLockPointer())
            std::memcpy(indices, l0.strips[0], indexCount * sizeof(uint16_t));
        ib->Unlock();
    }
    if (fronds)
    {
        m_frondVertices = vb;
        m_frondIndices = ib;
        m_frondVertexCount = count;
    }
    else
    {
        m_branchVertices = vb;
        m_branchIndices = ib;
        m_branchVertexCount = count;
    }
}

// Builds one buffer per level, six vertices to a leaf. m_leafCounts and m_leafVertices grow in
// step, with a null buffer for an empty level, so both can be indexed by level.
void stTreeInstanceData::BuildLeaves(plTree* tree)
{
    mgEngineDx* engine = Engine();
    if (!engine || !engine->GetVBCtrl())
        return;
    if (m_leafDeclaration.GetStride(0) == 0)
        AddDeclarationElements(m_leafDeclaration);
    // Without vertex programs DrawLeaves locks these buffers again with discard, which needs
    // dynamic usage.
    const uint32_t usage = HasVertexPrograms() ? pl3DUSAGE_WRITEONLY : (pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY);
    const float* sizes = tree->GetLeafLodSizeAdjustments();
    // The four corners of a leaf as two triangles, 0-1-2 and 0-2-3.
    static const int corners[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t level = 0; level < tree->GetNumLeafLodLevels(); ++level)
    {
        tree->GetGeometry(*m_geometry, plTree::kLeaves, -1, -1, level);
        const plTreeGeometry::Leaves& leaves = m_geometry->leaves[0];
        const uint32_t n = leaves.active ? uint32_t(std::max(0, leaves.leafCount)) : 0u;
        m_leafCounts.push_back(n);
        if (n == 0)
        {
            m_leafVertices.emplace_back();
            continue;
        }
        std::shared_ptr<mgVBDx> vb =
            engine->GetVBCtrl()->CreateVBFromDeclaration(n * 6, usage, m_leafDeclaration, pl3DPT_TRIANGLELIST);
        m_leafVertices.push_back(vb);
        if (!vb)
            continue;
        auto* out = static_cast<stTreeVertex*>(vb->GetLockPointer());
        for (uint32_t i = 0; out && i < n; ++i)
        {
            const float* c = leaves.centers + i * 3;
            GrowCrown(c);
            for (int k = 0; k < 6; ++k)
            {
                stTreeVertex& v = out[i * 6 + uint32_t(k)];
                // All six vertices get the leaf centre; the vertex program moves them apart with
                // the corner offset that extra[0] points to.
                std::memcpy(v.position, c, sizeof(v.position));
                std::memcpy(v.normal, leaves.normals + i * 3, sizeof(v.normal));
                std::memcpy(v.texCoord, leaves.texCoords + i * 8 + corners[k] * 2, sizeof(v.texCoord));
                v.wind[0] = float(leaves.windMatrixIndices[i]) * 4.0f;
                v.wind[1] = leaves.windWeights[i];
                // Cluster 2, corner 3 gives (2 + 1) x 4 + 3 = 15, the register of that offset. It
                // must agree with the table BeginLeaves uploads from register 4 on.
                v.extra[0] = float((leaves.clusterIndices[i] + 1) * 4 + corners[k]);
                v.extra[1] = sizes[level];
            }
        }
        vb->Unlock();
    }
}

// Does the vertex program's corner work for the fixed pipeline. A leaf has 12 offset floats, 3 per
// corner, and 8 texture floats, 2 per corner. The vertex order must be the one used in
// BuildLeaves.
void stTreeInstanceData::UpdateLeafCorners(stTreeVertex* vertices, const plTreeGeometry::Leaves& leaves, int32_t count)
{
    static const int corners[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t i = 0; i < count; ++i)
        for (int k = 0; k < 6; ++k)
        {
            stTreeVertex& v = vertices[i * 6 + k];
            for (int j = 0; j < 3; ++j)
                v.position[j] = leaves.centers[i * 3 + j] + leaves.cornerOffsets[i * 12 + corners[k] * 3 + j];
            std::memcpy(v.normal, leaves.normals + i * 3, sizeof(v.normal));
            std::memcpy(v.texCoord, leaves.texCoords + i * 8 + corners[k] * 2, sizeof(v.texCoord));
        }
}

int32_t stTreeInstanceData::ShiftLevel(int32_t level, int32_t count, float lodShift)
{
    if (level < 0 || count <= 0)
        return level;
    return std::min(count - 1, level + static_cast<int32_t>(float(count) * lodShift));
}

// The device material serves the fixed pipeline. Vertex programs read c70 for the leaf lighting
// adjustment, c74 for diffuse and c75 for ambient.
void stTreeInstanceData::SetMaterialConstants(plTree* tree, const pl3DMaterial& material)
{
    if (pl3DDevice* device = Device())
        device->SetMaterial(&material);
    if (!HasVertexPrograms())
        return;
    const float adjust[4] = {tree->GetLeafLightingAdjustment(), 0, 0, 0};
    SetVSConstant(70, adjust, 1);
    const float colours[8] = {material.diffuse.r, material.diffuse.g, material.diffuse.b, material.diffuse.a,
                              material.ambient.r, material.ambient.g, material.ambient.b, material.ambient.a};
    SetVSConstant(74, colours, 2);
}

// Binds what all instances of this base tree have in common, so one call can serve many
// DrawBranches calls as long as nothing else is bound in between.
void stTreeInstanceData::BeginBranches(plTree* tree)
{
    pl3DDevice* device = Device();
    if (!device)
        return;
    // Stage 0 is cleared when there is no bark texture, or the one of the tree drawn before would
    // remain.
    if (m_branchTexture)
        m_branchTexture->SetTexture(0);
    else
        device->SetTexture(0, nullptr);
    if (m_branchIndices)
        m_branchIndices->SetIndices();
    if (m_branchVertices)
    {
        m_branchVertices->SetStreamSource(0);
        device->SetVertexDeclaration(m_branchVertices->GetD3DDeclaration());
    }
    SetMaterialConstants(tree, m_branchMaterial);
}

void stTreeInstanceData::DrawBranches(plTree* tree, float lodShift)
{
    const int32_t count = int32_t(m_branchStripLengths.size());
    // The level comes from the instance's own runtime tree, while the strips are shared.
    const int32_t level = ShiftLevel(tree->GetDiscreteBranchLodLevel(tree->GetLodLevel()), count, lodShift);
    if (level < 0 || level >= count || m_branchVertexCount == 0 || !m_branchIndices)
        return;
    const uint32_t length = m_branchStripLengths[size_t(level)];
    if (length < 3)
        return;
    // A strip of n indices makes n - 2 triangles, which is why lengths below 3 were turned away.
    m_branchIndices->DrawIndexedPrimitive(0, 0, m_branchVertexCount, 0, length - 2, pl3DPT_TRIANGLESTRIP);
}

// Sets neither texture nor material, so the caller has to have the right ones in place.
void stTreeInstanceData::BeginFronds(plTree*)
{
    pl3DDevice* device = Device();
    if (!device || m_frondStripLengths.empty() || !m_frondVertices)
        return;
    m_frondVertices->SetStreamSource(0);
    device->SetVertexDeclaration(m_frondVertices->GetD3DDeclaration());
    if (m_frondIndices)
        m_frondIndices->SetIndices();
}

void stTreeInstanceData::DrawFronds(plTree* tree, float lodShift, float alphaAdd)
{
    const int32_t count = int32_t(m_frondStripLengths.size());
    if (count == 0 || tree->GetDiscreteFrondLodLevel() == -1 || !m_frondIndices)
        return;
    // Refreshes the scratch record for this instance, since the alpha test value and the level
    // below depend on its level of detail.
    tree->GetGeometry(*m_geometry, plTree::kFronds);
    // The reference is capped at 255: a test value of 84 with 100 added gives 184, with 200 added
    // it gives 255.
    SetRenderState(pl3DRS_ALPHAREF, uint32_t(std::min(255.0f, alphaAdd + m_geometry->fronds.alphaTest)));
    const int32_t level = ShiftLevel(m_geometry->fronds.discreteLevel, count, lodShift);
    if (level < 0 || level >= count)
        return;
    const uint32_t length = m_frondStripLengths[size_t(level)];
    if (length < 3)
        return;
    m_frondIndices->DrawIndexedPrimitive(0, 0, m_frondVertexCount, 0, length - 2, pl3DPT_TRIANGLESTRIP);
}

void stTreeInstanceData::BeginLeaves(plTree* tree)
{
    pl3DDevice* device = Device();
    if (!device || m_leafCounts.empty())
        return;
    if (pl3DVertexDeclaration* declaration = m_leafDeclaration.GetD3DDeclaration(device))
        device->SetVertexDeclaration(declaration);
    SetMaterialConstants(tree, m_leafMaterial);
    tree->GetGeometry(*m_geometry, plTree::kLeaves, -1, -1, 0);
    if (HasVertexPrograms())
    {
        uint32_t count = 0;
        const float* table = tree->GetLeafBillboardTable(count);
        // The count is in floats, four to a register, and the cap allows four registers, one per
        // corner, for each cluster.
        const uint32_t registers = std::min<uint32_t>(count / 4, uint32_t(plTree::kMaxLeafClusters) * 4);
        // A leaf vertex addresses c[(cluster + 1) x 4 + corner]: cluster 0, corner 0 is c4.
        if (registers > 0)
            SetVSConstant(4, table, registers);
    }
}

// Each active record is drawn with its own level and alpha reference, so more than one level can
// show for the same tree.
void stTreeInstanceData::DrawLeaves(plTree* tree, float alphaAdd)
{
    tree->GetGeometry(*m_geometry, plTree::kLeaves);
    for (const plTreeGeometry::Leaves& record : m_geometry->leaves)
    {
        if (!record.active || record.discreteLevel < 0 || record.discreteLevel >= int32_t(m_leafVertices.size()))
            continue;
        const std::shared_ptr<mgVBDx>& vb = m_leafVertices[size_t(record.discreteLevel)];
        // The smaller of the two counts keeps both the corner update and the draw inside the
        // buffer built for that level.
        const int32_t count = std::min(record.leafCount, int32_t(m_leafCounts[size_t(record.discreteLevel)]));
        if (!vb || count <= 0)
            continue;
        // The buffer is shared between instances, so the corners of this tree have to be written
        // before each draw. Locking with discard lets the device finish earlier draws from the old
        // contents.
        if (!HasVertexPrograms())
        {
            if (auto* vertices = static_cast<stTreeVertex*>(vb->Lock(0, 0, pl3DLOCK_DISCARD)))
            {
                UpdateLeafCorners(vertices, record, count);
                vb->Unlock();
            }
        }
        const float alpha = std::min(255.0f, alphaAdd + record.alphaTest);
        // Leaves this far faded or burnt are not drawn at all: a test value of 84 with 200 added
        // is capped at 255 and skipped.
        if (alpha >= 254.0f)
            continue;
        vb->SetStreamSource(0);
        SetRenderState(pl3DRS_ALPHAREF, uint32_t(alpha));
        vb->DrawPrimitive(0, uint32_t(count) * 2);
    }
}

// Asks the runtime tree afresh, as the scratch record may still hold the billboards of another
// instance.
bool stTreeInstanceData::HasBillboards(plTree* tree)
{
    tree->GetGeometry(*m_geometry, plTree::kBillboards);
    return m_geometry->billboards[0].active || m_geometry->billboards[1].active;
}

void stTreeInstanceData::DrawBillboards(plTree* tree)
{
    pl3DDevice* device = Device();
    if (!device)
        return;
    tree->GetGeometry(*m_geometry, plTree::kBillboards);
    // The vertex format is set once, and only if a billboard is active. It replaces the vertex
    // declaration on the device, so a Begin method must run again before buffered parts are drawn.
    bool formatSet = false;
    for (const plTreeGeometry::Billboard& b : m_geometry->billboards)
    {
        if (!b.active)
            continue;
        if (!formatSet)
        {
            device->SetFVF(pl3DFVF_XYZ | pl3DFVF_TEX(1));
            formatSet = true;
        }
        // Four corners of three position and two texture floats, giving the stride of 20 bytes
        // passed to the draw.
        float vertices[4][5];
        for (int k = 0; k < 4; ++k)
        {
            std::memcpy(vertices[k], b.coords + k * 3, sizeof(float) * 3);
            std::memcpy(vertices[k] + 3, b.texCoords + k * 2, sizeof(float) * 2);
        }
        SetRenderState(pl3DRS_ALPHAREF, uint32_t(std::clamp(b.alphaTest, 0.0f, 255.0f)));
        // The four corners form a fan of two triangles, read straight from this array, so no
        // buffer has to outlive the call.
        device->DrawPrimitiveUP(pl3DPT_TRIANGLEFAN, 2, vertices, sizeof(vertices[0]));
        // This draw goes directly to the device, so its triangles are added to the engine's count
        // by hand.
        if (mgEngineDx* engine = Engine())
            engine->AddPrimitives(2);
    }
}
