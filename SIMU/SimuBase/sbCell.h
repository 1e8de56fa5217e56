#pragma once
// One cell of the level floor: a square of 100 x 100 cm carrying a flag word shared by the
// simulation, the AI, the cursors and the displays, the numbers of the human and vehicle sectors it
// belongs to (0 = none) and its ground height. Cell (x, y) covers world x in [100 x, 100 x + 100).
#include <cstdint>

class kxStreamIO;

// Cell flag bits.
enum sbECellFlag : uint16_t
{
    sbCELL_BLOCKED = 0x0001,        // border cells and occupation type 0
    sbCELL_FIRE_ZONE_1 = 0x0002,    // counted per sector by the sector manager
    sbCELL_FIRE_ZONE_2 = 0x0004,
    sbCELL_FIRE_ZONE_3 = 0x0008,
    sbCELL_FIRE_ZONE_4 = 0x0010,
    sbCELL_FIRE_ZONE_5 = 0x0020,
    sbCELL_OCCUPATION_2 = 0x0040,   // occupation type 2
    sbCELL_OCCUPATION_1 = 0x0080,   // occupation type 1
    sbCELL_OPENING = 0x0100,        // occupation type 5: door and window cells, heights flattened
    sbCELL_WORK = 0x0200,           // only MarkCell / UnmarkCell touch it
    sbCELL_ENTITY_ORIGIN = 0x0800,  // the position of some painted entity lies in the cell
    sbCELL_OPENING_RAISED = 0x1000, // occupation type 4: opening cells, heights raised
    sbCELL_WALKER = 0x2000,         // held by a walking unit; has no holder count
    sbCELL_GRAPPLIN = 0x4000,       // a grappling move may start here
    sbCELL_HEIGHT_LIMITED = 0x8000, // height differences to such neighbours are limited
};

// Flags whose change invalidates the level's sectors.
constexpr uint16_t sbCELL_SECTOR_FLAGS =
    sbCELL_BLOCKED | sbCELL_OPENING | sbCELL_OPENING_RAISED | sbCELL_GRAPPLIN | sbCELL_HEIGHT_LIMITED;

// Size of a cell side in world units (cm).
constexpr float sbCELL_SIZE = 100.0f;

struct sbCell
{
    static constexpr uint8_t VERSION = 5; // block version written

    // Reads or writes the cell's block (BEGIN, version, fields by version, END) in the stream's
    // direction. Older blocks: versions 0 and 1 carry a 1-byte flag word (dropped), versions 0 to 3
    // a 1-byte human sector (dropped); the vehicle sector exists from version 5. A newer version is
    // reported and read with this layout. False when the stream ended before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    uint16_t flags = 0;
    uint16_t humanSector = 0;   // 0: no sector of the people class
    uint16_t vehicleSector = 0; // 0: no sector of the vehicle class
    float height = 0.0f;        // ground height, world units
};

// Cell coordinate of a world coordinate: divided by 100, truncated toward zero (so -50 gives 0).
inline int32_t sbWorldToCell(float world) { return static_cast<int32_t>(world / sbCELL_SIZE); }
// World coordinate of a cell's centre.
inline float sbCellCentre(int32_t cell) { return (static_cast<float>(cell) + 0.5f) * sbCELL_SIZE; }
