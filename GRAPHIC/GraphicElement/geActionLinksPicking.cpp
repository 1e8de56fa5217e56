/*
 * Casts the action's ray at one mesh without asking for its hidden flag, and adds the impact to
 * the action's hit points.
 */
#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"

#include "KXLIB/SceneObject/sgMesh.h"

geActionLinksPicking* geActionLinksPicking::s_instance = nullptr;

geActionLinksPicking::geActionLinksPicking() : sgActionPicking(MAX_CLASS_ID)
{
}

bool geActionLinksPicking::MeshPicking(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    sgMeshHit hit;
    // Whether the children are searched is the mesh test's answer, independent of hit.found.
    const bool descend = sgMesh::ActionPickingWithoutCullingCheck(
        node, mmLine{picking.GetRayOrigin(), picking.GetRayDirection()}, picking.GetResultWord(), hit);
    if (hit.found)
        picking.AddHitPoint(hit.point, hit.normal);
    return descend;
}
