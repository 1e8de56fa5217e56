/*
 * Manages the sector data of one movement class: a passage mask per cell, the sectors, the portals
 * between them and the sector groups. Cells name sectors, sectors name groups, and links between
 * groups are added and removed through pairs of cells. Init supplies the grid and its size, which
 * Serialize relies on to size the masks and to resolve the portals' cells. AreGroupsConnected then
 * follows the group links, with two member sets as its working space.
 */
#include "SIMU/SimuBase/sbSectorGroupInfo.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "WORLD/WorldBase/wbTag.h"

namespace
{
// Smallest stored sizes, checked against what the stream holds before a table is sized.
constexpr uint32_t kPortalBytes = 4 + 1 + 8 + 4;
// The 11 bytes of a version 1 sector: tag, version, word, tag. Later versions only add fields, so
// this stays a lower bound for them.
constexpr uint32_t kSectorBytes = 4 + 1 + 2 + 4;
constexpr uint32_t kGroupBytes = 4 + 1 + 2 + 4;
} // namespace

sbSectorGroupInfo::sbSectorGroupInfo(uint8_t movementClass)
    : m_movementClass(movementClass), m_width(0), m_height(0), m_grid(nullptr)
{
    m_sectors.reserve(SECTORS_RESERVED);
    m_sectorCells.reserve(SECTORS_RESERVED);
}

sbSectorGroupInfo::~sbSectorGroupInfo()
{
    Clear();
}

// Masks are indexed [x][y], one column per x, and start closed on all sides. The size given here
// also fixes how many mask bytes Serialize moves, so it has to match the data being read.
void sbSectorGroupInfo::Init(sbCellManager* grid, uint16_t width, uint16_t height)
{
    m_grid = grid;
    m_width = width;
    m_height = height;
    m_passages.assign(width, kxVector<uint8_t>(height, 0));
}

// The portals are owned through raw pointers and have to be deleted before the vector forgets
// them. The grid and the size stay set, so Serialize can still size the masks afterwards.
void sbSectorGroupInfo::Clear()
{
    for (sbPortal* portal : m_portals)
        delete portal;
    m_portals.clear();
    m_passages.clear();
    m_sectors.clear();
    m_sectors.reserve(SECTORS_RESERVED);
    m_groups.clear();
    m_sectorCells.clear();
    m_sectorCells.reserve(SECTORS_RESERVED);
    m_sectorPortals.clear();
    m_grappling.clear();
}

// Cells beyond the border, and every cell after Clear, read as closed, so a caller may ask for
// neighbours without a range check.
uint8_t sbSectorGroupInfo::GetPassage(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || size_t(x) >= m_passages.size() || size_t(y) >= m_passages[size_t(x)].size())
        return 0;
    return m_passages[size_t(x)][size_t(y)];
}

uint16_t sbSectorGroupInfo::GetCellSector(const sbCell& cell) const
{
    return m_movementClass == sbMOVEMENT_PEOPLE ? cell.humanSector : cell.vehicleSector;
}

// The pointer leads into the vector and holds only until the sector table is resized or cleared.
// Number 0 gives the table's first entry, not null, so callers for whom 0 means no sector have to
// test for it.
sbSector* sbSectorGroupInfo::GetSector(uint32_t number)
{
    return number < m_sectors.size() ? &m_sectors[number] : nullptr;
}

// Group numbers are 1-based: number 3 is m_groups[2], and 0, which stands for no group, gives
// null.
sbSectorGroup* sbSectorGroupInfo::GetGroup(uint32_t number)
{
    return number >= 1 && number <= m_groups.size() ? &m_groups[number - 1] : nullptr;
}

// Links the groups of two cells in both directions, so that a search can cross from either side.
// Nothing happens when a cell is outside the grid, has no sector or no group, or when both cells
// share a sector or group. Each successful call adds one more copy of the link, to be taken back
// by one UnlinkGroupsByCells with the same value.
void sbSectorGroupInfo::LinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value)
{
    const sbCell* a = m_grid ? m_grid->GetCell(ax, ay) : nullptr;
    const sbCell* b = m_grid ? m_grid->GetCell(bx, by) : nullptr;
    if (!a || !b)
        return;
    const uint16_t sa = GetCellSector(*a);
    const uint16_t sb = GetCellSector(*b);
    if (sa == sb || sa == 0 || sb == 0)
        return;
    const sbSector* sectorA = GetSector(sa);
    const sbSector* sectorB = GetSector(sb);
    if (!sectorA || !sectorB || sectorA->group == 0 || sectorB->group == 0 || sectorA->group == sectorB->group)
        return;
    sbSectorGroup* groupA = GetGroup(sectorA->group);
    sbSectorGroup* groupB = GetGroup(sectorB->group);
    if (!groupA || !groupB)
        return;
    groupA->AddLink(sectorB->group, value);
    groupB->AddLink(sectorA->group, value);
}

// Takes back one link in each direction. The groups are looked up anew from the cells, so this has
// to run before the cells' sectors or the sectors' groups are renumbered. For a pair that shares a
// group there is no link to find, and nothing changes.
void sbSectorGroupInfo::UnlinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value)
{
    const sbCell* a = m_grid ? m_grid->GetCell(ax, ay) : nullptr;
    const sbCell* b = m_grid ? m_grid->GetCell(bx, by) : nullptr;
    if (!a || !b)
        return;
    const sbSector* sectorA = GetSector(GetCellSector(*a));
    const sbSector* sectorB = GetSector(GetCellSector(*b));
    if (!sectorA || !sectorB)
        return;
    if (sbSectorGroup* groupA = GetGroup(sectorA->group))
        groupA->RemoveLink(sectorB->group, value);
    if (sbSectorGroup* groupB = GetGroup(sectorB->group))
        groupB->RemoveLink(sectorA->group, value);
}

// Searches the group links outward from a. With links 1-2 and 2-5, asking for 1 and 5 visits 1,
// queues 2 and then finds 5 among the links of 2. Equal numbers count as connected without any
// lookup, even 0. The working sets are members, so two searches on one object must not overlap.
bool sbSectorGroupInfo::AreGroupsConnected(uint16_t a, uint16_t b)
{
    if (a == b)
        return true;
    const sbSectorGroup* start = GetGroup(a);
    if (start && start->HasLink(b))
        return true;
    m_visited.clear();
    m_frontier.clear();
    m_frontier.insert(a);
    while (!m_frontier.empty())
    {
        const uint16_t number = *m_frontier.begin();
        m_frontier.erase(m_frontier.begin());
        if (!m_visited.insert(number).second)
            continue;
        const sbSectorGroup* group = GetGroup(number);
        // A number without a table entry has no links to follow, so the search goes on with the
        // rest.
        if (!group)
            continue;
        if (number == b || group->HasLink(b))
            return true;
        // Links run both ways, so each neighbour points back; skipping visited groups lets the
        // search come to an end.
        for (const auto& link : group->links)
            if (m_visited.find(link.first) == m_visited.end())
                m_frontier.insert(link.first);
    }
    return false;
}

// Only coordinates are stored, so this has to follow every read of the portals. Without a grid
// both pointers become null.
void sbSectorGroupInfo::ResolvePortals()
{
    for (sbPortal* portal : m_portals)
    {
        portal->cellA = m_grid ? m_grid->GetCell(portal->ax, portal->ay) : nullptr;
        portal->cellB = m_grid ? m_grid->GetCell(portal->bx, portal->by) : nullptr;
    }
}

// Grows or shrinks the table at its end. Portals that stay keep their address and their old
// contents until the caller reads over them.
void sbSectorGroupInfo::ResizePortals(uint32_t count)
{
    while (m_portals.size() > count)
    {
        delete m_portals.back();
        m_portals.pop_back();
    }
    while (m_portals.size() < count)
        m_portals.push_back(new sbPortal());
}

void sbSectorGroupInfo::ValidateGroups()
{
    uint32_t invalid = 0;
    // A group equal to the table size is still valid because numbers are 1-based: with 4 groups, 4
    // stays and 5 becomes 0.
    for (sbSector& sector : m_sectors)
        if (sector.group > m_groups.size())
        {
            sector.group = 0;
            ++invalid;
        }
    if (invalid)
        kxERROR(kxERR_FAILED, "Sector data : %u sectors of class %u name a group outside the %u groups; cleared",
                invalid, unsigned(m_movementClass), unsigned(m_groups.size()));
}

// The stream holds no size for the masks: width x height bytes are moved, 6000 for a 100 x 60
// grid, so both sides have to agree on the size set by Init.
bool sbSectorGroupInfo::SerializeMasks(kxStreamIO& stream, bool reading)
{
    // One column (x) of height bytes is one transfer; an emptied table writes zeros.
    if (reading || m_passages.size() != m_width)
        m_passages.resize(m_width);
    for (uint32_t x = 0; x < m_width; ++x)
    {
        kxVector<uint8_t>& column = m_passages[x];
        // The transfer needs a buffer of exactly m_height bytes; a column of another length is
        // replaced by closed masks first.
        if (column.size() != m_height)
            column.assign(m_height, 0);
        if (m_height && stream.Serialize(column.data(), 1, m_height) != m_height)
            return false;
    }
    return true;
}

// Reads blocks older than version 6: masks, both counts, portals, sectors, then one extra word per
// sector. The tables are filled, but the message still asks the user to regenerate the sectors.
bool sbSectorGroupInfo::ReadOldLayout(kxStreamIO& stream)
{
    if (!SerializeMasks(stream, true))
        return false;
    uint32_t sectors = 0, portals = 0;
    if (stream.Serialize(&sectors, sizeof sectors, 1) != 1 || stream.Serialize(&portals, sizeof portals, 1) != 1)
        return false;
    // Each sector needs 4 bytes more than its block here, 11 + 4 = 15, for its word in the
    // trailing list.
    if (!stream.CanRead(kPortalBytes, portals, "sector portals") ||
        !stream.CanRead(kSectorBytes + 4, sectors, "sectors"))
        return false;
    ResizePortals(portals);
    for (sbPortal* portal : m_portals)
        if (!portal->Serialize(stream))
            return false;
    m_sectors.assign(sectors, sbSector());
    for (sbSector& sector : m_sectors)
        if (!sector.Serialize(stream))
            return false;
    // The words are not kept, but they have to be consumed for the END tag to be found in its
    // place.
    for (uint32_t i = 0; i < sectors; ++i)
    {
        uint32_t dropped = 0;
        if (stream.Serialize(&dropped, sizeof dropped, 1) != 1)
            return false;
    }
    ResolvePortals();
    kxERROR(kxERR_FAILED, "Erreur non fatale : Les secteurs ne peuvent être lus,vous devez regénérez les secteurs "
                          "(n'oubliez pas de sauvegarder ensuite). Cliquer sur ignorer");
    return wbSerializeTag(stream, wbTAG_END);
}

// One path serves both directions. When writing, the counts come from the tables; when reading,
// the stream overwrites them and the tables are sized before the shared loops run. The order is
// fixed by the format: masks, counts, portals, sectors, groups from version 8 on, grappling cells
// from version 7 on.
bool sbSectorGroupInfo::Serialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &version))
        return false;
    if (reading && version < 6)
        return ReadOldLayout(stream);

    if (!SerializeMasks(stream, reading))
        return false;
    uint32_t sectors = uint32_t(m_sectors.size());
    uint32_t portals = uint32_t(m_portals.size());
    uint32_t groups = uint32_t(m_groups.size());
    // The sector count comes before the portal count, although the portal blocks precede the
    // sector blocks.
    if (stream.Serialize(&sectors, sizeof sectors, 1) != 1 || stream.Serialize(&portals, sizeof portals, 1) != 1)
        return false;
    if (version >= 8 && stream.Serialize(&groups, sizeof groups, 1) != 1)
        return false;
    if (reading)
    {
        // The counts come from the stream, so they are checked against what it can still deliver
        // before memory is taken for them.
        if (!stream.CanRead(kPortalBytes, portals, "sector portals") ||
            !stream.CanRead(kSectorBytes, sectors, "sectors") ||
            (version >= 8 && !stream.CanRead(kGroupBytes, groups, "sector groups")))
            return false;
        m_sectors.resize(sectors);
        ResizePortals(portals);
        if (version >= 8)
            m_groups.resize(groups);
    }
    for (sbPortal* portal : m_portals)
        if (!portal->Serialize(stream))
            return false;
    for (sbSector& sector : m_sectors)
        if (!sector.Serialize(stream))
            return false;
    if (version >= 8)
        for (sbSectorGroup& group : m_groups)
            if (!group.Serialize(stream))
                return false;
    if (reading)
    {
        // Both steps need complete tables: the portals their coordinates, the check the sectors'
        // group numbers and the size of the group table.
        ResolvePortals();
        if (version >= 8) // older data stores no group table to check against
            ValidateGroups();
    }

    if (version >= 7)
    {
        uint32_t count = uint32_t(m_grappling.size());
        if (stream.Serialize(&count, sizeof count, 1) != 1)
            return false;
        if (reading)
        {
            // Each cell is two 4-byte coordinates, hence 8 bytes.
            if (!stream.CanRead(8, count, "grappling cells"))
                return false;
            m_grappling.resize(count);
        }
        for (mmPnt2<int32_t>& cell : m_grappling)
            if (stream.Serialize(&cell.x, sizeof cell.x, 1) != 1 || stream.Serialize(&cell.y, sizeof cell.y, 1) != 1)
                return false;
    }
    else if (reading)
        kxERROR(kxERR_FAILED, "Erreur non fatale : Régénérez les sectors pour avoir le déplacement grappin. "
                              "Cliquez sur Ignorer pour continuer");
    return wbSerializeTag(stream, wbTAG_END);
}
