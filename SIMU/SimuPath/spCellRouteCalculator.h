#pragma once
// Turns a person's sector route, piece by piece, into legs of grid cells with the cell search and
// hands the walker one cell at a time. A leg covers the route up to CellRoute_HumanAhead portals
// ahead, stops at the first strap the walker must cross (an open door needs no crossing), and is
// recomputed early near its end (a leg longer than 40 cells after 75 % of it) so that the walker
// never runs out of cells. Per-request state lives in the request's path data.
#include "SIMU/SimuPath/spCellAStar.h"
#include "SIMU/SimuPath/spCellAStarData.h"

#include <cstdint>
#include <memory>

class sbCellManager;
class sbSectorManager;
class spCoPath;
class wpPropertySet;
struct spCellNode;

// Codes of NextCell.
enum spENextCell : int32_t
{
    spNEXT_CELL = 0,    // a cell follows
    spNEXT_ARRIVED = 3, // the walk has arrived
    spNEXT_FAILED = 4,
    spNEXT_STRAP = 7,   // a strap is reached
};

class spCellRouteCalculator
{
public:
    static constexpr uint32_t LONG_LEG = 40;       // cells; longer legs are recomputed early
    static constexpr float EARLY_FRACTION = 0.75f;

    spCellRouteCalculator() = default;
    ~spCellRouteCalculator() = default;

    // Takes the level's sector manager and its grid; creates the search data and the search. True.
    bool Init(uint32_t levelType, wpPropertySet* levelProps, sbSectorManager* sectors);
    void Release(); // deletes the search and its data

    // The next cell of the walker's live request into cell: the new cell cursor (positive) with code
    // spNEXT_CELL or spNEXT_ARRIVED, or with spNEXT_STRAP / spNEXT_ARRIVED when the leg is walked and
    // ends at a strap / the goal; a negative value with spNEXT_FAILED when no leg can be computed.
    int32_t NextCell(spCoPath* walker, int32_t& code, spCellNode& cell);
    // The next leg of the walker's route from a start cell: 1, or -2 when the cell search finds no
    // path. A one-cell leg sets code spNEXT_ARRIVED.
    int32_t ComputeLeg(spCoPath* walker, int32_t sx, int32_t sy, int32_t& code);

    spCellAStar* GetSearch() const { return m_search.get(); }
    // While on, each walker's cell search is recorded in its component (spCoPath::GetAStarRecord).
    void SetRecording(bool on) { m_recording = on; }
    bool IsRecording() const { return m_recording; }

private:
    std::unique_ptr<spCellAStarData> m_data;
    std::unique_ptr<spCellAStar> m_search;
    sbCellManager* m_grid = nullptr;
    bool m_recording = false;
};
