#pragma once
// The sector data of one movement class: per-cell passage masks, the sector table, the group table,
// the portals and the grappling cells, as the level tools produced them and the level data stores
// them, plus the run-time lists the path finder fills (cells and portals of each sector). Sector
// numbers index the sector table (0 = no sector); group n is entry n - 1 of the group table.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt2.h"
#include "SIMU/SimuBase/sbPublicDefinitions.h"
#include "SIMU/SimuBase/sbSector.h"
#include "SIMU/SimuBase/sbSectorGroup.h"

#include <cstdint>
#include <set>

class kxStreamIO;
class sbCellManager;
struct sbPortal;

class sbSectorGroupInfo
{
public:
    static constexpr uint8_t VERSION = 8;           // block version written
    static constexpr uint32_t SECTORS_RESERVED = 200;

    using GroupSet = std::set<uint16_t, std::less<uint16_t>, kxSTLAllocator<uint16_t>>;

    explicit sbSectorGroupInfo(uint8_t movementClass = sbMOVEMENT_NONE);
    ~sbSectorGroupInfo(); // Clear
    sbSectorGroupInfo(const sbSectorGroupInfo&) = delete;
    sbSectorGroupInfo& operator=(const sbSectorGroupInfo&) = delete;

    // Stores the grid and its size and sizes the passage masks to width rows of height zero bytes.
    void Init(sbCellManager* grid, uint16_t width, uint16_t height);
    // Frees every portal and empties every table (keeping 200 sector slots reserved).
    void Clear();

    // Adds the link (other group, value) to both cells' groups when the cells (outside the grid:
    // nothing) lie in two different nonzero sectors of this class that belong to two different
    // nonzero groups.
    void LinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value);
    // Removes from each of the two groups one link to the other with that value.
    void UnlinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value);
    // Whether group b can be reached from group a over the links (breadth first, lowest number
    // first). Same number: true. A number outside the group table has no links.
    bool AreGroupsConnected(uint16_t a, uint16_t b);

    // The sector of this class of a cell (human sector for people, vehicle sector otherwise).
    uint16_t GetCellSector(const sbCell& cell) const;
    sbSector* GetSector(uint32_t number);      // null for a number outside the table
    sbSectorGroup* GetGroup(uint32_t number);  // group n is entry n - 1; null for 0 or outside

    // The block (version 8) in the stream's direction: BEGIN, version, passage masks (x outer, y
    // inner), sector, portal and (version 8 on) group counts, the portals, sectors and groups as
    // blocks, the grappling cells (u32 count, x and y as i32, version 7 on), END. Reading resolves the
    // portal cells and zeroes (with one report) every sector's group number outside the group table.
    // Versions below 6 are read in their older layout and reported as needing new sectors; below 7
    // the missing grappling data is reported. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    uint8_t GetMovementClass() const { return m_movementClass; }
    kxVector<sbPortal*>& GetPortals() { return m_portals; }
    kxVector<sbSector>& GetSectors() { return m_sectors; }
    kxVector<sbSectorGroup>& GetGroups() { return m_groups; }
    kxVector<kxVector<uint8_t>>& GetPassageMasks() { return m_passages; }
    kxVector<kxVector<sbCellWork*>>& GetSectorCells() { return m_sectorCells; }
    kxVector<kxVector<sbPortal*>>& GetSectorPortals() { return m_sectorPortals; }
    kxVector<mmPnt2<int32_t>>& GetGrapplingCells() { return m_grappling; }
    // Passage mask of a cell; 0 outside the masks.
    uint8_t GetPassage(int32_t x, int32_t y) const;
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }

private:
    bool SerializeMasks(kxStreamIO& stream, bool reading);
    bool ReadOldLayout(kxStreamIO& stream);
    void ResolvePortals();
    void ResizePortals(uint32_t count);
    void ValidateGroups();

    kxVector<kxVector<uint8_t>> m_passages;
    kxVector<sbSector> m_sectors;
    kxVector<sbSectorGroup> m_groups;
    kxVector<kxVector<sbCellWork*>> m_sectorCells;
    kxVector<kxVector<sbPortal*>> m_sectorPortals;
    uint8_t m_movementClass;
    uint16_t m_width;
    uint16_t m_height;
    sbCellManager* m_grid;
    kxVector<mmPnt2<int32_t>> m_grappling;
    GroupSet m_visited;
    GroupSet m_frontier;
    kxVector<sbPortal*> m_portals; // owned
};
