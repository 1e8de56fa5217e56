#pragma once
// What every instance of one base tree shares: the geometry taken once from the tree runtime and put
// into vertex and index buffers (branches, fronds, one leaf buffer per leaf level), the per-level
// strip lengths, the materials, the bark texture, the shadow texture and the bounds. The draw
// operations below are called by the tree controller's render loop on the first tree of a slot list
// (Begin*) and for every tree (Draw*).
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmAABB.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "PLATFORM/Tree/plTree.h"

#include <cstdint>
#include <memory>
#include <vector>

class mgVBDx;
class mgIBDx;
class mgTextureDx;
class stCtrl;

// The 48-byte vertex of branches, fronds and leaves (stream 0).
struct stTreeVertex
{
    float position[3]; // leaves: the leaf centre (the vertex program adds the corner)
    float normal[3];
    float texCoord[2];
    float wind[2];     // wind matrix index x 4, wind weight
    float extra[2];    // branches and fronds: self-shadow coordinates; leaves: (cluster + 1) x 4 + corner, size
};
static_assert(sizeof(stTreeVertex) == 48);

class stTreeInstanceData
{
public:
    explicit stTreeInstanceData(int32_t treeIndex);
    virtual ~stTreeInstanceData(); // the buffers go back to the vertex-buffer manager

    stTreeInstanceData(const stTreeInstanceData&) = delete;
    stTreeInstanceData& operator=(const stTreeInstanceData&) = delete;

    // Takes the geometry of a computed runtime tree and builds the buffers; the bark texture below
    // the tree's folder; the shadow texture when its file exists (shadow size in texels).
    void Init(plTree* tree, stCtrl* controller, const kxString& folder, const kxString& shadowName,
              const int32_t shadowSize[2]);
    void BuildBranches(plTree* tree);
    void BuildFronds(plTree* tree);
    void BuildLeaves(plTree* tree);
    // Fixed-function leaves (no vertex program places the corners): six vertices a leaf at the
    // corners the runtime gives for the current camera.
    static void UpdateLeafCorners(stTreeVertex* vertices, const plTreeGeometry::Leaves& leaves, int32_t count);

    void BeginBranches(plTree* tree);
    void DrawBranches(plTree* tree, float lodShift);
    void BeginFronds(plTree* tree);
    void DrawFronds(plTree* tree, float lodShift, float alphaAdd);
    void BeginLeaves(plTree* tree);
    void DrawLeaves(plTree* tree, float alphaAdd);
    bool HasBillboards(plTree* tree);
    void DrawBillboards(plTree* tree);

    int32_t GetTreeIndex() const { return m_treeIndex; }
    const float* GetBoundingBox() const { return m_boundingBox; }
    const mmAABB& GetCrownBox() const { return m_crownBox; }
    const std::shared_ptr<mgTextureDx>& GetShadowTexture() const { return m_shadowTexture; }
    const std::shared_ptr<mgTextureDx>& GetBranchTexture() const { return m_branchTexture; }
    void SetShadowTexture(const std::shared_ptr<mgTextureDx>& texture) { m_shadowTexture = texture; }
    stCtrl* GetController() const { return m_controller; }
    bool HasBranches() const { return m_hasBranches != 0; }
    bool HasFronds() const { return m_hasFronds != 0; }
    bool HasLeaves() const { return m_hasLeaves != 0; }
    const std::shared_ptr<mgVBDx>& GetBranchVertices() const { return m_branchVertices; }
    const std::shared_ptr<mgIBDx>& GetBranchIndices() const { return m_branchIndices; }
    uint32_t GetBranchVertexCount() const { return m_branchVertexCount; }
    const std::vector<uint32_t>& GetBranchStripLengths() const { return m_branchStripLengths; }
    const std::vector<uint32_t>& GetFrondStripLengths() const { return m_frondStripLengths; }
    const std::vector<uint32_t>& GetLeafCounts() const { return m_leafCounts; }
    const std::vector<std::shared_ptr<mgVBDx>>& GetLeafVertices() const { return m_leafVertices; }
    const pl3DMaterial& GetBranchMaterial() const { return m_branchMaterial; }
    const pl3DMaterial& GetLeafMaterial() const { return m_leafMaterial; }

    // The level actually drawn for a discrete level of a kind with `count` levels, shifted by burning.
    static int32_t ShiftLevel(int32_t level, int32_t count, float lodShift);

private:
    void BuildStrips(plTree* tree, bool fronds);
    void GrowCrown(const float* p);
    void SetMaterialConstants(plTree* tree, const pl3DMaterial& material);

    int32_t m_treeIndex;
    plTreeTextures m_textures;
    std::unique_ptr<plTreeGeometry> m_geometry; // scratch: every GetGeometry of the family refills it
    float m_boundingBox[6] = {};
    uint8_t m_hasBranches = 0, m_hasFronds = 0, m_hasLeaves = 0;
    mmAABB m_crownBox;
    std::shared_ptr<mgVBDx> m_branchVertices;
    std::shared_ptr<mgIBDx> m_branchIndices;
    uint32_t m_branchVertexCount = 0;
    std::vector<uint32_t> m_branchStripLengths;
    mgVBDeclaration m_vertexDeclaration;
    std::shared_ptr<mgVBDx> m_frondVertices;
    std::shared_ptr<mgIBDx> m_frondIndices;
    uint32_t m_frondVertexCount = 0;
    std::vector<uint32_t> m_frondStripLengths;
    std::vector<uint32_t> m_leafCounts;
    std::vector<std::shared_ptr<mgVBDx>> m_leafVertices;
    mgVBDeclaration m_leafDeclaration;
    std::shared_ptr<mgTextureDx> m_branchTexture;
    std::shared_ptr<mgTextureDx> m_shadowTexture;
    pl3DMaterial m_branchMaterial, m_leafMaterial, m_frondMaterial;
    stCtrl* m_controller = nullptr;
};
