/*
 * Supplies the default light-map answers: a joined texture path, a size of zero, and sun and
 * ground tests by case-sensitive name search.
 */
#include "KXLIB/SceneObject/lmSettings.h"

#include "KXLIB/SceneObject/sgINode.h"

#include <cstring>

kxString lmSettings::GetLightMapFileName(const kxString& nodeName, void*, const kxString& folder)
{
    kxString out(folder);
    out.Append(nodeName);
    out += "_lm.dds";
    return out;
}

void lmSettings::GetLightMapSize(const kxString&, int32_t& width, int32_t& height)
{
    width = height = 0;
}

bool lmSettings::IsSun(sgINode& light)
{
    // Once m_sun is set, later lights are not searched: after SUN_A, SUN_B gives false.
    if (!m_sun && std::strstr(light.GetName().GetText(), "SUN"))
        m_sun = &light;
    return m_sun == &light;
}

bool lmSettings::IsGround(sgINode& node)
{
    return std::strstr(node.GetName().GetText(), "GROUND") != nullptr;
}
