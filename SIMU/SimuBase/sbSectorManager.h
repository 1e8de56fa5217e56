#pragma once
// The sector data of a level for both movement classes (0 people, 1 vehicles): answers whether two
// cells or positions are connected for an entity, keeps each sector's count of fire cells
// (sbCELL_FIRE_ZONE_1) as the cell grid changes, links and unlinks sector groups for the path finder,
// and holds the per-cell work tables of the path finder's route search. One sector manager is current
// at a time: the cell grid tells it of flag changes.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbPublicDefinitions.h"

#include <cstdint>

class kxStreamIO;
class sbCellManager;
class sbSectorGroupInfo;
class weEntity;
struct sbCell;

class sbSectorManager
{
public:
    static constexpr uint8_t VERSION = 5;          // block version written
    static constexpr int32_t WORK_GRID_COUNT = 5;
    static constexpr int32_t NO_DIRECTION = -999999; // the centre of the neighbour-direction table

    // Answers connectivity when the sector model cannot: (cell A, cell B, the entity or null,
    // context). Installed by the AI's navigator manager.
    using ConnectivityCallback = bool (*)(const sbCell* a, const sbCell* b, weEntity* entity, void* context);

    sbSectorManager(); // empty, not current
    ~sbSectorManager(); // Clear's tables freed; no longer current
    sbSectorManager(const sbSectorManager&) = delete;
    sbSectorManager& operator=(const sbSectorManager&) = delete;

    // Clear; then takes the grid and its size, creates the people and vehicle infos over it, selects
    // class 0, sizes the work grids and the cell-work table, fills the neighbour directions and
    // installs do-nothing disc callbacks on the grid with this manager as their user data. Always
    // true; false only without a grid.
    bool Init(sbCellManager* grid);
    // Clear, then takes the disc callbacks off the grid.
    void Release();
    // Deletes both infos, zeroes the work grids, sectors valid = 0; makes this the current manager.
    void Clear();

    void SetMovementClass(uint8_t movementClass); // selects the class (and its info) of route queries
    uint8_t GetMovementClass() const { return m_movementClass; }
    sbSectorGroupInfo* GetGroupInfo(uint8_t movementClass) const; // null for an unknown class
    sbSectorGroupInfo* GetCurrentInfo() const { return m_currentInfo; }
    // Record of a cell; null when x > last x or y > last y (unsigned, so negatives are null too).
    sbCellWork* GetCellWork(int32_t x, int32_t y);
    // Opens (sets) or closes (clears) bit d of cell A's passage mask and bit (d - 4) mod 8 of cell
    // B's, in the class's info. Cells outside the masks or d outside 0..7: nothing.
    void SetPassage(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t direction, uint8_t movementClass,
                    bool open);
    void LinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value, uint8_t movementClass);
    void UnlinkGroupsByCells(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t value, uint8_t movementClass);

    // Whether the entity can go from one world position to the other (cells by truncation).
    bool ArePositionsConnected(const mmPnt3<float>& a, const mmPnt3<float>& b, uint32_t entityUID);
    // Firemen and civilians use the human sectors, every other entity (an unknown id too) the vehicle
    // sectors. Same group: true; linked groups: true; a cell without sector or unconnected groups:
    // the connectivity callback decides (false without one). A missing cell: false.
    bool AreCellsConnected(const sbCell* a, const sbCell* b, uint32_t entityUID);

    // Work bit sbCELL_WORK on every cell whose people passage mask is not fully open, grown by rings - 1
    // cells in every direction (after clearing it everywhere).
    void ComputeVH(int32_t rings);

    // The cell grid's notifications, before flags are set and after flags were unset: the fire cells
    // of the cell's human and vehicle sectors count the cells that carry sbCELL_FIRE_ZONE_1.
    void OnCellFlagsSet(int32_t x, int32_t y, uint16_t flags, const sbCell* cell);
    void OnCellFlagsUnset(int32_t x, int32_t y, uint16_t flags, const sbCell* cell);

    // The block (version 5): BEGIN, version, the people info, the vehicle info, END; sectors valid.
    // Older blocks are read past and reported ("Les secteurs ne peuvent être lus..."). False when the
    // stream ended or there are no infos (before Init).
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);
    // Zeroes, with one report per class, every cell's sector number outside its class's sector
    // table (after a level or save was read).
    void ValidateCellSectors();

    bool AreSectorsValid() const { return m_sectorsValid != 0; }
    sbCellManager* GetCellGrid() const { return m_grid; }
    kxVector<kxVector<uint8_t>>& GetWorkGrid(int32_t index) { return m_work[index]; } // index 0..4
    const int32_t (&GetNeighbourDirections() const)[3][3] { return m_directions; }

    static sbSectorManager* s_GetCurrent() { return s_current; }
    static void s_SetConnectivityCallback(ConnectivityCallback callback, void* context);
    static ConnectivityCallback s_GetConnectivityCallback() { return s_connectivity; }

private:
    bool Fallback(const sbCell* a, const sbCell* b, weEntity* entity) const;
    void CountFireCell(const sbCell* cell, bool add);

    uint16_t m_width;
    uint16_t m_height;
    kxVector<kxVector<uint8_t>> m_work[WORK_GRID_COUNT];
    uint8_t m_sectorsValid;
    uint8_t m_movementClass;
    sbSectorGroupInfo* m_currentInfo;
    sbCellManager* m_grid;
    kxVector<kxVector<sbCellWork>> m_cellWork;
    kxVector<sbSectorGroupInfo*> m_infos; // owned: 0 people, 1 vehicles
    int32_t m_lastX;
    int32_t m_lastY;
    int32_t m_directions[3][3];

    static sbSectorManager* s_current;
    static ConnectivityCallback s_connectivity;
    static void* s_connectivityContext;
};
