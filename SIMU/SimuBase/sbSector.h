#pragma once
// One sector of a movement class: a set of connected walkable cells, numbered by its index in the
// sector table of its class (number 0 means no sector). The sector word, value and link belong to
// the path finder; the group is the 1-based number of the sector group it belongs to (0 = none).
#include <cstdint>

class kxStreamIO;

struct sbSector
{
    static constexpr uint8_t VERSION = 4; // block version written
    static constexpr int32_t FIRE_CELLS_WORD = 3; // run-time word counting the sbCELL_FIRE_ZONE_1 cells

    // The sector's block in the stream's direction: BEGIN, version, word (2), link (4, version 2 on),
    // group (2, version 3 on), value (4, version 4 on), END. A newer version is reported and read
    // with this layout. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);
    // Cells of the sector that carry sbCELL_FIRE_ZONE_1 (kept by the sector manager).
    uint32_t GetFireCellCount() const { return runtime[FIRE_CELLS_WORD]; }

    uint16_t word = 0;
    uint32_t value = 1;
    int32_t link = -1;
    uint16_t group = 0;
    uint32_t runtime[6] = {0, 0, 0, 0, 0, 0}; // not stored
};
