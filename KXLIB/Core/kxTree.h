#pragma once
// The object tree: a registry that owns a set of objects (kxTreeNode), hands each one a 32-bit id,
// links objects into parent/child hierarchies and finds them again by id or by handle. It is the
// base of the overlay's window manager (which keeps its windows in it) and widget manager (its
// widgets). Destroying the tree destroys every object it still holds.
//
// Id = (type << 16) + running number. The running number is shared by every type of the tree, is
// incremented before use (the first object gets 1) and fills the low 16 bits. Once 65535 numbers
// have been handed out, an addition takes the number that was freed longest ago (its object detached
// and not attached again), so that a program that keeps making and dropping objects never runs dry;
// only when every number is registered is an addition refused, rather than let an id run into the
// next type. One thread at a time.
#include "KXLIB/Core/Base/kxSTLAllocator.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

class kxTreeNode;

class kxTree
{
public:
    using NodeMap = std::map<int32_t, kxTreeNode*, std::less<int32_t>,
                             kxSTLAllocator<std::pair<const int32_t, kxTreeNode*>, kxHEAP_TREE>>;

    static constexpr int32_t MAX_RUNNING_NUMBER = 0xFFFF; // numbers handed out before freed ones are reused

    kxTree(); // empty, running number 0
    // When an id was ever handed out: destroys every object still registered, from the highest id
    // to the lowest (its destructor, then kxMem::Free as a single object).
    virtual ~kxTree();
    kxTree(const kxTree&) = delete;
    kxTree& operator=(const kxTree&) = delete;

    // Registers the object under a new id and takes ownership of it. With a parent, appends the
    // object to the parent's child list and sets the object's parent. Returns the id, or -1 when the
    // object is null or no number is left, new or freed (reported on channel -1); in both cases
    // nothing changes and the caller keeps the object.
    int32_t Add(kxTreeNode* parent, kxTreeNode* object, uint16_t type);

    // Unregisters the object of an id without destroying it (the caller takes it back); null when
    // the id is not registered. Parent and child links are left as they are. The id's number is free
    // again: once the new numbers are spent, an addition may take it.
    kxTreeNode* Detach(int32_t id);
    // Registers an object under an id that is free (one handed out before and detached since);
    // false, nothing changed, when the id or its number is taken, -1 or the object null.
    bool Attach(int32_t id, kxTreeNode* object);

    kxTreeNode* FindNode(int32_t id) const; // null when the id is not registered
    kxTreeNode* GetNode(int32_t id) const { return FindNode(id); }
    // The first object, in increasing id order, whose handle equals the given one; null when none
    // has it. Handle 0 (no handle) finds nothing.
    kxTreeNode* FindByHandle(uint32_t handle) const;

    int32_t GetRunningNumber() const { return m_runningNumber; } // the last new one handed out
    int32_t GetFreedNumberCount() const { return static_cast<int32_t>(m_freed.size()); } // waiting for reuse
    const NodeMap& GetNodes() const { return m_nodes; }

private:
    NodeMap m_nodes; // map nodes on heap 18 "Tree"
    int32_t m_runningNumber;
    std::deque<uint16_t> m_freed;  // numbers detached, oldest first (each once)
    std::vector<uint8_t> m_state;  // per number: bit 0 registered, bit 1 waiting in m_freed
};
