#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"

#include "KXLIB/Core/kxError.h"

void dfDisplayFireManager::SetFirePicking(bool on)
{
    kxERROR(kxERR_TRACE, "change the geFire picking to %s", on ? "true" : "false");
    m_firePicking = on;
}
