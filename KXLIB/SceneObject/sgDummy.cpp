/*
 * Draws a dummy node's box and axes, but only in pass 1 and while the display plug-in is present
 * and switched on.
 */
#include "KXLIB/SceneObject/sgDummy.h"

#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"

void sgDummy::Draw(const dispPluginList& context, mgDraw3D& draw)
{
    if (context.m_passId != 1)
        return;
    const auto* show = dynamic_cast<const dispShowDummyPlugin*>(context.GetPlugin(dispShowDummyPlugin::ID));
    if (!show || !show->m_show)
        return;
    const float s = show->m_distance;
    const mmMatrix44& world = GetWorldMatrix();
    draw.DrawBoxPair(world, mmPnt3<float>(-s, -s, -s), mmPnt3<float>(s, s, s), mgColor(200, 200, 64, 255));
    const mmPnt3<float> origin(world.m[3][0], world.m[3][1], world.m[3][2]);
    const mgColor colours[3] = {mgColor(255, 0, 0, 255), mgColor(0, 255, 0, 255), mgColor(0, 0, 255, 255)};
    for (int axis = 0; axis < 3; ++axis)
    {
        const mmPnt3<float> row = mmNormalize(mmPnt3<float>(world.m[axis][0], world.m[axis][1], world.m[axis][2]));
        draw.DrawLine(origin, origin + row * (2.0f * s), colours[axis]);
    }
}
