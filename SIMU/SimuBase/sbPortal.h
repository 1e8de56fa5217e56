#pragma once
// A portal: two neighbouring cells that lie in different sectors of one movement class. The cell
// pointers are resolved from the coordinates through the cell grid after loading (null outside it).
#include <cstdint>

class kxStreamIO;
struct sbCell;

struct sbPortal
{
    static constexpr uint8_t VERSION = 3; // block version written

    // The portal's block in the stream's direction: BEGIN, version, A x, A y, B x, B y (u16 each),
    // three dropped u32 in version 2 only, END. A newer version is reported and read with this
    // layout. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    sbCell* cellA = nullptr;
    sbCell* cellB = nullptr;
    uint16_t ax = 0, ay = 0;
    uint16_t bx = 0, by = 0;
};
