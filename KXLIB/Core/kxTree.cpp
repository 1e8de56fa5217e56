#include "KXLIB/Core/kxTree.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxTreeNode.h"

kxTree::kxTree() : m_runningNumber(0)
{
}

kxTree::~kxTree()
{
    if (m_runningNumber == 0)
        return;
    // Highest id first; each object leaves the map before its destructor runs, so a destructor that
    // looks the tree up never meets a half-destroyed object.
    while (!m_nodes.empty())
    {
        auto last = std::prev(m_nodes.end());
        kxTreeNode* node = last->second;
        m_nodes.erase(last);
        if (!node)
            continue;
        void* whole = dynamic_cast<void*>(node); // the allocation starts at the most-derived object
        node->~kxTreeNode();
        kxFREE(whole, kxMEM_OBJECT);
    }
}

int32_t kxTree::Add(kxTreeNode* parent, kxTreeNode* object, uint16_t type)
{
    if (!object)
        return -1;
    const int32_t number = m_runningNumber + 1;
    const int32_t id =
        static_cast<int32_t>((static_cast<uint32_t>(type) << 16) | static_cast<uint32_t>(number));
    // Past 16 bits the number would carry into the type; id -1 is the failure value.
    if (number > MAX_RUNNING_NUMBER || id == -1)
    {
        kxERROR(kxERR_FAILED, "kxTree Error : no id left for type %u (%d objects added)", type,
                m_runningNumber);
        return -1;
    }
    m_runningNumber = number;
    m_nodes[id] = object;
    if (parent)
    {
        parent->LinkChild(object);
        object->SetParent(parent);
    }
    return id;
}

kxTreeNode* kxTree::FindNode(int32_t id) const
{
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : it->second;
}

kxTreeNode* kxTree::FindByHandle(uint32_t handle) const
{
    if (handle == 0) // objects without a system handle carry 0
        return nullptr;
    for (const auto& [id, node] : m_nodes)
        if (node && node->GetHandle() == handle)
            return node;
    return nullptr;
}

kxTreeNode* kxTree::Detach(int32_t id)
{
    auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return nullptr;
    kxTreeNode* node = it->second;
    m_nodes.erase(it);
    return node;
}

bool kxTree::Attach(int32_t id, kxTreeNode* object)
{
    if (!object || id == -1 || m_nodes.count(id) != 0)
        return false;
    m_nodes[id] = object;
    return true;
}
