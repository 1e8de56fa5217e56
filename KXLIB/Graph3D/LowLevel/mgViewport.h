#pragma once
// A rectangle of the render target, in pixels, with its depth range: the device's viewport record.
#include <cstdint>

class mgViewport
{
public:
    virtual ~mgViewport() = default;
    // Position and size are truncated toward zero to whole pixels.
    void Set(float x, float y, float width, float height, float minZ, float maxZ)
    {
        X = uint32_t(x);
        Y = uint32_t(y);
        Width = uint32_t(width);
        Height = uint32_t(height);
        MinZ = minZ;
        MaxZ = maxZ;
    }
    // Sets this viewport on the device through the global engine (and its render-state cache).
    void Apply() const;

    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 0;
};
