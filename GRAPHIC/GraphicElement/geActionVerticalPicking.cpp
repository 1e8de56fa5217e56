/*
 * Supplies the callbacks of the vertical picking and fills the tables that tell each scene action
 * what to do with each node class. A callback puts its outcome in the action's result word or
 * draws the node, and its return value says whether the children are visited.
 * geRegisterSceneClasses ties these to the classes: it writes a class's own entries first, then
 * lets the class inherit the rest from its parent. The vertical and links picking instances have
 * to be set before that call, or their tables are passed over.
 */
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"

#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "GRAPHIC/GraphicElement/geBase.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geCanadairSelection.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneObject/sgMesh.h"

geActionVerticalPicking* geActionVerticalPicking::s_instance = nullptr;

geActionVerticalPicking::geActionVerticalPicking() : sgActionPicking(MAX_CLASS_ID)
{
}

bool geActionVerticalPicking::MeshPicking(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    // A hidden mesh clears the result word itself, since the mesh test that would otherwise
    // receive it is not run. Links picking has no such check.
    if (static_cast<sgGraphic&>(node).IsHidden())
    {
        picking.GetResultWord() = 0;
        return false;
    }
    sgMeshHit hit;
    const bool descend = sgMesh::ActionPickingWithoutCullingCheck(
        node, mmLine{picking.GetRayOrigin(), picking.GetRayDirection()}, picking.GetResultWord(), hit);
    if (hit.found)
        picking.AddHitPoint(hit.point, hit.normal);
    return descend;
}

// Serves the links picking as well, so hidden actors stop both kinds of ray together with
// everything below them.
bool geActionVerticalPicking::ActorPicking(sgINode& node, sgIActionDepthFirst& action)
{
    static_cast<sgActionPicking&>(action).GetResultWord() = 0;
    return !static_cast<sgGraphic&>(node).IsHidden();
}

bool geActionRejectPicking(sgINode&, sgIActionDepthFirst& action)
{
    // The result word is cleared as well as the descent refused, so that no earlier node's hit is
    // read as this one's.
    static_cast<sgActionPicking&>(action).GetResultWord() = 0;
    return false;
}

bool geActionAlwaysDraw(sgINode& node, sgIActionDepthFirst& action)
{
    // Without a context nothing is drawn, but the children are still visited. The hidden flag is
    // not asked, so a class using this has to control its visibility elsewhere.
    if (dispPluginList* context = static_cast<sgActionRender&>(action).GetContext())
        static_cast<sgGraphic&>(node).Draw(*context);
    return true;
}

namespace
{
// Drawn only while visible and in view; a cell out of view ends the drawing of its whole subtree.
bool RenderVisibleInView(sgINode& node, sgIActionDepthFirst& action)
{
    auto& graphic = static_cast<sgGraphic&>(node);
    // Returning false here skips the children too, so a whole branch of cells costs one test.
    if (graphic.IsHidden() || !graphic.IsInView())
        return false;
    if (dispPluginList* context = static_cast<sgActionRender&>(action).GetContext())
        graphic.Draw(*context);
    return true;
}
} // namespace

void geRegisterSceneClasses(sgActionCtrl& controller)
{
    sgActionCulling& culling = controller.GetCulling();
    sgActionPicking& picking = controller.GetPicking();
    sgActionRender& render = controller.GetRender();
    sgActionDistance& distance = controller.GetDistance();
    sgActionParticleUpdate& particles = controller.GetParticleUpdate();
    // The graphic's entries are read as they stand now, so the controller must already hold them;
    // the base and fire classes below receive these copies.
    const sgIActionDepthFirst::Callback graphicRender = render.GetCallback(sgCLASS_GRAPHIC);
    const sgIActionPriority::Callback graphicDistance = distance.GetCallback(sgCLASS_GRAPHIC);

    culling.SetCallback(geBase::CLASS_ID, &sgActionCulling::CullGraphic);
    picking.SetCallback(geBase::CLASS_ID, &geBase::ActionPicking);
    render.SetCallback(geBase::CLASS_ID, graphicRender);
    distance.SetCallback(geBase::CLASS_ID, graphicDistance);

    // The quadtree cell gets an entry for each of five actions and inherits nothing here, so an
    // action added for cells needs its own line.
    culling.SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionCulling);
    picking.SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionPicking);
    render.SetCallback(sgCLASS_GE_QUADTREE, &RenderVisibleInView);
    distance.SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionDistance);
    particles.SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionParticleUpdate);

    // If the instance is made after this call, its table stays without these entries until the
    // function is called again.
    if (geActionVerticalPicking* vertical = geActionVerticalPicking::s_Get())
    {
        vertical->SetCallback(sgCLASS_GRAPHIC, &sgActionPicking::PickGraphic);
        vertical->SetCallback(sgCLASS_MESH, &geActionVerticalPicking::MeshPicking);
        vertical->SetCallback(sgCLASS_ACTOR, &geActionVerticalPicking::ActorPicking);
        vertical->SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionVerticalPicking);
    }
    if (geActionLinksPicking* links = geActionLinksPicking::s_Get())
    {
        links->SetCallback(sgCLASS_GRAPHIC, &sgActionPicking::PickGraphic);
        links->SetCallback(sgCLASS_MESH, &geActionLinksPicking::MeshPicking);
        // A mesh hidden by its own flag is still reached by this picking, but one below a hidden
        // actor is not, because the actor ends the descent.
        links->SetCallback(sgCLASS_ACTOR, &geActionVerticalPicking::ActorPicking);
    }

    culling.SetCallback(geFire::CLASS_ID, &sgActionCulling::CullGraphic);
    picking.SetCallback(geFire::CLASS_ID, &geFire::ActionPicking);
    render.SetCallback(geFire::CLASS_ID, graphicRender);
    distance.SetCallback(geFire::CLASS_ID, graphicDistance);
    particles.SetCallback(geFire::CLASS_ID, &geFire::ActionParticleUpdate);

    // A parent's entries are copied only into entries still empty, so the order below decides: the
    // item (39) takes the box picking of its base (38) because the base is written first.
    sgActionPickByClassID& pickByClass = controller.GetPickByClassID();
    // The unit answers with its own box and culling.
    picking.SetCallback(geFireman::CLASS_ID, &geFireman::ActionPicking);
    // The search by class id uses the plain node's entry; setting it before InheritAll keeps the
    // actor's entry from filling the gap.
    pickByClass.SetCallback(geFireman::CLASS_ID, pickByClass.GetCallback(sgCLASS_NODE));
    culling.SetCallback(geFireman::CLASS_ID, &geFireman::ActionCulling);
    controller.InheritAll(geFireman::CLASS_ID, sgCLASS_ACTOR);

    // Drawn without a view test and not pickable; what is left empty comes from the graphic.
    culling.SetCallback(geResupplyLink::CLASS_ID, &geResupplyLink::ActionCulling);
    render.SetCallback(geResupplyLink::CLASS_ID, &geActionAlwaysDraw);
    picking.SetCallback(geResupplyLink::CLASS_ID, &geActionRejectPicking);
    controller.InheritAll(geResupplyLink::CLASS_ID, sgCLASS_GRAPHIC);

    // No picking entry is written, so unlike the resupply link this class is picked the way the
    // controller picks a graphic.
    culling.SetCallback(geWaterWallSelection::CLASS_ID, &geWaterWallSelection::ActionCulling);
    render.SetCallback(geWaterWallSelection::CLASS_ID, &geActionAlwaysDraw);
    controller.InheritAll(geWaterWallSelection::CLASS_ID, sgCLASS_GRAPHIC);

    // No render entry is written, so this class is drawn by the graphic's callback, not by
    // geActionAlwaysDraw.
    picking.SetCallback(geCanadairSelection::CLASS_ID, &geActionRejectPicking);
    culling.SetCallback(geCanadairSelection::CLASS_ID, &geCanadairSelection::ActionCulling);
    controller.InheritAll(geCanadairSelection::CLASS_ID, sgCLASS_GRAPHIC);

    picking.SetCallback(geBaseActor::CLASS_ID, &geBaseActor::ActionPicking);
    controller.InheritAll(geBaseActor::CLASS_ID, sgCLASS_ACTOR);
    controller.InheritAll(geItem::CLASS_ID, geBaseActor::CLASS_ID);

    // Drawn without a test like the links, but its picking is named outright, so it does not
    // depend on the controller's entry for graphics.
    culling.SetCallback(geRope::CLASS_ID, &geRope::ActionCulling);
    render.SetCallback(geRope::CLASS_ID, &geActionAlwaysDraw);
    picking.SetCallback(geRope::CLASS_ID, &sgActionPicking::PickGraphic);
    controller.InheritAll(geRope::CLASS_ID, sgCLASS_GRAPHIC);
}
