/*
 * Collects the lights that reach a sphere, ranks them and passes the best to the display device.
 * Update appends weighted entries, Choose sorts them and applies the context's limits, and
 * UpdateRenderDevice replaces the device's lights with the result.
 */
#include "KXLIB/SceneObject/sgLightSet.h"

#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgLight.h"

#include <algorithm>

void sgLightSet::Update(const kxVector<sgINode*>& lights, const mmSphere& worldSphere)
{
    for (sgINode* node : lights)
    {
        if (!node || node->GetClassId() != sgCLASS_LIGHT)
            continue;
        auto* light = static_cast<sgLight*>(node);
        if (!light->IsActive())
            continue;
        const float weight = light->ComputeInfluence(worldSphere);
        if (weight > 0.0f)
            Add(weight, light);
    }
}

void sgLightSet::Choose(const dispPluginList& context, kxVector<sgLight*>& out)
{
    out.clear();
    // Other passes take the entries in their present order and leave the flag set. Equal weights
    // keep the order they were added in.
    if (m_dirty && context.m_passId == 1)
    {
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.weight > b.weight; });
        m_dirty = 0;
    }
    uint32_t plain = 0, textured = 0, shadows = 0;
    for (const Entry& entry : m_entries)
    {
        sgLight* node = entry.light;
        if (!node || !node->IsActive())
            continue;
        const lgtLight& light = *node->GetLight();
        bool allowed = true;
        // A disabled light is passed on without using up a limit.
        if (light.IsEnabled())
        {
            if (light.HasTexture())
                allowed = textured++ < context.m_lightLimit2;
            else
                allowed = plain++ < context.m_lightLimit1;
            // This answer replaces the one above, though the plain or textured slot stays counted:
            // with limits of 1 plain and 1 shadow, a second plain light that is the first caster
            // still gets in.
            if (light.GetCastShadow())
                allowed = shadows++ < context.m_shadowLightLimit;
        }
        if (allowed)
            out.push_back(node);
    }
}

void sgLightSet::UpdateRenderDevice(const dispPluginList& context, uint8_t group)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (dispDev* device = engine ? engine->GetDispDev() : nullptr)
        UpdateRenderDevice(context, *device, group != 0);
}

void sgLightSet::UpdateRenderDevice(const dispPluginList& context, dispDev& device, bool apply)
{
    proBase::s_Begin("sgLightSet:UpdateRenderDevice");
    Choose(context, m_chosen);
    // The old lights must go first, or they would stay beside the chosen ones.
    device.RemoveLights(apply);
    for (sgLight* light : m_chosen)
        device.AddLight(light->GetLight(), apply);
    proBase::s_End();
}
