#pragma once
// The sector route search of people and vehicles. Its route graph has the portals of a movement
// class as nodes; each sector lists the portals that touch it (its node list) and the cells it holds,
// both kept in the class's sector data. A mission script may mute one portal, the first one shared by
// the node lists of two sectors of the people class, so that no route passes through it; the muted
// pair of sector numbers is stored with save games.
#include <cstdint>

class sbSectorGroupInfo;
class sbSectorManager;
struct sbPortal;

class spSectorRouteCalculator
{
public:
    spSectorRouteCalculator(); // no lists, muted pair (0, 0)

    // Fills the run-time lists of both classes of the sector manager: each sector's cells (its
    // cell-work records, x outer, y inner) and portals (in portal table order, once per sector they
    // touch). Portals and cells outside the grid or without a sector are left out. A muted portal is
    // forgotten.
    void BuildSectorLists(sbSectorManager& sectors);

    // Mutes the first portal of sector a's node list (people class) that is also in sector b's,
    // records the pair and answers true; nothing changes (false) when the two lists share no portal.
    // Sector numbers beyond the node lists are refused with a report.
    bool MutePathNode(uint32_t a, uint32_t b);
    void UnmutePathNode(); // no muted portal, pair (0, 0)

    uint32_t GetMutedA() const { return m_mutedA; }
    uint32_t GetMutedB() const { return m_mutedB; }
    static const sbPortal* s_GetMutedNode() { return s_muted; }

private:
    sbSectorGroupInfo* m_people; // the people's sector data the node lists belong to (not owned)
    uint32_t m_mutedA;
    uint32_t m_mutedB;

    static inline const sbPortal* s_muted = nullptr;
};
