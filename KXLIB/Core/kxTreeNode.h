#pragma once
// Base of every object kept in an object tree (kxTree): the overlay's widgets and window objects.
// A node knows its parent and keeps an ordered list of its children; it owns neither (the tree owns
// every node). Window objects also carry the handle of their system window, by which the window
// manager's message procedure finds them (kxTree::FindByHandle).
//
// Nodes are allocated through kxMem::Alloc as single objects (kind 1) and placement-constructed;
// the tree destroys and frees them.
#include "KXLIB/Core/Base/kxSTLAllocator.h"

#include <cstdint>
#include <list>

class kxTreeNode
{
public:
    using ChildList = std::list<kxTreeNode*, kxSTLAllocator<kxTreeNode*, kxHEAP_TREE>>;

    kxTreeNode();          // no parent, no children, handle 0
    virtual ~kxTreeNode(); // frees the child list; the children themselves are the tree's
    kxTreeNode(const kxTreeNode&) = delete;
    kxTreeNode& operator=(const kxTreeNode&) = delete;

    // Appends a child at the end of the list (linking it twice lists it twice).
    // The caller sets the child's parent.
    void LinkChild(kxTreeNode* child);

    // Removes every entry of the child (the child's parent is left as it is).
    void UnlinkChild(const kxTreeNode* child);
    void ClearChildren() { m_children.clear(); } // the children themselves stay the tree's
    // The list itself, for owners that reorder or replace entries (sorting, replacing a child).
    ChildList& GetChildList() { return m_children; }

    kxTreeNode* GetParent() const { return m_parent; } // null for a top-level object
    void SetParent(kxTreeNode* parent) { m_parent = parent; }
    const ChildList& GetChildren() const { return m_children; }

    // The system handle of a window object; 0 means the object has none and is never found by handle.
    uint32_t GetHandle() const { return m_handle; }
    void SetHandle(uint32_t handle) { m_handle = handle; }

private:
    ChildList m_children; // list storage on heap 18 "Tree"
    kxTreeNode* m_parent;
    uint32_t m_handle;
};
