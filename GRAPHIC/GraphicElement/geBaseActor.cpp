/*
 * Lets actors and units be picked by a box instead of their triangles, and stores the actor's box
 * settings in a stream. The ray is tested through the node's current world matrix, and the impact
 * is added to the picking action in the node's own space. A unit is also culled as one piece: its
 * sphere decides for the unit, and its meshes are put in view once, when it is built from a scene.
 */
#include "GRAPHIC/GraphicElement/geBaseActor.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneGraph/sgActionCulling.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgActionPicking.h"
#include "WORLD/WorldBase/wbTag.h"

namespace
{
// Every mesh of the subtree below node (node excluded) is put in view.
void PutMeshesInView(sgINode& node)
{
    // Needed because the unit's culling does not visit its children, so nothing there would set
    // the flag of a mesh below it. Meshes attached after construction are not covered.
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
        if (sgINode* child = node.GetChild(i))
        {
            if (child->GetClassId() == sgCLASS_MESH)
                static_cast<sgGraphic*>(child)->SetInView(true);
            PutMeshesInView(*child);
        }
}
} // namespace

geBaseActor::geBaseActor()
{
    SetInView(true);
}

geBaseActor::geBaseActor(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent,
                         const sgBuildParams* params)
    : sgActor(sceneName, engine, parent, params)
{
    SetInView(true);
}

bool geBaseActor::ActionPicking(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    auto& actor = static_cast<geBaseActor&>(node);
    picking.GetResultWord() = 0;
    // Without a picking box the ray goes to the plain actor's picking.
    if (!actor.m_usePickingBox)
        return sgActor::ActionPicking(node, picking.GetRayOrigin(), picking.GetRayDirection());
    mmPnt3<float> local;
    if (!geRayBoxHit(local, geRay{picking.GetRayOrigin(), picking.GetRayDirection()}, actor.GetWorldMatrix(),
                     actor.m_pickingBox))
        return false;
    // The normal is a fixed upward one, whichever face of the box was struck.
    picking.AddHitPoint(local, mmPnt3<float>(0.0f, 0.0f, 1.0f));
    picking.GetResultWord() = sgActionPicking::HIT;
    // The box answers for the whole actor, so the children are not searched even after a hit.
    return false;
}

bool geBaseActor::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    // The order is the stream's layout, and the first step that fails ends the chain and returns
    // false.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           stream.MoveBool(m_usePickingBox) && m_pickingBox.Serialize(stream) && wbSerializeTag(stream, wbTAG_END);
}

bool geItem::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    // The base's block lies inside the item's: begin, item version, begin, base version, flag,
    // box, end, end.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           geBaseActor::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

geFireman::geFireman()
{
    Init();
}

geFireman::geFireman(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent, const sgBuildParams* params)
    : sgActor(sceneName, engine, parent, params)
{
    Init();
    PutMeshesInView(*this);
}

void geFireman::Init()
{
    m_pickingBox = mmAABB();
    for (mmPnt3<float>& corner : m_corners)
        corner = mmPnt3<float>(0.0f, 0.0f, 0.0f);
    // A sphere of radius 0 at the origin stands until a real one is set.
    SetBoundingSphere(mmSphere(mmPnt3<float>(0.0f, 0.0f, 0.0f), 0.0f));
}

void geFireman::SetPickingBox(const mmAABB& box)
{
    m_pickingBox = box;
    // The corners are fixed with the matrix of this moment and do not follow a unit that moves
    // later, whereas picking uses the local box with the current matrix. Call this again after a
    // move if the corners matter.
    const mmMatrix44& world = GetWorldMatrix();
    mmPnt3<float> local[8];
    box.GetCorners(local);
    for (int32_t i = 0; i < 8; ++i)
        mmTransformPoint(m_corners[i], world, local[i]);
}

bool geFireman::ActionCulling(sgINode& node, sgIActionDepthFirst& action)
{
    auto& unit = static_cast<geFireman&>(node);
    // Set to false first, so a hidden unit ends out of view without a frustum test.
    unit.SetInView(false);
    if (!unit.IsHidden())
    {
        const mmSphere& sphere = unit.GetWorldBoundingSphere();
        unit.SetInView(static_cast<sgActionCulling&>(action).GetFrustum().TestSphere(sphere.centre, sphere.radius));
    }
    return false;
}

bool geFireman::ActionPicking(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    auto& unit = static_cast<geFireman&>(node);
    picking.GetResultWord() = 0;
    mmPnt3<float> local;
    if (geRayBoxHit(local, geRay{picking.GetRayOrigin(), picking.GetRayDirection()}, unit.GetWorldMatrix(),
                    unit.m_pickingBox))
    {
        // The normal is the ray turned round, so a ray straight down, (0, 0, -1), reports (0, 0,
        // 1).
        const mmPnt3<float>& d = picking.GetRayDirection();
        picking.AddHitPoint(local, mmPnt3<float>(-d.x, -d.y, -d.z));
        picking.SetHit();
    }
    return false;
}
