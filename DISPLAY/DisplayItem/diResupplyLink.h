#pragma once
// The animated resupply links of an item or a vehicle: one geResupplyLink marker kept at its owner's
// node and fed every frame with the owner's resupply lists (the supply targets and whether each link
// flows). Items keep their marker unattached in the level root, where it follows the owner's world
// position; the unit display attaches its markers to the unit's node. Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <memory>

struct cglSFrameInfo;
class geResupplyLink;
class sgGraphEngine;
class sgINode;

// What an owner resupplies, as its simulation keeps it: the per-target flags (non-zero: the link is
// active), the targets whose world positions end the links, and the length cut from each drawn link.
// The lists are the owner's (not owned); null stands for an empty list.
struct diResupplyRecord
{
    const kxVector<uint8_t>* flags = nullptr;
    const kxVector<sgINode*>* targets = nullptr;
    float trimLength = 0.0f;
};

class diResupplyLink
{
public:
    // Creates the marker. Attached: a child of the owner node, set in view so that it is drawn with
    // its owner; else a child of the level graph's root (none without a graph). The marker draws its
    // links from the targets when reversed; its trim is the record's trim, copied here once.
    diResupplyLink(const diResupplyRecord* record, sgINode* owner, sgGraphEngine* graph, bool reversed,
                   bool attached);
    virtual ~diResupplyLink(); // the marker leaves its parent and is deleted
    diResupplyLink(const diResupplyLink&) = delete;
    diResupplyLink& operator=(const diResupplyLink&) = delete;

    // Per frame: an unattached marker moves to the owner's world position, its phase advances by the
    // frame's real time, and it takes the record's targets and flags.
    void Update(const cglSFrameInfo* frame);

    geResupplyLink* GetMarker() const { return m_marker.get(); }
    sgINode* GetOwner() const { return m_owner; }

private:
    sgINode* m_owner; // not owned
    std::unique_ptr<geResupplyLink> m_marker;
    const diResupplyRecord* m_record; // the owner's, not owned
};
