#pragma once
// The route graph of the sector route search: its nodes stand between two cells (the two sides of a
// portal, or the cell of a strap end, a start or a goal), its links are one-way with the Manhattan
// distance between their two nodes as cost. Links come from the path manager's pool of link records
// while it is published (spPathLink::s_New), else from the general allocator.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class wbMemoryPool;
struct sbPortal;
struct spPathNode;

struct spPathLink
{
    float cost = 0.0f;            // |dx| + |dy| between the two nodes, world units
    spPathNode* target = nullptr;
    uint32_t strap = 0;           // 1 on the two links joining the two ends of one strap
    bool pooled = false;          // taken from the published pool

    // A link record: from the published pool when there is one, else from the heap. Never null.
    static spPathLink* s_New(spPathNode* target, float cost, uint32_t strap);
    static void s_Delete(spPathLink* link); // back to where it came from; null is ignored
    // The module-wide pool of link records (null: none; the path manager publishes its own).
    static void s_SetPool(wbMemoryPool* pool) { s_pool = pool; }
    static wbMemoryPool* s_GetPool() { return s_pool; }

private:
    static inline wbMemoryPool* s_pool = nullptr;
};

struct spPathNode
{
    spPathNode() = default;
    ~spPathNode(); // deletes its links and, when it owns it, its cell pair
    spPathNode(const spPathNode&) = delete;
    spPathNode& operator=(const spPathNode&) = delete;

    // Appends a link to target (cost: Manhattan distance of the positions); temporary links are also
    // listed in temporaryLinks so that the request that made them can take them back.
    spPathLink* AddLink(spPathNode* target, uint32_t strap, bool temporary);
    // Removes and frees every link to target (temporary or not).
    void RemoveLinksTo(const spPathNode* target);
    // Removes and frees every temporary link.
    void RemoveTemporaryLinks();
    // The last link to target, null when none.
    const spPathLink* FindLink(const spPathNode* target) const;

    kxVector<spPathLink*> temporaryLinks;
    sbPortal* cells = nullptr;  // the two cells the node stands between
    bool ownsCells = false;     // start, goal and strap nodes have a record of their own
    uint8_t kind = 0;           // strap kind mask of a strap node (spEStrapKind); 0 otherwise
    mmPnt3<float> position;     // world units; z is the height
    uint32_t strapId = 0;       // the strap the node belongs to; 0 otherwise
    kxVector<spPathLink*> links; // outgoing
};
