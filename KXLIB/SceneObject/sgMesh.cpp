/*
 * Ties a mesh to a scene node: loads it, culls it, feeds it lights and bone matrices, draws it and
 * tests rays against it. Cull sets the in-view flag that UpdateSkin and Draw obey, UpdateLightSet
 * fills the light set that Draw sends to the device, and SetBoneNode binds the nodes whose world
 * matrices UpdateSkin copies. The skin is given the address of this node's matrix array, so that
 * link has to be cut before the array or the mesh goes.
 */
#include "KXLIB/SceneObject/sgMesh.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/math/mmFrustum.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

namespace
{
const kxString& EmptyName()
{
    static const kxString empty;
    return empty;
}

mmMatrix44 Identity()
{
    mmMatrix44 m;
    m.SetIdentity();
    return m;
}
} // namespace

sgMesh::sgMesh() : m_lightSet(kxMakeHeapShared<sgLightSet>(mgHEAP_GRAPH))
{
}

sgMesh::~sgMesh()
{
    // Must come first: it needs both the mesh and the matrix array to recognise and cut the link.
    ReleaseSkeleton();
    m_lightSet.reset();
    m_boneMatrices.clear();
    m_boneNodes.clear();
    m_mesh.reset();
}

void sgMesh::SetController(const std::shared_ptr<motController>& controller)
{
    sgGraphic::SetController(controller);
    // Only the mesh held now gets the controller. Load does not pass earlier ones on to a new
    // mesh, so controllers meant for it are set after loading.
    if (m_mesh)
        m_mesh->SetController(controller);
}

void sgMesh::EvalController()
{
    sgGraphic::EvalController();
    if (m_mesh)
        m_mesh->EvalController();
}

void sgMesh::ClearController()
{
    sgGraphic::ClearController();
    if (m_mesh)
        m_mesh->ClearController();
}

void sgMesh::SetShaderParameter(const shdModifyPlugin& parameter)
{
    if (m_mesh)
        m_mesh->SetShaderParameter(parameter);
}

void sgMesh::PreRender()
{
    if (m_mesh)
        m_mesh->PreRender();
}

void sgMesh::UpdateSkin()
{
    if (!m_mesh || !IsInView())
        return;
    // Modifiers get the world matrix even when the mesh has no skin, hence the test ahead of the
    // skin check.
    if (m_mesh->HasModifiers())
        m_mesh->SetWorldMatrix(GetWorldMatrix());
    if (!m_mesh->HasSkin() || m_boneNodes.empty())
        return; // no bones bound: the skin keeps its identity palettes
    // An unbound bone keeps the matrix it has, the identity from SetBoneNode.
    for (size_t i = 0; i < m_boneNodes.size(); ++i)
        if (m_boneNodes[i])
            m_boneMatrices[i] = m_boneNodes[i]->GetWorldMatrix();
    m_mesh->SetSkeleton(&m_boneMatrices);
}

void sgMesh::DebugDraw(sgDebugDrawParams& params)
{
    sgGraphic::DebugDraw(params);
    if (m_mesh && IsInView() && params.context)
        m_lightSet->UpdateRenderDevice(*params.context, m_mesh->NeedsFixedFunction() ? 1 : 0);
}

void sgMesh::Draw(dispPluginList& context)
{
    proScope draw("sgMesh::Draw");
    sgGraphic::Draw(context);
    if (!m_mesh || !IsInView())
        return;
    proScope internal("sgMesh:DrawInternal");
    m_lightSet->UpdateRenderDevice(context, m_mesh->NeedsFixedFunction() ? 1 : 0);
    // The other passes draw with the bone matrices gathered by an earlier call.
    if (context.m_passId == 1 || (context.m_passId == 8 && !m_mesh->NeedsFixedFunction()))
        UpdateSkin();
    const mmMatrix44& world = GetWorldMatrix();
    // Set again for each draw, because another node of the same file may have pointed the shared
    // skin at its own matrices since.
    if (!m_boneMatrices.empty())
    {
        proScope skin("sgMesh::SkinSetup");
        m_mesh->SetWorldMatrix(world);
        m_mesh->SetSkeleton(&m_boneMatrices);
    }
    proScope mesh("mshMesh::Draw");
    m_mesh->Draw(context, world);
}

void sgMesh::Load(const kxString& path, mshLoadParams& params)
{
    proScope load("sgMesh::Load");
    SetName(path);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgEngineBank* banks = engine ? engine->GetEngineBank() : nullptr;
    // The old mesh must let go of the matrices before they are cleared and the mesh is replaced.
    // Bone bindings do not survive a load: SetBoneNode has to be called again for the new mesh.
    ReleaseSkeleton();
    m_boneNodes.clear();
    m_boneMatrices.clear();
    m_mesh = kxMakeHeapShared<mshMesh>(mgHEAP_GRAPH_MESHES, path, banks ? &banks->GetShaderBank() : nullptr, &mshBank::s_GetEngine(), params);
    const mmSphere* sphere = m_mesh->GetBoundingSphere();
    SetBoundingSphere(mmSphere(sphere->centre, sphere->radius));
    SetBoundingBox(*m_mesh->GetBoundingBox());
}

void sgMesh::Load(const kxString& path)
{
    mshLoadParams params; // every field cleared
    Load(path, params);
}

void sgMesh::ReleaseSkeleton()
{
    // The skin is shared by every node of the same file: it must not keep reading this node's
    // matrices once they are gone.
    if (m_mesh && m_mesh->HasSkin() && m_mesh->GetTriMesh()->GetSkin()->GetSkeleton() == &m_boneMatrices)
        m_mesh->SetSkeleton(nullptr);
}

const kxString& sgMesh::GetBoneName(uint32_t i) const
{
    return i < GetBoneCount() ? m_mesh->GetBone(i).name : EmptyName();
}

void sgMesh::SetBoneNode(uint32_t i, sgINode* node)
{
    const uint32_t count = GetBoneCount();
    if (i >= count)
    {
        kxERROR(kxERR_WARNING, "sgMesh::SetBoneNode: mesh <%s> has %u bones, bone %u ignored", GetName().GetText(),
                count, i);
        return;
    }
    // Both arrays are sized together on the first binding, because UpdateSkin uses one index for
    // the two. The identity stands in until a bone's node is read.
    if (m_boneNodes.empty())
    {
        m_boneNodes.assign(count, nullptr);
        m_boneMatrices.assign(count, Identity());
    }
    m_boneNodes[i] = node;
}

uint32_t sgMesh::GetMorphTargetCount() const
{
    return m_mesh ? m_mesh->GetTriMesh()->GetMorphTargetCount() : 0;
}

const kxString& sgMesh::GetMorphTargetName(uint32_t i) const
{
    // The count is 0 without a mesh, so this one test also keeps the null mesh from being used.
    return i < GetMorphTargetCount() ? m_mesh->GetMorphTargetName(i) : EmptyName();
}

mshDisplayRecord* sgMesh::GetDisplayState()
{
    // One record serves all nodes without a mesh, so a value written through the pointer is seen
    // by the others too.
    static mshDisplayRecord s_default;
    return m_mesh ? &m_mesh->GetDisplayRecord() : &s_default;
}

// The result says whether the node is shown at all, not whether it is in view: false only for a
// hidden node. Visibility goes into the in-view flag, cleared first so that each early return
// leaves the node out of view.
bool sgMesh::Cull(const mmFrustum& frustum)
{
    SetInView(false);
    if (IsHidden())
        return false;
    const mmSphere& sphere = GetWorldBoundingSphere();
    if (!frustum.TestSphere(sphere.centre, sphere.radius))
        return true;
    // The sphere test is the cheap rejection; the world box is worked out only for nodes that pass
    // it.
    mmAABB box;
    GetWorldBoxMinMax(box.min, box.max);
    if (frustum.IsBoxVisible(box))
        SetInView(true);
    return true;
}

bool sgMesh::UpdateLightSet(const kxVector<sgINode*>* lights)
{
    // Update only appends, so without the reset the lights of the last call would pile up. A null
    // list leaves the set empty.
    m_lightSet->Reset();
    if (lights)
        m_lightSet->Update(*lights, GetWorldBoundingSphere());
    return true;
}

bool sgMesh::ResetLightSet()
{
    m_lightSet->Reset();
    return true;
}

bool sgMesh::ActionPicking(sgINode& node, const mmLine& ray, uint32_t& result, sgMeshHit& hit)
{
    proScope scope("sgMesh::ActionPicking");
    if (static_cast<sgMesh&>(node).IsHidden())
    {
        result = 0;
        return false;
    }
    return ActionPickingWithoutCullingCheck(node, ray, result, hit);
}

// Returns true whether or not the ray hits; a hit shows in the PICK_HIT bit, which is or-ed into
// the result, and in the hit record, both untouched on a miss.
bool sgMesh::ActionPickingWithoutCullingCheck(sgINode& node, const mmLine& ray, uint32_t& result, sgMeshHit& hit)
{
    proScope scope("sgMesh::ActionPickingWithoutCullingCheck");
    auto& mesh = static_cast<sgMesh&>(node);
    if (!mesh.m_mesh)
        return true;
    // Nearest point of the ray's line to the sphere's centre: outside the sphere, no triangle test.
    const mmSphere& sphere = mesh.GetWorldBoundingSphere();
    // A ray without direction would make the division below fail.
    const float dd = mmPnt3<float>::Dot(ray.direction, ray.direction);
    if (dd <= 0.0f)
        return true;
    // Dividing by dd allows a direction of any length: origin (0, 0, 0), direction (0, 0, 2) and
    // centre (1, 0, 6) give t = 12 / 4 = 3, nearest point (0, 0, 6) and distance 1. A negative t
    // is let through, as the whole line is tested.
    const float t = mmPnt3<float>::Dot(sphere.centre - ray.origin, ray.direction) / dd;
    const mmPnt3<float> nearest = ray.origin + ray.direction * t;
    if ((sphere.centre - nearest).Length() >= sphere.radius)
        return true;

    proScope test("TestTriMesh");
    mmMatrix44 inverse;
    if (!inverse.SetInverse(mesh.GetWorldMatrix()))
        return true; // a flattened node has no local space to test in
    mmLine local;
    mmTransformPoint(local.origin, inverse, ray.origin);
    const mmPnt3<float>& d = ray.direction;
    // A direction takes no translation, and is normalised again because the inverse may carry
    // scale.
    local.direction = mmNormalize(mmPnt3<float>(d.x * inverse.m[0][0] + d.y * inverse.m[1][0] + d.z * inverse.m[2][0],
                                                d.x * inverse.m[0][1] + d.y * inverse.m[1][1] + d.z * inverse.m[2][1],
                                                d.x * inverse.m[0][2] + d.y * inverse.m[1][2] + d.z * inverse.m[2][2]));
    mmPnt3<float> point, normal;
    if (mesh.m_mesh->GetTriMesh()->TestRay(point, local, true, &normal))
    {
        // The point and normal are in the node's local space, like the ray they were found with.
        hit.found = true;
        hit.point = point;
        hit.normal = normal;
        result |= PICK_HIT;
    }
    return true;
}

bool sgMesh::GetTriangles(sgINode& node, const mmPnt3<float>*& positions, uint32_t& positionCount,
                          const uint16_t*& indices, uint32_t& indexCount)
{
    auto* mesh = dynamic_cast<sgMesh*>(&node);
    if (!mesh || !mesh->m_mesh || !mesh->m_mesh->GetTriMesh())
        return false;
    const mshTriMesh& triMesh = *mesh->m_mesh->GetTriMesh();
    // The current vertex data is preferred, with the mesh's base data used when there is none.
    const mgTriMeshdata* data = triMesh.GetCurrentMeshData();
    if (!data)
        data = triMesh.GetMeshData().get();
    if (!data || data->positions.empty() || triMesh.GetIndices().size() < 3)
        return false;
    // The caller gets pointers into the mesh's own arrays, not copies, so they hold only as long
    // as those arrays stay unchanged. On a false return the outputs are not written.
    positions = data->positions.data();
    positionCount = uint32_t(data->positions.size());
    indices = triMesh.GetIndices().data();
    indexCount = uint32_t(triMesh.GetIndices().size());
    return true;
}

void sgMesh::GetStats(kxString& vertexText, kxVector<kxString>& shaderDumps) const
{
    if (!m_mesh)
        return;
    m_mesh->GetStats(vertexText);
    m_mesh->GetShaderDumps(shaderDumps);
}
