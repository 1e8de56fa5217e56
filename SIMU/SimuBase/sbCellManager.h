#pragma once
// The cell grid of one level: width x height cells of 100 cm (sbCell), the extra record of every
// flagged cell (the entities standing in it and per-flag holder counts), the flags the designer
// painted without an entity, the 8-bit occupancy image, the ground picker that computes heights,
// and the raster operations over the grid (discs of flags, footprint extents). The sector manager
// that is current for this grid is told before a flag is set and after one is unset.
//
// All coordinates are cell coordinates unless a world position is named. Requests outside the grid
// are ignored; queries outside it answer null, blocked or not free. Main thread only.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmArray2.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbOccupancyImage.h"
#include "SIMU/SimuBase/sbPaintRaster.h"

#include <cstdint>
#include <set>

class kxStreamIO;
class sbCellProperties;
class sbScenePicker;
class sgINode;
class wbMemoryPool;
class weEntity;
template <typename T>
class mmArray2RasterFunc;

// What IsCellFree and FindFreePosition test of the active hot points of a cell.
enum sbEFreeTest : uint32_t
{
    sbFREE_TEST_HEAT = 0x1, // the point's heat range must not reach the position
    sbFREE_TEST_LIFE = 0x2, // nor its life-damage range
};

// Orders entities by unique id (then by address, so that two entities without an id stay apart).
struct sbEntityUIDLess
{
    bool operator()(const weEntity* a, const weEntity* b) const;
};
using sbEntitySet = std::set<weEntity*, sbEntityUIDLess, kxSTLAllocator<weEntity*>>;

// Grid orientations of footprints.
enum sbEOrientation : uint32_t
{
    sbORIENTATION_NORTH = 0,
    sbORIENTATION_WEST = 1,
    sbORIENTATION_SOUTH = 2,
    sbORIENTATION_EAST = 3,
};

class sbCellManager
{
public:
    static constexpr uint8_t VERSION = 4;              // block version written
    static constexpr uint32_t PROPERTIES_GROWTH = 1024; // records added to the pool at a time

    // Called for each cell that a painted or erased disc counts (x, y, the disc's flags, user data).
    using DiscCallback = void (*)(int32_t x, int32_t y, uint16_t flags, void* user);
    // Fills the reach mask of the free-position search: (start cell x, y, asking entity's unique id,
    // mask, radius r in cells, context, user data). The mask holds 4 (r + 1)^2 bytes, all 0 on entry;
    // the byte of the cell at (dx, dy) from the start, |dx| and |dy| at most r, is at
    // ReachMaskIndex(dx, dy, r); nonzero means reachable.
    using ReachCallback = void (*)(int32_t cellX, int32_t cellY, uint32_t asker, uint8_t* mask, int32_t radius,
                                   void* context, uint32_t user);
    // Progress of ComputeCellHeights: the text "Computing cells height (p %)" and p.
    using ProgressCallback = void (*)(const char* text, float percent);

    // A flag the designer painted on a cell without an entity.
    struct StaticFlag
    {
        int32_t x;
        int32_t y;
        uint16_t flags;
        bool operator<(const StaticFlag& b) const; // by x, then y, then flags
    };
    using StaticFlagSet = std::set<StaticFlag, std::less<StaticFlag>, kxSTLAllocator<StaticFlag>>;

    sbCellManager(); // empty: size 0 x 0, no pool, no image, no picker, sectors dirty
    virtual ~sbCellManager(); // Release, then frees the cells and the paint raster list
    sbCellManager(const sbCellManager&) = delete;
    sbCellManager& operator=(const sbCellManager&) = delete;

    // The most cells a grid may hold: 2048 x 2048 cells of 1 m (a level 2 km square), some 90 MB of
    // cells, cell-property slots and occupancy image (BYTES_PER_CELL each), far more than a mission
    // needs. Init refuses a larger grid with a report, as the 3D device refuses an oversized resource.
    static constexpr uint32_t MAX_CELLS = 2048u * 2048u;
    static constexpr uint32_t BYTES_PER_CELL = sizeof(sbCell) + sizeof(void*) + 1;

    // Takes the size (kept as u16; a size outside 1..65535, or one of more than MAX_CELLS cells, is
    // reported and refused with false; a refused size leaves a grid already initialised as it was),
    // zeroes the cells, creates the properties pool, the occupancy image and the ground picker, and
    // blocks the border: sbCELL_BLOCKED set without entity on row 0, row height - 1, column 0 and
    // column width - 1 (so the corners hold it twice). A grid already initialised is released first.
    virtual bool Init(int32_t sizeX, int32_t sizeY);
    // Destroys every properties record, the pool, the static flags, the picker and the image. The
    // cells and the paint raster records stay.
    virtual void Release();

    sbCell* GetCell(int32_t x, int32_t y) const; // null outside [0, width) x [0, height)
    bool IsInside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // The extra record of a cell, null when the cell has none (or lies outside).
    sbCellProperties* GetCellProperties(int32_t x, int32_t y) const;

    // Sets flags on a cell on behalf of an entity (or none): holder counts, sectors dirty for the
    // sbCELL_SECTOR_FLAGS, the entity appended to the cell's list, occupancy pixel updated.
    void SetCellFlag(int32_t x, int32_t y, uint16_t flags, weEntity* entity);
    // Takes flags back: a counted flag stays while another holder remains; the entity leaves the
    // cell's list; a record left empty goes back to the pool. Nothing for a cell without a record.
    void UnsetCellFlag(int32_t x, int32_t y, uint16_t flags, weEntity* entity);
    // The work bit sbCELL_WORK only: any other flag is refused with "Flag not allowed. Use SetCellFlag
    // function" ("... UnsetCellFlag function") and nothing changes. A null cell is ignored.
    static void MarkCell(sbCell* cell, uint16_t flags);
    static void UnmarkCell(sbCell* cell, uint16_t flags);

    // The designer's flags without entity: adding an entry already present does nothing, else it is
    // kept and set on the cell; removing a present entry forgets it and unsets it.
    void AddStaticCellFlag(int32_t x, int32_t y, uint16_t flags);
    void RemoveStaticCellFlag(int32_t x, int32_t y, uint16_t flags);
    const StaticFlagSet& GetStaticFlags() const { return m_staticFlags; }

    // Occupation type -> cell flag: 0 -> sbCELL_BLOCKED, 1 -> sbCELL_OCCUPATION_1, 2 ->
    // sbCELL_OCCUPATION_2, 4 -> sbCELL_OPENING_RAISED, 5 -> sbCELL_OPENING, any other -> 0.
    static uint16_t OccupationTypeToFlag(uint32_t occupationType);
    // Cell flag -> occupancy value: sbCELL_BLOCKED -> 254, sbCELL_FIRE_ZONE_1 -> 192, sbCELL_FIRE_ZONE_2
    // -> 160, sbCELL_OCCUPATION_2 -> 224, else 0.
    static uint8_t FlagToImageValue(uint16_t flag);

    // Whether the asking entity could stand in the cell at the world position: not outside, not
    // blocked, no other item, fireman, vehicle or civilian in it, and no active hot point of the
    // cell whose heat range (sbFREE_TEST_HEAT) or life-damage range (sbFREE_TEST_LIFE) reaches the
    // position.
    bool IsCellFree(uint32_t asker, int32_t x, int32_t y, const mmPnt3<float>& position, uint32_t testBits) const;
    // A position near start where the asker may stand: start itself when its cell carries none of
    // mask's flags and lies in a human sector, or is free; else the centre (at the cell's height) of
    // the first cell of the rings 1 .. radius - 1 around it (x ascending, then y) that lies in a
    // human sector, is free when it carries a mask flag, and is marked reachable by the callback.
    // False when the start cell lies outside the grid or no cell qualifies. Without a callback only
    // the start can be returned.
    bool FindFreePosition(mmPnt3<float>& out, const mmPnt3<float>& start, uint32_t asker, uint16_t mask,
                          ReachCallback reach, void* context, int32_t radius, uint32_t testBits,
                          uint32_t user) const;
    // Index of the cell (dx, dy) from the start in a reach mask of radius r: rows of 2r + 1 bytes.
    static int32_t ReachMaskIndex(int32_t dx, int32_t dy, int32_t radius)
    {
        return (dy + radius) * (2 * radius + 1) + (dx + radius);
    }
    // Every entity registered in the cells of the rectangle (corners clamped to the grid, both
    // included) whose flags share a bit with mask, into out (ordered by unique id; duplicates collapse).
    void CollectEntities(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, sbEntitySet& out,
                         uint16_t mask) const;

    // Recomputes every cell's height by picking the scene from 10000 cm straight down at five points
    // of the cell (the highest answer wins, 0 when none answers), then raises sbCELL_OPENING_RAISED
    // cells by 80, flattens sbCELL_OPENING ones and limits steps between sbCELL_HEIGHT_LIMITED cells to
    // 150. Always true; without a picker (before Init) nothing happens.
    bool ComputeCellHeights(sgINode* sceneRoot, ProgressCallback progress);

    // Paints (erases) a disc of cell flags around a world point, radius in world units, on behalf of
    // an entity (or none): every cell of the filled midpoint circle of radius / 100 cells around the
    // centre's cell, clipped to the grid, and with the sphere test only those whose centre at the
    // cell's height lies within the radius; then the installed disc callback for each counted cell.
    void PaintDisc(const mmPnt3<float>& centre, float radius, uint16_t flags, weEntity* entity, bool sphereTest);
    void EraseDisc(const mmPnt3<float>& centre, float radius, uint16_t flags, weEntity* entity, bool sphereTest);
    // Calls the functor for every cell of the filled midpoint circle of radius R cells around (cx, cy)
    // that lies inside the grid, in vertical spans; R < 0: none; R = 0: the centre cell alone.
    void RasterDisc(int32_t cx, int32_t cy, int32_t radiusCells, mmArray2RasterFunc<sbCell>& func);
    // The disc callbacks and their user data (null: none).
    void SetDiscCallbacks(DiscCallback erase, DiscCallback draw, void* user);
    DiscCallback GetEraseDiscCallback() const { return m_eraseDisc; }
    DiscCallback GetDrawDiscCallback() const { return m_drawDisc; }
    void* GetDiscCallbackUser() const { return m_discUser; }

    // The cells a footprint of size (sizeX, sizeY) occupies around the anchor: an odd size is
    // centred, an even size has one more cell on the negative side, 0 and 1 give the anchor alone;
    // orientations 1 (WEST) and 3 (EAST) swap the two sizes.
    static void FootprintExtents(int32_t anchorX, int32_t anchorY, uint32_t orientation, uint32_t sizeX,
                                 uint32_t sizeY, int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY);

    // The cell manager block (version 4) in the stream's direction: BEGIN, version, the cells (x
    // outer, y inner, each its own block), the static flags (u32 count, then x, y, flags), END.
    // Reading marks the sectors dirty, shows 254 in the image for every cell without a vehicle
    // sector, unsets the static flags held so far and sets those read. False when the stream ended.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    // Paint raster records (told by the grid manager's entity painting).
    void AddPaintRaster(const sbPaintRaster& record);    // appended
    bool RemovePaintRaster(const sbPaintRaster& record); // the first equal one; false when none
    const kxVector<sbPaintRaster>& GetPaintRasters() const { return m_paintRasters; }

    uint16_t GetWidth() const { return m_width; }   // cells
    uint16_t GetHeight() const { return m_height; } // cells
    // The two counts' storage, shown by the simulation manager's "GRID" properties while the level
    // lives. Writing through them does not resize the grid.
    uint16_t* GetWidthStorage() { return &m_width; }
    uint16_t* GetHeightStorage() { return &m_height; }
    int32_t GetPropertiesCount() const { return m_propertiesCount; }
    bool AreSectorsDirty() const { return m_sectorsDirty != 0; }
    void SetSectorsDirty(bool dirty) { m_sectorsDirty = dirty ? 1 : 0; }
    sbOccupancyImage& GetOccupancyImage() { return m_image; }
    const sbOccupancyImage& GetOccupancyImage() const { return m_image; }
    sbScenePicker* GetGroundPicker() const { return m_picker.get(); }
    const wbMemoryPool* GetPropertiesPool() const { return m_pool.get(); }
    // Recomputes the occupancy pixel of a cell from its flags and vehicle sector.
    void UpdatePixel(int32_t x, int32_t y);

protected:
    // Value of a cell's occupancy pixel: 254 without a vehicle sector, else by its first flag of
    // sbCELL_BLOCKED, sbCELL_OCCUPATION_2, sbCELL_FIRE_ZONE_1, sbCELL_FIRE_ZONE_2 (FlagToImageValue), else 0.
    static uint8_t PixelValue(const sbCell& cell);

private:
    sbCellProperties* CreateProperties(int32_t x, int32_t y);
    void DestroyProperties(int32_t x, int32_t y);
    void DestroyAllProperties();

    // Extra records, one slot per cell (null: none), so that a cell finds its record at once.
    mmArray2<sbCellProperties*> m_properties;
    kxOwner<wbMemoryPool> m_pool;
    sbOccupancyImage m_image;
    uint16_t m_width;
    uint16_t m_height;
    StaticFlagSet m_staticFlags;
    int32_t m_propertiesCount;
    uint8_t m_sectorsDirty;
    DiscCallback m_eraseDisc;
    DiscCallback m_drawDisc;
    void* m_discUser;
    mmArray2<sbCell> m_cells;
    kxOwner<sbScenePicker> m_picker;
    kxVector<sbPaintRaster> m_paintRasters;
};
