#pragma once
// One paint callback record of the cell grid: told whenever an entity's footprint is painted into
// the grid or erased from it (the fire manager paints its points' discs this way).
struct sbSGridEntity;

struct sbPaintRaster
{
    using Callback = void (*)(const sbSGridEntity& record, void* user);

    Callback paint = nullptr; // after the footprint was painted; null: none
    Callback erase = nullptr; // after the footprint was erased; null: none
    void* user = nullptr;

    bool operator==(const sbPaintRaster& b) const { return paint == b.paint && erase == b.erase && user == b.user; }
};
