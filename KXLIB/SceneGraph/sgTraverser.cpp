#include "KXLIB/SceneGraph/sgTraverser.h"

#include "KXLIB/SceneGraph/sgIAction.h"
#include "KXLIB/SceneObject/sgINode.h"

void sgTraverser::Traverse(sgIAction& action, sgINode& node)
{
    if (!action.Action(node))
        return;
    const int32_t count = node.GetChildCount();
    for (int32_t i = 0; i < count; ++i)
        if (sgINode* child = node.GetChild(i))
            Traverse(action, *child);
}
