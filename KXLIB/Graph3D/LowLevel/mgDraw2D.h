#pragma once
// The graphics engine's screen-space drawer: shapes in screen pixels, drawn at once.
//
// Only the rectangle entry point exists so far: vertex buffers, shaders and the device come with the
// graphics device layer, and until then nothing is drawn. DrawRect is virtual so that its callers
// can be checked through a drawer of their own.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmPnt2.h"

class mgDraw2D
{
public:
    mgDraw2D();
    virtual ~mgDraw2D();
    mgDraw2D(const mgDraw2D&) = delete;
    mgDraw2D& operator=(const mgDraw2D&) = delete;

    // The rectangle from corner p0 to corner p1 inclusive (screen pixels), at depth z, filled with the
    // colour when filled is true, else outlined in it.
    virtual void DrawRect(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& colour,
                          bool filled);
};
