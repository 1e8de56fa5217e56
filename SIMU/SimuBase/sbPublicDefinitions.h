#pragma once
// Definitions shared by the sector model and the path finder's route search.
#include <cstdint>

struct sbCell;

// Movement classes: which sector numbers of a cell an entity moves by.
enum sbEMovementClass : uint8_t
{
    sbMOVEMENT_PEOPLE = 0,   // firemen and civilians: human sectors
    sbMOVEMENT_VEHICLES = 1, // everything else: vehicle sectors
    sbMOVEMENT_NONE = 255,
};

// The route search's record of one cell: its coordinates and the cell itself.
struct sbCellWork
{
    uint16_t x = 0;
    uint16_t y = 0;
    sbCell* cell = nullptr;
};

// A passage mask open on all eight sides.
constexpr uint8_t sbPASSAGE_OPEN = 0xFF;
