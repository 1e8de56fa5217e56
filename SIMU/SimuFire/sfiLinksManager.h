#pragma once
// The links of a level's fire points, owned here and numbered in the order they are made, and the
// three phases that run them each step (walked in list order). The fire manager owns one and edits
// it through its link operations, which tell the link observers.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class kxStreamIO;
class sfiCoPoint;
class weEntity;
class sfiHotPointLink;
struct cglSFrameInfo;

class sfiLinksManager
{
public:
    static constexpr uint8_t VERSION = 1;

    sfiLinksManager(); // no link; the next link number is 0
    ~sfiLinksManager(); // deletes every link
    sfiLinksManager(const sfiLinksManager&) = delete;
    sfiLinksManager& operator=(const sfiLinksManager&) = delete;

    // The link joining a and b in either order, with existed true; otherwise a new link (first point
    // a, second point b, numbered with the next number, which grows only when advance is true) is
    // appended, with existed false. Null for a null point or a point linked to itself.
    sfiHotPointLink* CreateLink(sfiCoPoint* a, sfiCoPoint* b, bool* existed, bool advance = true);
    // The first link whose first point is a and second point b (in this order); null when none.
    sfiHotPointLink* FindLink(const sfiCoPoint* a, const sfiCoPoint* b) const;
    // The link joining a and b in either order; null when none.
    sfiHotPointLink* FindLinkBetween(const sfiCoPoint* a, const sfiCoPoint* b) const;
    // RemoveLink of the link joining a and b in either order; false when there is none.
    bool RemoveLinkBetween(sfiCoPoint* a, sfiCoPoint* b);
    // The link of this number leaves the list. When both points' entities still exist, a generator
    // link clears the generator source its smoke end gave, any other link gives proximity back (each
    // end that reaches the other becomes its influencer). Then it is deleted. False when no link has
    // this number.
    bool RemoveLink(uint32_t uid);
    // Takes the link out of the list and deletes it, without giving anything back (a point leaving
    // the level); false when it is not one of these links.
    bool DropLink(const sfiHotPointLink* link);
    // Appends to out every link that has the point at either end, in list order.
    void CollectLinks(const sfiCoPoint* point, kxVector<sfiHotPointLink*>& out) const;
    void DeleteAllLinks(); // the numbering goes on
    void Reset();          // every link's tempo starts again

    // The phases of a step: 1 the link states, 2 the heat through direct links, 3 the smoke links
    // then the generator feeds.
    void UpdatePhase1(const cglSFrameInfo* frame);
    void UpdatePhase2(const cglSFrameInfo* frame);
    void UpdatePhase3(const cglSFrameInfo* frame);

    // The record (version 1): BEGIN, version, the next link number, the link count and for each
    // link its two points' owner UIDs and its record, END. Reading deletes every link first; a link
    // whose points resolve (through find, to a hot or smoke point component) is reused (same points
    // in the same order) or made, one that does not is read and dropped. In a version-0 record a
    // link whose number another link holds already is reported and renumbered. The count is checked
    // against the bytes left; a record cut short is reported. False when the stream ended.
    using FindEntity = weEntity* (*)(uint32_t uid);
    bool Serialize(kxStreamIO& stream, FindEntity find);

    uint32_t GetLinkCount() const { return static_cast<uint32_t>(m_links.size()); }
    sfiHotPointLink* GetLink(uint32_t i) const { return i < m_links.size() ? m_links[i] : nullptr; }
    uint32_t GetNextUID() const { return m_nextUID; }

private:
    uint32_t m_nextUID = 0;
    kxVector<sfiHotPointLink*> m_links; // owned, in the order made
};
