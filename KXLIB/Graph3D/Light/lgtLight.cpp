#include "KXLIB/Graph3D/Light/lgtLight.h"

#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

lgtLight::~lgtLight()
{
    if (m_deviceLightIndex < 0)
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    dispDev* dev = engine ? engine->GetDispDev() : nullptr;
    if (dev && dev->GetSerial() == m_deviceSerial) // a slot of a device since released is no longer ours
        dev->FreeLightIndex(m_deviceLightIndex);
}
