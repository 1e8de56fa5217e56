/*
 * Answers whether two cells are connected by following cell to sector number to sector group to
 * group links, and leaves whatever that chain cannot prove to an installed callback. Init builds
 * one info per movement class over the grid; queries, passage changes, fire counts and Serialize
 * all reach the infos through GetGroupInfo, so they find none before Init or after Clear. Sector
 * numbers live in the grid's cells while the tables they index live in the infos, which is why
 * ValidateCellSectors has to run once both have been read.
 */
#include "SIMU/SimuBase/sbSectorManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <vector>

sbSectorManager* sbSectorManager::s_current = nullptr;
sbSectorManager::ConnectivityCallback sbSectorManager::s_connectivity = nullptr;
void* sbSectorManager::s_connectivityContext = nullptr;

namespace
{
void NoDisc(int32_t, int32_t, uint16_t, void*)
{
}

// Entries facing each other across the centre differ by 4 (4 and 0, 5 and 1, 6 and 2, 3 and 7),
// the same rule for opposite directions that SetPassage applies.
constexpr int32_t kDirections[3][3] = {{4, 5, 6}, {3, sbSectorManager::NO_DIRECTION, 7}, {2, 1, 0}};

// Neighbours in the order the work bit grows.
constexpr int32_t kRingX[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int32_t kRingY[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

// Gives null for uid 0, while there is no UID controller, and for an object that is not a
// weEntity; AreCellsConnected then uses the vehicle sectors.
weEntity* FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid));
}
} // namespace

// Last indexes of -1 keep GetCellWork returning null until Init has sized the table.
sbSectorManager::sbSectorManager()
    : m_width(0), m_height(0), m_sectorsValid(0), m_movementClass(sbMOVEMENT_PEOPLE), m_currentInfo(nullptr),
      m_grid(nullptr), m_lastX(-1), m_lastY(-1), m_directions{}
{
}

sbSectorManager::~sbSectorManager()
{
    for (sbSectorGroupInfo* info : m_infos)
        delete info;
    m_infos.clear();
    if (s_current == this)
        s_current = nullptr;
}

bool sbSectorManager::Init(sbCellManager* grid)
{
    Clear();
    if (!grid)
        return false;
    m_grid = grid;
    m_width = grid->GetWidth();
    m_height = grid->GetHeight();
    m_lastX = int32_t(m_width) - 1;
    m_lastY = int32_t(m_height) - 1;
    // The position in m_infos is the movement class number, so people must be pushed first and
    // vehicles second.
    m_infos.push_back(new sbSectorGroupInfo(sbMOVEMENT_PEOPLE));
    m_infos.push_back(new sbSectorGroupInfo(sbMOVEMENT_VEHICLES));
    for (sbSectorGroupInfo* info : m_infos)
        info->Init(grid, m_width, m_height);
    // Takes its pointer from m_infos, so it has to come after both infos exist.
    SetMovementClass(sbMOVEMENT_PEOPLE);
    for (auto& work : m_work)
        work.assign(m_width, kxVector<uint8_t>(m_height, 0));
    m_cellWork.assign(m_width, kxVector<sbCellWork>(m_height));
    // Each record keeps a pointer to the grid's own cell, so the table holds only while the grid
    // leaves its cells in place.
    for (uint16_t x = 0; x < m_width; ++x)
        for (uint16_t y = 0; y < m_height; ++y)
            m_cellWork[x][y] = sbCellWork{x, y, grid->GetCell(x, y)};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            m_directions[i][j] = kDirections[i][j];
    grid->SetDiscCallbacks(&NoDisc, &NoDisc, this);
    return true;
}

void sbSectorManager::Release()
{
    Clear();
    // If another user has since been installed on the same grid, the pointer no longer matches and
    // its callbacks stay.
    if (m_grid && m_grid->GetDiscCallbackUser() == this)
        m_grid->SetDiscCallbacks(nullptr, nullptr, nullptr);
}

void sbSectorManager::Clear()
{
    for (sbSectorGroupInfo* info : m_infos)
    {
        info->Clear();
        delete info;
    }
    m_infos.clear();
    m_currentInfo = nullptr;
    s_current = this;
    // The grids keep their dimensions and only lose their values; before Init they have no rows
    // and nothing happens.
    for (auto& work : m_work)
        for (auto& row : work)
            std::fill(row.begin(), row.end(), uint8_t(0));
    m_sectorsValid = 0;
}

void sbSectorManager::SetMovementClass(uint8_t movementClass)
{
    m_movementClass = movementClass;
    m_currentInfo = GetGroupInfo(movementClass);
}

sbSectorGroupInfo* sbSectorManager::GetGroupInfo(uint8_t movementClass) const
{
    return movementClass < m_infos.size() ? m_infos[movementClass] : nullptr;
}

sbCellWork* sbSectorManager::GetCellWork(int32_t x, int32_t y)
{
    // As unsigned, x = -1 becomes 4294967295 and exceeds every real last index. The signed tests
    // are needed for an empty table: a last index of -1 would convert to that same value and let
    // every x through.
    if (uint32_t(x) > uint32_t(m_lastX) || uint32_t(y) > uint32_t(m_lastY) || m_lastX < 0 || m_lastY < 0)
        return nullptr;
    return &m_cellWork[size_t(x)][size_t(y)];
}

void sbSectorManager::SetPassage(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t direction,
                                 uint8_t movementClass, bool open)
{
    sbSectorGroupInfo* info = GetGroupInfo(movementClass);
    if (!info || direction < 0 || direction > 7)
        return;
    kxVector<kxVector<uint8_t>>& masks = info->GetPassageMasks();
    auto at = [&](int32_t x, int32_t y) -> uint8_t* {
        if (x < 0 || y < 0 || size_t(x) >= masks.size() || size_t(y) >= masks[size_t(x)].size())
            return nullptr;
        return &masks[size_t(x)][size_t(y)];
    };
    // Both cells are found before either mask changes, so a pair reaching over the edge never ends
    // up changed on one side only.
    uint8_t* a = at(ax, ay);
    uint8_t* b = at(bx, by);
    if (!a || !b)
        return;
    // Cell B gets the opposite direction: direction 6 gives bit 6 (64) for A and, as (6 + 4) % 8 =
    // 2, bit 2 (4) for B.
    const uint8_t bitA = uint8_t(1u << direction);
    const uint8_t bitB = uint8_t(1u << ((direction + 4) % 8));
    if (open)
    {
        *a |= bitA;
        *b |= bitB;
    }
    else
    {
        *a &= uint8_t(~bitA);
        *b &= uint8_t(~bitB);
    }
}

void sbSectorManager::LinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value,
                                        uint8_t movementClass)
{
    if (sbSectorGroupInfo* info = GetGroupInfo(movementClass))
        info->LinkGroupsByCells(ax, ay, bx, by, value);
}

void sbSectorManager::UnlinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value,
                                          uint8_t movementClass)
{
    if (sbSectorGroupInfo* info = GetGroupInfo(movementClass))
        info->UnlinkGroupsByCells(ax, ay, bx, by, value);
}

bool sbSectorManager::ArePositionsConnected(const mmPnt3<float>& a, const mmPnt3<float>& b, uint32_t entityUID)
{
    const sbCell* cellA = m_grid ? m_grid->GetCell(sbWorldToCell(a.x), sbWorldToCell(a.y)) : nullptr;
    const sbCell* cellB = m_grid ? m_grid->GetCell(sbWorldToCell(b.x), sbWorldToCell(b.y)) : nullptr;
    return AreCellsConnected(cellA, cellB, entityUID);
}

bool sbSectorManager::Fallback(const sbCell* a, const sbCell* b, weEntity* entity) const
{
    return s_connectivity ? s_connectivity(a, b, entity, s_connectivityContext) : false;
}

bool sbSectorManager::AreCellsConnected(const sbCell* a, const sbCell* b, uint32_t entityUID)
{
    if (!a || !b)
        return false;
    weEntity* entity = FindEntity(entityUID);
    const bool people =
        entity && (entity->GetType() == sbENTITY_FIREMAN || entity->GetType() == sbENTITY_CIVIL);
    sbSectorGroupInfo* info = GetGroupInfo(people ? sbMOVEMENT_PEOPLE : sbMOVEMENT_VEHICLES);
    if (!info)
        return Fallback(a, b, entity);
    const uint16_t sa = people ? a->humanSector : a->vehicleSector;
    const uint16_t sb = people ? b->humanSector : b->vehicleSector;
    const sbSector* sectorA = sa ? info->GetSector(sa) : nullptr;
    const sbSector* sectorB = sb ? info->GetSector(sb) : nullptr;
    if (!sectorA || !sectorB) // no sector (or one outside the table)
        return Fallback(a, b, entity);
    // Group 0 means no group, so two such sectors must not count as sharing one. Equal numbers are
    // settled first, which spares the link search.
    if (sectorA->group && sectorB->group)
    {
        if (sectorA->group == sectorB->group)
            return true;
        if (info->AreGroupsConnected(sectorA->group, sectorB->group))
            return true;
    }
    return Fallback(a, b, entity);
}

// Works in waves: the first pass clears the bit and marks the cells that are not fully open, then
// each wave visits only the neighbours of cells marked by the wave before. With rings = 3 two
// waves follow; with 1 or less only the starting cells stay marked.
void sbSectorManager::ComputeVH(int32_t rings)
{
    if (!m_grid)
        return;
    sbSectorGroupInfo* people = GetGroupInfo(sbMOVEMENT_PEOPLE);
    std::vector<sbCellWork*> frontier, next;
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y)
        {
            sbCell* cell = m_grid->GetCell(x, y);
            sbCellManager::UnmarkCell(cell, sbCELL_WORK);
            if (people && people->GetPassage(x, y) != sbPASSAGE_OPEN)
            {
                sbCellManager::MarkCell(cell, sbCELL_WORK);
                frontier.push_back(GetCellWork(x, y));
            }
        }
    for (int32_t ring = 1; ring < rings; ++ring)
    {
        next.clear();
        for (const sbCellWork* work : frontier)
            for (int32_t i = 0; i < 8; ++i)
            {
                sbCellWork* n = GetCellWork(work->x + kRingX[i], work->y + kRingY[i]);
                // A cell marked before was already grown from at an earlier ring: growing it again
                // would mark nothing new.
                if (!n || (n->cell->flags & sbCELL_WORK))
                    continue;
                // Marking at once keeps a cell that touches two frontier cells from being queued
                // twice.
                sbCellManager::MarkCell(n->cell, sbCELL_WORK);
                next.push_back(n);
            }
        frontier.swap(next);
    }
}

void sbSectorManager::CountFireCell(const sbCell* cell, bool add)
{
    // Ordered by movement class, as m_infos is. A cell with human sector 7 and vehicle sector 0
    // changes only the people count, since 0 names no sector.
    const uint16_t numbers[2] = {cell->humanSector, cell->vehicleSector};
    for (uint8_t movementClass = 0; movementClass < 2; ++movementClass)
    {
        sbSectorGroupInfo* info = GetGroupInfo(movementClass);
        sbSector* sector = (info && numbers[movementClass]) ? info->GetSector(numbers[movementClass]) : nullptr;
        if (!sector)
            continue;
        // The count is unsigned, so the test before the decrement keeps it from wrapping from 0 to
        // 4294967295.
        uint32_t& count = sector->runtime[sbSector::FIRE_CELLS_WORD];
        if (add)
            ++count;
        else if (count > 0)
            --count;
    }
}

void sbSectorManager::OnCellFlagsSet(int32_t, int32_t, uint16_t flags, const sbCell* cell)
{
    // The new flags are not written yet, so a cell that already has any of the passed bits is
    // ignored; setting the fire bit again therefore does not count the cell twice.
    if (!cell || (cell->flags & flags) || !(flags & sbCELL_FIRE_ZONE_1))
        return;
    CountFireCell(cell, true);
}

void sbSectorManager::OnCellFlagsUnset(int32_t, int32_t, uint16_t flags, const sbCell* cell)
{
    // By now the bits have been removed, so the call is ignored when any passed bit is still
    // present.
    if (!cell || (cell->flags & flags) || !(flags & sbCELL_FIRE_ZONE_1))
        return;
    CountFireCell(cell, false);
}

bool sbSectorManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &version))
        return false;
    if (!reading || version >= 5)
    {
        sbSectorGroupInfo* people = GetGroupInfo(sbMOVEMENT_PEOPLE);
        sbSectorGroupInfo* vehicles = GetGroupInfo(sbMOVEMENT_VEHICLES);
        if (!people || !vehicles)
        {
            kxERROR(kxERR_FAILED, "sbSectorManager::Serialize : the sector manager has no sector data");
            return false;
        }
        if (!people->Serialize(stream) || !vehicles->Serialize(stream))
            return false;
        m_sectorsValid = 1;
        return wbSerializeTag(stream, wbTAG_END);
    }

    // An older layout: read past it; the level's sectors must be produced again.
    if (version > 1)
        for (uint32_t i = 0; i < uint32_t(m_width) * m_height; ++i)
        {
            // One byte per cell is dropped, the number of cells coming from this grid's size. The
            // loop's cast keeps the product unsigned: 65535 * 65535 = 4294836225 fits 32 unsigned
            // bits but not a signed 32-bit int.
            uint8_t dropped = 0;
            if (stream.Serialize(&dropped, 1, 1) != 1)
                return false;
        }
    uint32_t sectors = 0, portals = 0;
    if (stream.Serialize(&sectors, sizeof sectors, 1) != 1 || stream.Serialize(&portals, sizeof portals, 1) != 1)
        return false;
    // The 4 in 11 + 4 is the 32-bit word that the last loop reads for each sector, after all the
    // sectors themselves.
    if (!stream.CanRead(17, portals, "sector portals") || !stream.CanRead(11 + 4, sectors, "sectors"))
        return false;
    for (uint32_t i = 0; i < portals; ++i)
    {
        sbPortal portal;
        if (!portal.Serialize(stream))
            return false;
    }
    for (uint32_t i = 0; i < sectors; ++i)
    {
        sbSector sector;
        if (!sector.Serialize(stream))
            return false;
    }
    for (uint32_t i = 0; i < sectors; ++i)
    {
        uint32_t dropped = 0;
        if (stream.Serialize(&dropped, sizeof dropped, 1) != 1)
            return false;
    }
    // An old block read through to its END still returns true, but m_sectorsValid is not set on
    // this path.
    kxERROR(kxERR_FAILED, "Les secteurs ne peuvent être lus,vous devez regénérez les secteurs (n'oubliez pas de "
                          "sauvegarder).");
    return wbSerializeTag(stream, wbTAG_END);
}

void sbSectorManager::ValidateCellSectors()
{
    if (!m_grid)
        return;
    sbSectorGroupInfo* people = GetGroupInfo(sbMOVEMENT_PEOPLE);
    sbSectorGroupInfo* vehicles = GetGroupInfo(sbMOVEMENT_VEHICLES);
    // Valid numbers lie below the table size: with 12 entries, 11 stays and 12 is cleared. Without
    // an info the count is 0, so every nonzero number of that class is cleared.
    const uint32_t humanCount = people ? uint32_t(people->GetSectors().size()) : 0;
    const uint32_t vehicleCount = vehicles ? uint32_t(vehicles->GetSectors().size()) : 0;
    uint32_t badHuman = 0, badVehicle = 0;
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y)
        {
            sbCell* cell = m_grid->GetCell(x, y);
            if (cell->humanSector >= humanCount && cell->humanSector != 0)
            {
                cell->humanSector = 0;
                ++badHuman;
            }
            if (cell->vehicleSector >= vehicleCount && cell->vehicleSector != 0)
            {
                cell->vehicleSector = 0;
                ++badVehicle;
                m_grid->UpdatePixel(x, y);
            }
        }
    if (badHuman)
        kxERROR(kxERR_FAILED, "Grid data : %u cells name a human sector outside the %u sectors; cleared", badHuman,
                humanCount);
    if (badVehicle)
        kxERROR(kxERR_FAILED, "Grid data : %u cells name a vehicle sector outside the %u sectors; cleared",
                badVehicle, vehicleCount);
}

// The pair is shared by all managers and untouched by Clear and the destructor, so the context
// must stay valid until another pair is installed.
void sbSectorManager::s_SetConnectivityCallback(ConnectivityCallback callback, void* context)
{
    s_connectivity = callback;
    s_connectivityContext = context;
}
