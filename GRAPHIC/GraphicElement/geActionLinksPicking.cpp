#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"

#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/SceneObject/sgGraphic.h"

#include <cfloat>
#include <cmath>

namespace
{
// The graphic classes that take the graphic test: meshes, actors, particles, trees and the game's
// graphic elements other than the quadtree cell.
constexpr int32_t kGraphicKinds[] = {5, 9, 11, 12, 13, 22, 23, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};
} // namespace

geActionLinksPicking::geActionLinksPicking() : sgActionPicking(MAX_CLASS_ID)
{
    SetCallback(sgCLASS_GRAPHIC, &PickGraphic);
    SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionVerticalPicking);
    for (int32_t id : kGraphicKinds)
        InheritCallback(id, sgCLASS_GRAPHIC);
}

geActionLinksPicking& geActionLinksPicking::s_GetInstance()
{
    static geActionLinksPicking instance;
    return instance;
}

bool geActionLinksPicking::IntersectLocalBox(sgGraphic& node, const mmPnt3<float>& origin,
                                             const mmPnt3<float>& direction, mmPnt3<float>& point,
                                             mmPnt3<float>& normal)
{
    const mmAABB& box = node.GetBoundingBox();
    if (box.min.x == 0 && box.min.y == 0 && box.min.z == 0 && box.max.x == 0 && box.max.y == 0 && box.max.z == 0)
        return false;
    mmMatrix44 inverse;
    if (!inverse.SetInverse(node.GetWorldMatrix()))
        return false;
    mmPnt3<float> o, end;
    mmTransformPoint(o, inverse, origin);
    mmTransformPoint(end, inverse, origin + direction);
    const mmPnt3<float> d = end - o;

    const float orig[3] = {o.x, o.y, o.z};
    const float dir[3] = {d.x, d.y, d.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    float tNear = -FLT_MAX, tFar = FLT_MAX;
    int32_t axis = -1;
    for (int32_t i = 0; i < 3; ++i)
    {
        if (std::fabs(dir[i]) < 1e-12f)
        {
            if (orig[i] < lo[i] || orig[i] > hi[i])
                return false;
            continue;
        }
        float t1 = (lo[i] - orig[i]) / dir[i];
        float t2 = (hi[i] - orig[i]) / dir[i];
        if (t1 > t2)
            std::swap(t1, t2);
        if (t1 > tNear)
        {
            tNear = t1;
            axis = i;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar)
            return false;
    }
    if (axis < 0 || tNear < 0.0f) // the ray starts inside the box
        return false;
    point = o + d * tNear;
    float n[3] = {0, 0, 0};
    n[axis] = dir[axis] > 0 ? -1.0f : 1.0f;
    normal = mmPnt3<float>(n[0], n[1], n[2]);
    return true;
}

bool geActionLinksPicking::PickGraphic(sgINode& node, sgIActionDepthFirst& action)
{
    auto& graphic = static_cast<sgGraphic&>(node);
    if (graphic.IsHidden())
        return false;
    auto& picking = static_cast<sgActionPicking&>(action);
    mmPnt3<float> point, normal;
    if (IntersectLocalBox(graphic, picking.GetRayOrigin(), picking.GetRayDirection(), point, normal))
    {
        picking.AddHitPoint(point, normal);
        picking.SetHit();
    }
    return true;
}
