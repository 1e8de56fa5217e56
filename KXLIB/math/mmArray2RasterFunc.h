#pragma once
// Per-element functor of the raster operations over an mmArray2 (discs, spans, shapes): the
// rasteriser decides which elements a shape covers and calls Apply once for each of them.
#include <cstdint>

template <typename T>
class mmArray2RasterFunc
{
public:
    virtual ~mmArray2RasterFunc() = default;
    // One covered element (x, y) of the array, never null; called in the rasteriser's order.
    virtual void Apply(int32_t x, int32_t y, T* element) = 0;
};
