#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"

#include "KXLIB/Core/kxStringBasic.h"

mgFontDx::mgFontDx() = default;

mgFontDx::~mgFontDx() = default;

void mgFontDx::DrawString(float, float, float, const mgColor&, const kxString&)
{
    // No device yet: there is nowhere to draw to.
}
