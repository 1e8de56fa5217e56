/*
 * Collects nodes with their priorities in a recursive walk, sorts them, and later runs an action
 * over the flat list. Apply ignores the action's answers, since the children to draw already have
 * entries of their own.
 */
#include "KXLIB/SceneGraph/sgRenderList.h"

#include "KXLIB/Core/proBase.h"
#include "KXLIB/SceneGraph/sgIActionPriority.h"
#include "KXLIB/SceneObject/sgINode.h"

#include <algorithm>

void sgRenderList::Build(sgIActionPriority& action, sgINode& node)
{
    proBase::s_Begin("Priority");
    m_entries.clear();
    Visit(action, node);
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const sgRenderListEntry& a, const sgRenderListEntry& b) { return a.priority < b.priority; });
    proBase::s_End();
}

void sgRenderList::Visit(sgIActionPriority& action, sgINode& node)
{
    float priority = -1.0f;
    if (!action.Evaluate(priority, node))
        return;
    // A negative priority leaves out this node only; the walk still goes on to its children.
    if (priority >= 0.0f)
        m_entries.push_back({priority, &node});
    const int32_t count = node.GetChildCount();
    for (int32_t i = 0; i < count; ++i)
        if (sgINode* child = node.GetChild(i))
            Visit(action, *child);
}

void sgRenderList::Apply(sgIAction& action, int32_t mode)
{
    if (mode == 0)
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            (void)action.Action(*m_entries[i].node);
    }
    else if (mode == 1)
    {
        // The test comes before the decrement, so three entries run as 2, 1, 0 and an empty list
        // runs none.
        for (size_t i = m_entries.size(); i-- > 0;)
            (void)action.Action(*m_entries[i].node);
    }
}
