#pragma once
// The links of a level's fire points, owned here and numbered in the order they are made. The fire
// manager owns one and edits it through its link operations, which tell the link observers.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class kxStreamIO;
class sfiCoPoint;
class weEntity;
class sfiHotPointLink;

class sfiLinksManager
{
public:
    sfiLinksManager() = default; // no link; the next link number is 0
    ~sfiLinksManager();          // deletes every link
    sfiLinksManager(const sfiLinksManager&) = delete;
    sfiLinksManager& operator=(const sfiLinksManager&) = delete;

    // The link joining a and b in either order, with existed true; otherwise a new link (first point
    // a, second point b, the next number) is appended, with existed false. Null for a null point or
    // a point linked to itself.
    sfiHotPointLink* CreateLink(sfiCoPoint* a, sfiCoPoint* b, bool* existed);
    // The link whose two ends are a and b, in either order; null when none.
    sfiHotPointLink* FindLink(const sfiCoPoint* a, const sfiCoPoint* b) const;
    // Takes the link out of the list and deletes it; false when it is not one of these links.
    bool RemoveLink(const sfiHotPointLink* link);
    // Appends to out every link that has the point at either end, in list order.
    void CollectLinks(const sfiCoPoint* point, kxVector<sfiHotPointLink*>& out) const;
    void DeleteAllLinks(); // the numbering goes on

    // The record (version 1): BEGIN, version, the next link number, the link count and for each
    // link its two points' owner UIDs and its record, END. Reading deletes every link first; a link
    // whose points resolve (through find, to a hot or smoke point component) is made or reused, one
    // that does not is read and dropped. The count is checked against the bytes left. False when the
    // stream ended.
    using FindEntity = weEntity* (*)(uint32_t uid);
    bool Serialize(kxStreamIO& stream, FindEntity find);

    uint32_t GetLinkCount() const { return static_cast<uint32_t>(m_links.size()); }
    sfiHotPointLink* GetLink(uint32_t i) const { return i < m_links.size() ? m_links[i] : nullptr; }
    uint32_t GetNextUID() const { return m_nextUID; }

private:
    uint32_t m_nextUID = 0;
    kxVector<sfiHotPointLink*> m_links; // owned, in the order made
};
