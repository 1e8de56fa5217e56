/*
 * Walks a scene recursively in pre-order, letting the action's answer prune whole subtrees.
 */
#include "KXLIB/SceneGraph/sgTraverser.h"

#include "KXLIB/SceneGraph/sgIAction.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneObject/sgINode.h"

void sgTraverser::Traverse(sgIAction& action, sgINode& node)
{
    if (!action.Action(node))
        return;
    const int32_t count = node.GetChildCount();
    // The switch is read once per node, so the level raised here is lowered again even if a
    // callback turns tracing off meanwhile.
    const bool tracing = sgTrace::traversal;
    if (tracing)
        ++sgTrace::level;
    for (int32_t i = 0; i < count; ++i)
        if (sgINode* child = node.GetChild(i))
            Traverse(action, *child);
    if (tracing && sgTrace::level > 0)
        --sgTrace::level;
}
