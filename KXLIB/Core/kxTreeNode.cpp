/*
 * Links are bare pointers: linking and unlinking edit this list alone and never touch the child.
 */
#include "KXLIB/Core/kxTreeNode.h"

kxTreeNode::kxTreeNode() : m_parent(nullptr), m_handle(0)
{
}

kxTreeNode::~kxTreeNode() = default;

void kxTreeNode::LinkChild(kxTreeNode* child)
{
    m_children.push_back(child);
}

void kxTreeNode::UnlinkChild(const kxTreeNode* child)
{
    m_children.remove(const_cast<kxTreeNode*>(child));
}
