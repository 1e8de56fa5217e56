/*
 * Picks a node by its world bounding sphere alone, and a hit opens the way to its children.
 */
#include "GRAPHIC/GraphicElement/geBase.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneGraph/sgActionPicking.h"

bool geBase::ActionPicking(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    auto& graphic = static_cast<sgGraphic&>(node);
    // Cleared before the tests, so both early returns leave a result of no hit.
    picking.GetResultWord() = 0;
    if (!graphic.IsInView())
        return false;
    mmPnt3<float> point, normal;
    if (!geRaySphereHit(geRay{picking.GetRayOrigin(), picking.GetRayDirection()}, graphic.GetWorldBoundingSphere(),
                        graphic.GetWorldMatrix(), point, normal))
        return false;
    picking.AddHitPoint(point, normal);
    picking.SetHit();
    return true;
}
