#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"

mgDraw2D::mgDraw2D() = default;

mgDraw2D::~mgDraw2D() = default;

void mgDraw2D::DrawRect(const mmPnt2<float>&, const mmPnt2<float>&, float, const mgColor&, bool)
{
    // No device yet: there is nowhere to draw to.
}
