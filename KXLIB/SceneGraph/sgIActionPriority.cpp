/*
 * Finds the callback that gives a node its value, using the same bounds-checked table lookup for
 * evaluation and inheritance.
 */
#include "KXLIB/SceneGraph/sgIActionPriority.h"

#include "KXLIB/SceneObject/sgINode.h"

sgIActionPriority::sgIActionPriority(int32_t maxClassId)
    : m_callbacks(maxClassId >= 0 ? size_t(maxClassId) + 1 : 0, nullptr)
{
}

void sgIActionPriority::InheritCallback(int32_t childId, int32_t parentId)
{
    // Inheritance copies the parent's present entry; setting the parent later does not change the
    // child.
    const Callback parent = GetCallback(parentId);
    if (parent && !GetCallback(childId))
        SetCallback(childId, parent);
}

bool sgIActionPriority::Evaluate(float& value, sgINode& node)
{
    const Callback callback = GetCallback(node.GetClassId());
    if (!callback)
    {
        // A negative value keeps the node out of sgRenderList, while the true answer still lets
        // its children be evaluated.
        value = -1.0f;
        return true;
    }
    return callback(value, node, *this);
}

void sgIActionPriority::SetCallback(int32_t classId, Callback callback)
{
    if (classId >= 0 && size_t(classId) < m_callbacks.size())
        m_callbacks[size_t(classId)] = callback;
}

sgIActionPriority::Callback sgIActionPriority::GetCallback(int32_t classId) const
{
    return classId >= 0 && size_t(classId) < m_callbacks.size() ? m_callbacks[size_t(classId)] : nullptr;
}
