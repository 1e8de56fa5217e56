/*
 * Dispatches a visited node to the callback stored under its class id, with the bounds checks kept
 * in GetCallback and SetCallback so that the other methods can pass any id.
 */
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

#include "KXLIB/SceneObject/sgINode.h"

sgIActionDepthFirst::sgIActionDepthFirst(int32_t maxClassId)
    : m_callbacks(maxClassId >= 0 ? size_t(maxClassId) + 1 : 0, nullptr)
{
}

bool sgIActionDepthFirst::Action(sgINode& node)
{
    const Callback callback = GetCallback(node.GetClassId());
    return callback ? callback(node, *this) : true;
}

void sgIActionDepthFirst::InheritCallback(int32_t childId, int32_t parentId)
{
    // The pointer is copied now, so a parent's callback must be set before its children inherit.
    const Callback parent = GetCallback(parentId);
    if (parent && !GetCallback(childId))
        SetCallback(childId, parent);
}

void sgIActionDepthFirst::SetCallback(int32_t classId, Callback callback)
{
    if (classId >= 0 && size_t(classId) < m_callbacks.size())
        m_callbacks[size_t(classId)] = callback;
}

sgIActionDepthFirst::Callback sgIActionDepthFirst::GetCallback(int32_t classId) const
{
    return classId >= 0 && size_t(classId) < m_callbacks.size() ? m_callbacks[size_t(classId)] : nullptr;
}
