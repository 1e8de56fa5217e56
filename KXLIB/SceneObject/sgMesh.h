#pragma once
// The scene node that draws a mesh (class id 5): owns one mesh instance loaded from a ".mesh" file,
// the light set of the lights that reach it, and for a skinned mesh the scene nodes that act as its
// bones (one per bone of the skin, in bone order; not owned) with their world matrices, which the
// skin reads. The standard actions cull it, light it, pick its triangles and draw it in every pass.
//
// A node without a mesh (never loaded) draws, skins and picks nothing and answers no bones and no
// morph targets; its display state is a process-wide default record.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLightSet.h"
#include "KXLIB/math/mmIntersect.h"

#include <memory>

struct mmFrustum;

// An exact hit of a mesh's triangles, in the mesh's own space.
struct sgMeshHit
{
    bool found = false;
    mmPnt3<float> point;
    mmPnt3<float> normal; // of the hit triangle, not normalised
};

class sgMesh : public sgGraphic
{
public:
    static constexpr uint32_t PICK_HIT = 2; // bit of the picking result word set by a hit

    sgMesh(); // no mesh, an empty light set, no bones
    ~sgMesh() override;

    int32_t GetClassId() const override { return sgCLASS_MESH; }
    const char* GetClassName() const override { return "sgMesh"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_MESH || classId == sgCLASS_GRAPHIC || sgNode::IsKindOf(classId);
    }
    bool IsRenderable() const override { return true; }

    // The graphic's handling first, then the mesh's (morph weights, texture animation).
    void SetController(const std::shared_ptr<motController>& controller) override;
    void EvalController() override;
    void ClearController() override;
    void SetShaderParameter(const shdModifyPlugin& parameter) override;
    void PreRender() override; // every modifier of the mesh becomes dirty
    // In view only: the mesh's modifiers get the world matrix, and the bones that have a node take
    // its world matrix; the skin then reads the bone matrices.
    void UpdateSkin() override;
    // The graphic's step, then in view: the strongest lights to the device, the skin refreshed in the
    // opaque pass (and the shadow pass of a mesh without fixed-function shaders), the mesh drawn.
    void Draw(dispPluginList& context) override;
    // The graphic's debug drawing, then, in view and with a render context, the device gets the
    // lights of the set as a draw of the mesh would give it.
    void DebugDraw(sgDebugDrawParams& params) override;

    // The node takes the path as its name and the mesh's bounds as its local sphere and box. Without
    // parameters every field cleared. A file that fails to load gives an empty mesh (reported by the
    // mesh reader). The shaders come from the engine's shader bank (none without an engine).
    void Load(const kxString& path, mshLoadParams& params);
    void Load(const kxString& path);
    const std::shared_ptr<mshMesh>& GetMesh() const { return m_mesh; }

    // Skin binding (by the actor, after loading).
    bool HasSkin() const { return m_mesh && m_mesh->HasSkin(); }
    uint32_t GetBoneCount() const { return HasSkin() ? m_mesh->GetBoneCount() : 0; }
    const kxString& GetBoneName(uint32_t i) const; // empty beyond the bones
    // The first call sizes the lists to the skin's bones (no nodes, identity matrices). An index
    // beyond the bones is reported and ignored.
    void SetBoneNode(uint32_t i, sgINode* node);
    const kxVector<sgINode*>& GetBoneNodes() const { return m_boneNodes; }
    const kxVector<mmMatrix44>& GetBoneMatrices() const { return m_boneMatrices; }

    bool HasMorph() const { return GetMorphTargetCount() != 0; }
    uint32_t GetMorphTargetCount() const;
    const kxString& GetMorphTargetName(uint32_t i) const; // empty beyond the targets
    uint32_t GetMaterialCount() const { return m_mesh ? m_mesh->GetTriMesh()->GetMaterialCount() : 0; }
    // Where the game writes the highlight and selection colour of this mesh.
    mshDisplayRecord* GetDisplayState();
    sgLightSet& GetLightSet() { return *m_lightSet; }

    // Culling: in view is cleared; a hidden node answers false (its subtree is not culled); else in
    // view = the frustum holds the world sphere and the world box, and the answer is true.
    bool Cull(const mmFrustum& frustum);
    // Light sets: the set is emptied, then filled from the lights (null: none) by the world sphere.
    bool UpdateLightSet(const kxVector<sgINode*>* lights);
    bool ResetLightSet();

    // Picking with a world ray (origin, direction). A hidden node clears the result word and answers
    // false; any other is tested as below.
    static bool ActionPicking(sgINode& node, const mmLine& ray, uint32_t& result, sgMeshHit& hit);
    // The ray against the mesh's triangles (nearest hit) when its line passes through the world
    // sphere: a hit sets PICK_HIT in the result word and fills `hit`; a miss changes nothing. True.
    static bool ActionPickingWithoutCullingCheck(sgINode& node, const mmLine& ray, uint32_t& result, sgMeshHit& hit);

    // The triangles of a mesh node (positions in mesh space as the mesh currently has them, 16-bit
    // index triples), which particle nodes cast their rays at to find collision planes. False for a
    // node that is not a mesh node or has no mesh or no positions.
    static bool GetTriangles(sgINode& node, const mmPnt3<float>*& positions, uint32_t& positionCount,
                             const uint16_t*& indices, uint32_t& indexCount);

    // What the statistics show of the mesh: its faces and vertices, and one dump per shader.
    void GetStats(kxString& vertexText, kxVector<kxString>& shaderDumps) const;

private:
    void ReleaseSkeleton(); // the skin forgets this node's bone matrices

    std::shared_ptr<mshMesh> m_mesh;
    kxVector<sgINode*> m_boneNodes;      // not owned; null: a bone without a node
    kxVector<mmMatrix44> m_boneMatrices; // the skin's skeleton
    std::shared_ptr<sgLightSet> m_lightSet;
};
