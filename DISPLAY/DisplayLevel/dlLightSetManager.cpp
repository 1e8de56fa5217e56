#include "DISPLAY/DisplayLevel/dlLightSetManager.h"

#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"

#include <algorithm>

void dlLightSetManager::s_PrepareSunShadow(dispShadowPlugin& plugin, const SunShadow* sun,
                                           const mmPnt3<float>& casterPosition, const mmMatrix44* projectionThenView)
{
    const SunShadow none;
    const SunShadow& s = sun ? *sun : none;
    plugin.m_hasShadowData = true;
    plugin.m_density = sun ? 1.0f - std::clamp(s.shadowValue, 0.0f, 1.0f) : 0.5f;
    plugin.m_casterPosition[0] = casterPosition.x;
    plugin.m_casterPosition[1] = casterPosition.y;
    plugin.m_casterPosition[2] = casterPosition.z;
    plugin.m_projection = projectionThenView;
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
    {
        for (int i = 0; i < 3; ++i)
            loader->m_shadowAmbientColor[i] = float(s.shadowColour[i]) / 255.0f * s.intensity;
        loader->m_shadowAmbientColor[3] = 1.0f;
    }
}
