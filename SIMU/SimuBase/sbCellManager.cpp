/*
 * Keeps the level's floor grid: the cells, an on-demand record per cell for its flags and
 * entities, and an occupancy image for path smoothing. Flag changes go through SetCellFlag and
 * UnsetCellFlag, which keep record, sector manager, dirty mark and image in step; the static flags
 * build on them. Init must succeed first, since it makes the pool that the records come from.
 * FindFreePosition and CollectEntities look at the cells first and at records only where the flags
 * call for it. ComputeCellHeights fills the ground heights from a scene, and Serialize carries the
 * cells and static flags.
 */
#include "SIMU/SimuBase/sbCellManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmArray2RasterFunc.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbGridDrawRasterFunc.h"
#include "SIMU/SimuBase/sbGridEraseRasterFunc.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "WORLD/WorldBase/wbMemoryPool.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace
{
constexpr float kPickFrom = 10000.0f; // height of the height rays, world units
constexpr uint32_t kHeightPickMask = sbPICK_CELL_HEIGHTS;
// Added on top of the higher neighbour of a raised opening, in world units.
constexpr float kOpeningRaise = 80.0f;
// Largest height difference left standing between two height-limited neighbours.
constexpr float kHeightStep = 150.0f;

// Side neighbours in the order the height passes visit them.
constexpr int32_t kSideX[4] = {-1, 1, 0, 0};
constexpr int32_t kSideY[4] = {0, 0, -1, 1};
} // namespace

// Orders by unique id so that the order does not hang on memory addresses; a null entity counts as
// id 0. The address only breaks ties, which keeps two distinct entities of equal id from being
// taken for one.
bool sbEntityUIDLess::operator()(const weEntity* a, const weEntity* b) const
{
    const uint32_t ua = a ? a->GetUID() : 0;
    const uint32_t ub = b ? b->GetUID() : 0;
    if (ua != ub)
        return ua < ub;
    return std::less<const weEntity*>()(a, b);
}

// The flag word is part of the key, so one cell may hold several entries with different words.
// This order is also the order in which Serialize writes them.
bool sbCellManager::StaticFlag::operator<(const StaticFlag& b) const
{
    if (x != b.x)
        return x < b.x;
    if (y != b.y)
        return y < b.y;
    return flags < b.flags;
}

sbCellManager::sbCellManager()
    : m_pool(nullptr), m_width(0), m_height(0), m_propertiesCount(0), m_sectorsDirty(1), m_eraseDisc(nullptr),
      m_drawDisc(nullptr), m_discUser(nullptr), m_picker(nullptr)
{
    m_paintRasters.reserve(40);
}

sbCellManager::~sbCellManager()
{
    // Runs while the cells still exist, because the records it destroys were built on pointers to
    // them. Release leaves m_cells alone, hence the separate Free.
    sbCellManager::Release();
    m_cells.Free();
}

bool sbCellManager::Init(int32_t sizeX, int32_t sizeY)
{
    // The upper bound is that of the 16-bit members that store the sizes.
    if (sizeX < 1 || sizeY < 1 || sizeX > UINT16_MAX || sizeY > UINT16_MAX)
    {
        kxERROR(kxERR_FAILED, "sbCellManager::Init : invalid grid size %d x %d", sizeX, sizeY);
        return false;
    }
    // The sizes come from the mission file: a grid the game could not hold is refused before anything
    // is allocated.
    const uint64_t cells = uint64_t(sizeX) * uint64_t(sizeY);
    // The product is taken in 64 bits: 65535 x 65535 is 4,294,836,225, too much for an int32_t.
    if (cells > MAX_CELLS)
    {
        kxERROR(kxERR_FAILED,
                "sbCellManager::Init : grid size %d x %d holds %llu cells (about %llu MB), more than a level may "
                "hold (%u cells): refused",
                sizeX, sizeY, static_cast<unsigned long long>(cells),
                static_cast<unsigned long long>((cells * BYTES_PER_CELL) >> 20), MAX_CELLS);
        return false;
    }
    // Has to come before the new sizes are stored: Release walks the records with the old width
    // and height.
    if (m_pool || m_picker) // a second Init starts from a clean grid
        Release();
    m_width = static_cast<uint16_t>(sizeX);
    m_height = static_cast<uint16_t>(sizeY);
    m_cells.Free();
    if (!m_cells.Resize(m_width, m_height) || !m_properties.Resize(m_width, m_height))
    {
        m_cells.Free();
        m_properties.Free();
        m_width = m_height = 0;
        return false;
    }
    // A null slot means that the cell has no record; CreateProperties fills it when the first flag
    // is set.
    for (uint32_t i = 0; i < uint32_t(m_width) * m_height; ++i)
    {
        m_cells.GetData()[i] = sbCell();
        m_properties.GetData()[i] = nullptr;
    }

    // The pool must stand before the border is blocked below, since each SetCellFlag there takes a
    // record from it.
    m_pool = kxMakeOwner<wbMemoryPool>();
    m_pool->Init(sizeof(sbCellProperties), PROPERTIES_GROWTH);
    m_image.Resize(m_width, m_height);

    // The outermost cells are blocked on all four sides. A corner belongs to a row and a column
    // and so gets the flag twice.
    for (int32_t x = 0; x < m_width; ++x)
    {
        SetCellFlag(x, 0, sbCELL_BLOCKED, nullptr);
        SetCellFlag(x, m_height - 1, sbCELL_BLOCKED, nullptr);
    }
    for (int32_t y = 0; y < m_height; ++y)
    {
        SetCellFlag(0, y, sbCELL_BLOCKED, nullptr);
        SetCellFlag(m_width - 1, y, sbCELL_BLOCKED, nullptr);
    }
    m_picker = kxMakeOwner<sbScenePicker>();
    return true;
}

// The records go first, as their destructors and their return to the pool need both the pool and
// the slot array. The cells, the sizes and the paint rasters are left as they are.
void sbCellManager::Release()
{
    DestroyAllProperties();
    m_properties.Free();
    m_pool.reset();
    m_propertiesCount = 0;
    m_staticFlags.clear();
    m_picker.reset();
    m_image.Free();
}

sbCell* sbCellManager::GetCell(int32_t x, int32_t y) const
{
    return IsInside(x, y) ? m_cells.Get(uint32_t(x), uint32_t(y)) : nullptr;
}

// Null has three causes: a cell outside the grid, a slot array already freed, or a cell without a
// record.
sbCellProperties* sbCellManager::GetCellProperties(int32_t x, int32_t y) const
{
    if (!IsInside(x, y) || !m_properties.GetData())
        return nullptr;
    return *m_properties.Get(uint32_t(x), uint32_t(y));
}

// The caller must have checked that (x, y) is inside and its slot empty, as SetCellFlag does; an
// older record would be overwritten and lost. The record is built in pool memory and tied to its
// cell, whose flags it then manages.
sbCellProperties* sbCellManager::CreateProperties(int32_t x, int32_t y)
{
    void* node = m_pool ? m_pool->Alloc() : nullptr;
    if (!node) // the pool has reported why
        return nullptr;
    auto* record = new (node) sbCellProperties(GetCell(x, y));
    *m_properties.Get(uint32_t(x), uint32_t(y)) = record;
    ++m_propertiesCount;
    return record;
}

void sbCellManager::DestroyProperties(int32_t x, int32_t y)
{
    // A reference, so that the null assigned below lands in the grid itself. The slot must hold a
    // record.
    sbCellProperties*& slot = *m_properties.Get(uint32_t(x), uint32_t(y));
    // The pool hands out raw memory, so the destructor is called by hand before the node goes
    // back.
    slot->~sbCellProperties();
    m_pool->Free(slot);
    slot = nullptr;
    --m_propertiesCount;
}

void sbCellManager::DestroyAllProperties()
{
    if (!m_properties.GetData())
        return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if (*m_properties.Get(uint32_t(x), uint32_t(y)))
                DestroyProperties(x, y);
}

// The first matching test wins, so the order is a ranking: a cell with occupation type 2 and fire
// zone 1 gives 224, not 192. A cell without a vehicle sector gives 254 whatever its flags.
uint8_t sbCellManager::PixelValue(const sbCell& cell)
{
    if (cell.vehicleSector == 0)
        return 254;
    if (cell.flags & sbCELL_BLOCKED)
        return 254;
    if (cell.flags & sbCELL_OCCUPATION_2)
        return 224;
    if (cell.flags & sbCELL_FIRE_ZONE_1)
        return 192;
    if (cell.flags & sbCELL_FIRE_ZONE_2)
        return 160;
    return 0;
}

void sbCellManager::UpdatePixel(int32_t x, int32_t y)
{
    const sbOccupancyImage& image = m_image;
    // The image is checked by its own size as well, because it is resized and freed separately
    // from the grid.
    if (!IsInside(x, y) || uint32_t(x) >= image.GetImage().GetWidth() || uint32_t(y) >= image.GetImage().GetHeight())
        return;
    m_image.SetPixel(uint32_t(x), uint32_t(y), PixelValue(*GetCell(x, y)));
}

// Outside the grid nothing happens. The entity is optional; with null the flag is set without an
// owner, as for the border and the static flags.
void sbCellManager::SetCellFlag(int32_t x, int32_t y, uint16_t flags, weEntity* entity)
{
    sbCell* cell = GetCell(x, y);
    if (!cell)
        return;
    sbSectorManager* sectors = sbSectorManager::s_GetCurrent();
    // The current sector manager may work on another grid, and then it must not hear of this one's
    // cells.
    if (sectors && sectors->GetCellGrid() == this) // before the flags change
        sectors->OnCellFlagsSet(x, y, flags, cell);
    sbCellProperties* record = GetCellProperties(x, y);
    if (!record && !(record = CreateProperties(x, y)))
        return;
    record->AddFlags(flags);
    // Judged by the flags asked for, not by a real change: setting sbCELL_BLOCKED on a blocked
    // cell marks the sectors dirty too.
    if (flags & sbCELL_SECTOR_FLAGS)
        m_sectorsDirty = 1;
    if (entity)
        record->AddEntity(entity);
    UpdatePixel(x, y);
}

// Mirror of SetCellFlag. A cell without a record has nothing to take back, so the call ends there.
void sbCellManager::UnsetCellFlag(int32_t x, int32_t y, uint16_t flags, weEntity* entity)
{
    sbCellProperties* record = GetCellProperties(x, y);
    if (!record)
        return;
    // Fetched now because the record may be destroyed below, while the sector manager still needs
    // the cell afterwards.
    sbCell* cell = record->GetCell();
    record->RemoveFlags(flags);
    if (flags & sbCELL_SECTOR_FLAGS)
        m_sectorsDirty = 1;
    if (entity)
        record->RemoveEntity(entity);
    // A record lives only as long as it has something to hold; its node goes back to the pool for
    // another cell.
    if (record->IsEmpty())
        DestroyProperties(x, y);
    sbSectorManager* sectors = sbSectorManager::s_GetCurrent();
    if (sectors && sectors->GetCellGrid() == this) // after the flags changed
        sectors->OnCellFlagsUnset(x, y, flags, cell);
    UpdatePixel(x, y);
}

// The work bit is written straight into the cell, with no record, sector notice or pixel update,
// so it suits short-lived marks. Any other word, even one that merely includes the work bit, is
// refused, since it would bypass that bookkeeping.
void sbCellManager::MarkCell(sbCell* cell, uint16_t flags)
{
    if (!cell)
        return;
    if (flags != sbCELL_WORK)
    {
        kxERROR(kxERR_FAILED, "Flag not allowed. Use SetCellFlag function");
        return;
    }
    cell->flags |= sbCELL_WORK;
}

void sbCellManager::UnmarkCell(sbCell* cell, uint16_t flags)
{
    if (!cell)
        return;
    if (flags != sbCELL_WORK)
    {
        kxERROR(kxERR_FAILED, "Flag not allowed. Use UnsetCellFlag function");
        return;
    }
    cell->flags &= static_cast<uint16_t>(~sbCELL_WORK);
}

// The set remembers what was placed, so adding the same entry twice sets the flag once and a
// single removal takes it back.
void sbCellManager::AddStaticCellFlag(int32_t x, int32_t y, uint16_t flags)
{
    if (!m_staticFlags.insert(StaticFlag{x, y, flags}).second)
        return;
    SetCellFlag(x, y, flags, nullptr);
}

void sbCellManager::RemoveStaticCellFlag(int32_t x, int32_t y, uint16_t flags)
{
    // Only an entry placed as static is taken back; a flag set by an entity is not touched through
    // here.
    if (m_staticFlags.erase(StaticFlag{x, y, flags}) == 0)
        return;
    UnsetCellFlag(x, y, flags, nullptr);
}

uint16_t sbCellManager::OccupationTypeToFlag(uint32_t occupationType)
{
    switch (occupationType)
    {
    case 0:
        return sbCELL_BLOCKED;
    case 1:
        return sbCELL_OCCUPATION_1;
    case 2:
        return sbCELL_OCCUPATION_2;
    case 4:
        return sbCELL_OPENING_RAISED;
    case 5:
        return sbCELL_OPENING;
    default:
        // Type 3 and unknown types carry no flag.
        return 0;
    }
}

// Gives the same values as PixelValue, but for exactly one flag: a combined word such as 0x0003
// matches no case and gives 0.
uint8_t sbCellManager::FlagToImageValue(uint16_t flag)
{
    switch (flag)
    {
    case sbCELL_BLOCKED:
        return 254;
    case sbCELL_FIRE_ZONE_1:
        return 192;
    case sbCELL_FIRE_ZONE_2:
        return 160;
    case sbCELL_OCCUPATION_2:
        return 224;
    default:
        return 0;
    }
}

// Blocked and outside cells are never free, and a cell without a record has no entity to object.
// Otherwise items, firemen, fire vehicles and civilians occupy the cell, hot points count only if
// a heat or life test is asked for and the hook says they reach the position, and other types are
// ignored.
bool sbCellManager::IsCellFree(uint32_t asker, int32_t x, int32_t y, const mmPnt3<float>& position,
                               uint32_t testBits) const
{
    const sbCell* cell = GetCell(x, y);
    if (!cell || (cell->flags & sbCELL_BLOCKED))
        return false;
    const sbCellProperties* record = GetCellProperties(x, y);
    if (!record)
        return true;
    for (weEntity* entity : record->GetEntities())
    {
        if (!entity || (asker != 0 && entity->GetUID() == asker)) // 0 asks for nobody in particular
            continue;
        switch (entity->GetType())
        {
        case sbENTITY_ITEM:
        case sbENTITY_FIREMAN:
        case sbENTITY_FIREVEHICLE:
        case sbENTITY_CIVIL:
            return false;
        case sbENTITY_HOTPOINT:
            if ((testBits & (sbFREE_TEST_HEAT | sbFREE_TEST_LIFE)) && sbHookHotPointReaches(entity, position, testBits))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Searches outward from the start, ring by ring, so the first hit lies on the nearest square ring
// that has one. On failure out keeps its former value.
bool sbCellManager::FindFreePosition(mmPnt3<float>& out, const mmPnt3<float>& start, uint32_t asker, uint16_t mask,
                                     ReachCallback reach, void* context, int32_t radius, uint32_t testBits,
                                     uint32_t user) const
{
    const int32_t cx = sbWorldToCell(start.x);
    const int32_t cy = sbWorldToCell(start.y);
    const sbCell* startCell = GetCell(cx, cy);
    if (!startCell)
        return false;
    // The start passes either by having a human sector and none of the masked flags, or by the
    // entity test. It is returned as given, not moved to the cell's centre.
    if (((startCell->flags & mask) == 0 && startCell->humanSector != 0) ||
        IsCellFree(asker, cx, cy, start, testBits))
    {
        out = start;
        return true;
    }
    if (radius < 2) // the ring at the full radius is never searched: nothing to look at
        return false;

    // Rows of 2r + 1 bytes; the buffer keeps the documented 4 (r + 1)^2 bytes, which covers them.
    std::vector<uint8_t> reachMask(size_t(4) * size_t(radius + 1) * size_t(radius + 1), 0);
    // The callback fills the mask for the whole square around the start in one go; the rings below
    // only look it up.
    if (reach)
        reach(cx, cy, asker, reachMask.data(), radius, context, user);
    else
        return false; // an empty mask accepts no cell

    // With radius 3 the rings 1 and 2 are searched, 8 + 16 = 24 cells.
    for (int32_t g = 1; g < radius; ++g)
        for (int32_t x = cx - g; x <= cx + g; ++x)
        {
            const bool side = (x == cx - g || x == cx + g);
            // The two side columns are walked cell by cell, the columns between them only at their
            // ends by a step of 2g. For g = 2 that is 2 x 5 + 3 x 2 = 16 cells, the ring without
            // its inside.
            for (int32_t y = cy - g; y <= cy + g; y += side ? 1 : 2 * g)
            {
                const sbCell* cell = GetCell(x, y);
                if (!cell || cell->humanSector == 0) // outside: blocked, no sector
                    continue;
                if (!reachMask[size_t(ReachMaskIndex(x - cx, y - cy, radius))])
                    continue;
                const mmPnt3<float> candidate(sbCellCentre(x), sbCellCentre(y), cell->height);
                // A cell free of masked flags is taken without looking at its entities; the
                // costlier test is kept for flagged ones.
                if ((cell->flags & mask) && !IsCellFree(asker, x, y, candidate, testBits))
                    continue;
                out = candidate;
                return true;
            }
        }
    return false;
}

// Adds to what out already holds; being a set, it lists an entity painted over many cells once. A
// mask of 0 matches no cell.
void sbCellManager::CollectEntities(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, sbEntitySet& out,
                                    uint16_t mask) const
{
    if (m_width == 0 || m_height == 0)
        return;
    // Both ends are clamped, so a rectangle wholly outside shrinks to the nearest border cells: x
    // from -5 to -2 becomes column 0.
    minX = std::clamp(minX, 0, int32_t(m_width) - 1);
    maxX = std::clamp(maxX, 0, int32_t(m_width) - 1);
    minY = std::clamp(minY, 0, int32_t(m_height) - 1);
    maxY = std::clamp(maxY, 0, int32_t(m_height) - 1);
    for (int32_t x = minX; x <= maxX; ++x)
        for (int32_t y = minY; y <= maxY; ++y)
        {
            if (!(GetCell(x, y)->flags & mask))
                continue;
            if (const sbCellProperties* record = GetCellProperties(x, y))
                for (weEntity* entity : record->GetEntities())
                    out.insert(entity);
        }
}

// Works in two stages: rays give each cell a raw height, then three passes adjust the openings and
// the limited cells. The passes wait for the full grid because they compare neighbours, and they
// run in a fixed order, each seeing the heights left by the one before.
bool sbCellManager::ComputeCellHeights(sgINode* sceneRoot, ProgressCallback progress)
{
    // Before Init or after Release there is no picker; the heights then stay as they are, and this
    // counts as success.
    if (!m_picker)
        return true;
    m_picker->SetScene(sceneRoot);
    static constexpr float kOffsets[5][2] = {{25, 75}, {75, 75}, {50, 50}, {25, 25}, {75, 25}};
    std::vector<std::pair<int32_t, int32_t>> raised, flattened, limited;
    const float total = float(m_width) * float(m_height);
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y)
        {
            sbCell* cell = GetCell(x, y);
            float best = 0.0f;
            bool answered = false;
            for (const auto& o : kOffsets)
            {
                // Five rays fall on each cell, near its corners and centre. For cell (2, 3) the
                // first starts at x = 200 + 25 + 1.2 = 226.2 and y = 300 + 75 + 0.3 = 375.3.
                const mmPnt3<float> from(float(x) * sbCELL_SIZE + o[0] + 1.2f, float(y) * sbCELL_SIZE + o[1] + 0.3f,
                                         kPickFrom);
                mmPnt3<float> normal;
                const float h = m_picker->PickHeight(from, normal, kHeightPickMask);
                if (h == -FLT_MAX) // every hit was filtered out: no answer
                    continue;
                // The first answer is taken whatever its value, so ground below zero is kept
                // instead of losing to the initial 0.
                if (!answered || h > best)
                    best = h;
                answered = true;
            }
            cell->height = answered ? best : 0.0f;
            if (cell->flags & sbCELL_OPENING_RAISED)
                raised.emplace_back(x, y);
            if (cell->flags & sbCELL_OPENING)
                flattened.emplace_back(x, y);
            if (cell->flags & sbCELL_HEIGHT_LIMITED)
                limited.emplace_back(x, y);
            if (progress)
            {
                // Share of cells finished before this one: on a 10 x 10 grid, cell (5, 0) reports
                // 50 and the last cell 99.
                const float percent = (float(x) * float(m_height) + float(y)) * 100.0f / total;
                char text[96];
                std::snprintf(text, sizeof text, "%s (%2.2f %%)", "Computing cells height", percent);
                progress(text, percent);
            }
        }

    for (const auto& [x, y] : raised)
    {
        sbCell* cell = GetCell(x, y);
        const sbCell* left = GetCell(x - 1, y);
        const sbCell* right = GetCell(x + 1, y);
        const sbCell* down = GetCell(x, y - 1);
        const sbCell* up = GetCell(x, y + 1);
        // The axis with the larger height difference is chosen, and the higher of its two cells
        // gets the raise. With left 0, right 120, down 50 and up 60 the result is 120 + 80 = 200.
        // A tie goes to the y axis; at the grid's edge the cell's own height is raised instead.
        if (left && right && down && up)
        {
            const float dx = std::fabs(left->height - right->height);
            const float dy = std::fabs(down->height - up->height);
            cell->height = kOpeningRaise + (dx > dy ? std::max(left->height, right->height)
                                                    : std::max(down->height, up->height));
        }
        else
            cell->height += kOpeningRaise;
    }
    for (const auto& [x, y] : flattened)
    {
        sbCell* cell = GetCell(x, y);
        for (int32_t i = 0; i < 4; ++i)
        {
            sbCell* n = GetCell(x + kSideX[i], y + kSideY[i]);
            if (!n)
                continue;
            // The cell sinks to its lowest neighbour as the loop goes, and drags down higher
            // opening cells met on the way. A cell at 50 with its left neighbour at 20 falls to
            // 20, and an opening at 40 on its right follows to 20.
            if (n->height < cell->height)
                cell->height = n->height;
            if ((n->flags & sbCELL_OPENING) && n->height > cell->height)
                n->height = cell->height;
        }
    }
    for (const auto& [x, y] : limited)
    {
        sbCell* cell = GetCell(x, y);
        for (int32_t i = 0; i < 4; ++i)
        {
            sbCell* n = GetCell(x + kSideX[i], y + kSideY[i]);
            if (!n || !(n->flags & sbCELL_HEIGHT_LIMITED))
                continue;
            // The higher cell drops to the lower one's full height, not to within the step: 400
            // beside 200 becomes 200, while a difference of exactly 150 stays. Only pairs with the
            // flag on both sides count.
            if (cell->height > n->height + kHeightStep)
                cell->height = n->height;
            else if (cell->height < n->height - kHeightStep)
                n->height = cell->height;
        }
    }
    return true;
}

// Fills a disc by the integer midpoint circle method, one vertical span per column. No column is
// visited twice, so func meets each cell at most once, which matters where it sets or takes back
// flags.
void sbCellManager::RasterDisc(int32_t cx, int32_t cy, int32_t radiusCells, mmArray2RasterFunc<sbCell>& func)
{
    if (radiusCells < 0)
        return;
    // Clips the column to the grid, so discs may hang over the edge or lie outside it.
    auto span = [&](int32_t x, int32_t y0, int32_t y1) {
        if (x < 0 || x >= m_width)
            return;
        y0 = std::max(y0, 0);
        y1 = std::min(y1, int32_t(m_height) - 1);
        for (int32_t y = y0; y <= y1; ++y)
            func.Apply(x, y, m_cells.Get(uint32_t(x), uint32_t(y)));
    };
    if (radiusCells == 0)
    {
        span(cx, cy, cy);
        return;
    }
    int32_t x = 0;
    int32_t y = radiusCells;
    // Decision value of the circle walk: negative keeps y for the next column, otherwise y shrinks
    // by one.
    int32_t d = 3 - 2 * radiusCells;
    while (x <= y)
    {
        span(cx + x, cy - y, cy + y);
        // At x = 0 both sides are the same column.
        if (x > 0)
            span(cx - x, cy - y, cy + y);
        if (d < 0)
            d += 4 * x + 6;
        else
        {
            // The outer columns are drawn just before y shrinks, when their span is longest; with
            // x equal to y they were drawn above. Radius 2 gives columns 0 and +-1 of 5 cells and
            // +-2 of 3, together 21.
            if (x != y)
            {
                span(cx + y, cy - x, cy + x);
                span(cx - y, cy - x, cy + x);
            }
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
}

void sbCellManager::PaintDisc(const mmPnt3<float>& centre, float radius, uint16_t flags, weEntity* entity,
                              bool sphereTest)
{
    sbGridDrawRasterFunc func;
    func.flags = flags;
    func.grid = this;
    func.entity = entity;
    func.centreX = centre.x;
    func.centreY = centre.y;
    func.centreZ = centre.z;
    func.squaredRadius = radius * radius;
    func.sphereTest = sphereTest;
    func.user = m_discUser;
    func.callback = m_drawDisc;
    // The radius is cut to whole cells: 250 gives 2, and anything below 100 just the centre cell.
    // The raster function gets the exact centre and radius for finer tests.
    RasterDisc(sbWorldToCell(centre.x), sbWorldToCell(centre.y), static_cast<int32_t>(radius / sbCELL_SIZE), func);
}

void sbCellManager::EraseDisc(const mmPnt3<float>& centre, float radius, uint16_t flags, weEntity* entity,
                              bool sphereTest)
{
    sbGridEraseRasterFunc func;
    func.flags = flags;
    func.grid = this;
    func.entity = entity;
    func.centreX = centre.x;
    func.centreY = centre.y;
    func.centreZ = centre.z;
    func.squaredRadius = radius * radius;
    func.sphereTest = sphereTest;
    func.user = m_discUser;
    func.callback = m_eraseDisc;
    // The same conversion as in PaintDisc, so the centre and radius used for painting lead to the
    // same cells again.
    RasterDisc(sbWorldToCell(centre.x), sbWorldToCell(centre.y), static_cast<int32_t>(radius / sbCELL_SIZE), func);
}

// Both callbacks share one user pointer. They are read when a disc is painted or erased, so a
// change affects later discs only.
void sbCellManager::SetDiscCallbacks(DiscCallback erase, DiscCallback draw, void* user)
{
    m_eraseDisc = erase;
    m_drawDisc = draw;
    m_discUser = user;
}

void sbCellManager::FootprintExtents(int32_t anchorX, int32_t anchorY, uint32_t orientation, uint32_t sizeX,
                                     uint32_t sizeY, int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY)
{
    // West and east turn the footprint by a quarter, which exchanges its sides.
    if (orientation == sbORIENTATION_WEST || orientation == sbORIENTATION_EAST)
        std::swap(sizeX, sizeY);
    const int32_t halfX = int32_t(sizeX / 2);
    const int32_t halfY = int32_t(sizeY / 2);
    // The parity adds the middle cell of an odd size. At anchor 10, size 3 covers 9 to 11 and size
    // 4 covers 8 to 11, the extra cell on the low side. A size of 0 counts as one cell, 10 to 10.
    const int32_t parityX = sizeX == 0 ? 1 : int32_t(sizeX % 2);
    const int32_t parityY = sizeY == 0 ? 1 : int32_t(sizeY % 2);
    minX = anchorX - halfX;
    maxX = anchorX + parityX + halfX - 1;
    minY = anchorY - halfY;
    maxY = anchorY + parityY + halfY - 1;
}

// The grid's size is not in the block, so Init must have made a grid of the size that was saved.
// Cells run column by column, and static flags follow from version 2 on.
bool sbCellManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t version = 0;
    if (!wbSerializeVersion(stream, VERSION, &version))
        return false;
    if (reading)
        m_sectorsDirty = 1;

    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y)
        {
            if (!GetCell(x, y)->Serialize(stream))
                return false;
            // Every loaded cell's pixel follows its sector and flags as SetCellFlag would set it, not
            // only the 254 of a cell without vehicle sector: left as it was, a cell read blocked or
            // occupied would show free to the path smoothing until something painted it again.
            if (reading)
                UpdatePixel(x, y);
        }

    if (version >= 2)
    {
        uint32_t count = static_cast<uint32_t>(m_staticFlags.size());
        if (stream.Serialize(&count, sizeof count, 1) != 1)
            return false;
        if (!reading)
        {
            for (const StaticFlag& entry : m_staticFlags)
            {
                StaticFlag e = entry;
                if (stream.Serialize(&e.x, sizeof e.x, 1) != 1 || stream.Serialize(&e.y, sizeof e.y, 1) != 1 ||
                    stream.Serialize(&e.flags, sizeof e.flags, 1) != 1)
                    return false;
            }
        }
        else
        {
            // An entry takes 10 bytes: two 4-byte coordinates and a 2-byte flag word.
            if (!stream.CanRead(10, count, "static cell flags"))
                return false;
            // The flags held so far are taken back and forgotten, so that every entry read is set
            // again, also one that was held before.
            for (const StaticFlag& entry : m_staticFlags)
                UnsetCellFlag(entry.x, entry.y, entry.flags, nullptr);
            // Emptied after the loop, since UnsetCellFlag leaves the set alone, whereas
            // RemoveStaticCellFlag would erase the entry being visited.
            m_staticFlags.clear();
            for (uint32_t i = 0; i < count; ++i)
            {
                StaticFlag e{0, 0, 0};
                if (stream.Serialize(&e.x, sizeof e.x, 1) != 1 || stream.Serialize(&e.y, sizeof e.y, 1) != 1 ||
                    stream.Serialize(&e.flags, sizeof e.flags, 1) != 1)
                    return false;
                // An entry repeated in the stream sets its flag once, in line with
                // AddStaticCellFlag.
                if (m_staticFlags.insert(e).second)
                    SetCellFlag(e.x, e.y, e.flags, nullptr);
            }
        }
    }
    // Version 3 alone has one more byte here; it is read past so that the end tag lines up.
    if (version == 3)
    {
        uint8_t unused = 0;
        if (stream.Serialize(&unused, 1, 1) != 1)
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void sbCellManager::AddPaintRaster(const sbPaintRaster& record)
{
    // Doubles the room when full, from 40 to 80 for instance; the minimum of 1 covers a capacity
    // of 0. Growing moves the records, so pointers to them do not last.
    if (m_paintRasters.size() == m_paintRasters.capacity())
        m_paintRasters.reserve(std::max<size_t>(1, m_paintRasters.size() * 2));
    m_paintRasters.push_back(record);
}

// Takes out the first equal record and keeps the order of the rest; a record added twice needs two
// removals.
bool sbCellManager::RemovePaintRaster(const sbPaintRaster& record)
{
    auto it = std::find(m_paintRasters.begin(), m_paintRasters.end(), record);
    if (it == m_paintRasters.end())
        return false;
    m_paintRasters.erase(it);
    return true;
}
