/*
 * Runs the culling callback of a node's class and stores in each graphic whether its world sphere
 * meets the frustum. Action finds the callback by class id and passes its answer on as the
 * decision to descend. The frustum must be set before the walk, and readers of the in-view answer
 * must run after it.
 */
#include "KXLIB/SceneGraph/sgActionCulling.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgSpeedTree.h"

bool sgActionCulling::Action(sgINode& node)
{
    proBase::s_Begin("sgActionCulling::Action");
    if (sgTrace::cull)
    {
        kxERROR(kxERR_TRACE, "%sActionCulling. Node = '%s'(%s)", sgTrace::Indent(), node.GetName().GetText(),
                node.GetClassName());
        ++sgTrace::actionCount;
    }
    const Callback callback = GetCallback(node.GetClassId());
    if (!callback)
    {
        if (sgTrace::cull)
            kxERROR(kxERR_TRACE, "%sActionCulling. No action found. Continue", sgTrace::Indent());
        proBase::s_End();
        return true;
    }
    proBase::s_Begin("FunctionCall");
    const bool result = callback(node, *this);
    proBase::s_End();
    proBase::s_End();
    return result;
}

bool sgActionCulling::CullGraphic(sgINode& node, sgIActionDepthFirst& action)
{
    auto& graphic = static_cast<sgGraphic&>(node);
    if (graphic.IsHidden())
        return false;
    const mmSphere& sphere = graphic.GetWorldBoundingSphere();
    // Being out of view does not end the walk, since children have spheres of their own.
    graphic.SetInView(static_cast<sgActionCulling&>(action).m_frustum.TestSphere(sphere.centre, sphere.radius));
    return true;
}

bool sgActionCulling::CullSpeedTree(sgINode& node, sgIActionDepthFirst& action)
{
    // True skips the sphere test.
    if (static_cast<sgSpeedTree&>(node).CullHidden())
        return true;
    return CullGraphic(node, action);
}
