#include "KXLIB/Core/kxTree.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxTreeNode.h"

namespace
{
constexpr uint8_t kRegistered = 1, kWaiting = 2;
}

kxTree::kxTree() : m_runningNumber(0), m_state(static_cast<size_t>(MAX_RUNNING_NUMBER) + 1, 0)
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
    const auto idOf = [type](uint32_t number) {
        return static_cast<int32_t>((static_cast<uint32_t>(type) << 16) | number);
    };
    int32_t number = m_runningNumber + 1;
    // Past 16 bits the number would carry into the type: a number freed earlier is taken instead, the
    // one freed longest ago first. Id -1 is the failure value.
    if (number > MAX_RUNNING_NUMBER || idOf(static_cast<uint32_t>(number)) == -1)
    {
        number = -1;
        for (size_t tries = m_freed.size(); tries > 0 && number < 0; --tries)
        {
            const uint16_t freed = m_freed.front();
            m_freed.pop_front();
            m_state[freed] &= static_cast<uint8_t>(~kWaiting);
            if (m_state[freed] & kRegistered) // attached again since
                continue;
            if (idOf(freed) == -1) // not for this type: it waits for another one
            {
                m_freed.push_back(freed);
                m_state[freed] |= kWaiting;
                continue;
            }
            number = freed;
        }
        if (number < 0)
        {
            kxERROR(kxERR_FAILED, "kxTree Error : no id left for type %u (%d objects added)", type,
                    m_runningNumber);
            return -1;
        }
    }
    else
        m_runningNumber = number;
    const int32_t id = idOf(static_cast<uint32_t>(number));
    m_state[static_cast<size_t>(number)] |= kRegistered;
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
    const uint16_t number = static_cast<uint16_t>(id);
    m_state[number] &= static_cast<uint8_t>(~kRegistered);
    if (number != 0 && !(m_state[number] & kWaiting))
    {
        m_freed.push_back(number);
        m_state[number] |= kWaiting;
    }
    return node;
}

bool kxTree::Attach(int32_t id, kxTreeNode* object)
{
    const uint16_t number = static_cast<uint16_t>(id);
    if (!object || id == -1 || m_nodes.count(id) != 0 || (m_state[number] & kRegistered))
        return false;
    m_nodes[id] = object;
    m_state[number] |= kRegistered; // a stale entry in m_freed is skipped when its turn comes
    return true;
}
