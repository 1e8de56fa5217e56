/*
 * Draws the water-wall debug layer from scratch on each call and keeps nothing between frames.
 * Draw walks the simulated actors, picks the units whose cannon part has an active wall, and takes
 * their place from the scene node found through the owner's UID. The cannon part supplies the aim,
 * the sizes and the UID lists; dedDraw receives the lines, boxes and spheres.
 */
#include "DISPLAY/DisplayEditor/dedCanonDisplay.h"

#include "DISPLAY/DisplayEditor/dedDraw.h"
#include "DISPLAY/DisplayEditor/dedUtils.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"

void dedCanonDisplay::Draw()
{
    if (!ShowCanons || !m_actors)
        return;
    dedDraw& draw = dedDraw::s_Get();
    const mgColor wallColour(50, 50, 255, 255), linkColour(200, 10, 10, 255), green(0, 255, 0, 255);
    for (sacCoSimuActor* actor : m_actors->GetSimulatedActors())
    {
        auto* unit = dynamic_cast<sacCoUnit*>(actor);
        const sacUnitCanon* canon = unit ? unit->GetCanonPart() : nullptr;
        if (!canon || !canon->IsWallActive())
            continue;
        sgINode* node = dedPositionNode(dedFindEntity(unit->GetOwnerUID()));
        if (!node)
            continue;
        const mmMatrix44 world = node->GetWorldMatrix();
        mmPnt3<float> p;
        world.GetTranslation(p);
        const mmPnt3<float> d = mmNormalize(canon->GetAim()); // the wall's direction, kept as a unit vector
        const sacCanonProps& props = canon->GetProps();
        const mmPnt3<float> a = p + d * props.wallWidth;
        // s is level and square to d, so u is square to both: an aim of (0, 2, 0) gives d = (0, 1,
        // 0), s = (1, 0, 0) and u = (0, 0, 1), straight up.
        const mmPnt3<float> s = mmNormalize(mmPnt3<float>(d.y, -d.x, 0));
        mmPnt3<float> u;
        mmPnt3<float>::Cross(u, s, d);
        const mmPnt3<float> b = a + u * props.wallHeight;
        draw.Line(p, a, wallColour, wallColour);
        draw.Line(a, b, wallColour, wallColour);
        draw.Line(b, p, wallColour, wallColour);

        const mmPnt3<float> lift(0, 0, 10);
        for (const sacUnitCanon::Pair& pair : canon->GetCutPairs())
        {
            mmPnt3<float> from, to;
            if (!dedNodePosition(dedFindEntity(pair.first), from) || !dedNodePosition(dedFindEntity(pair.second), to))
                return; // a vanished end stops this frame's drawing
            draw.Line(from + lift, to + lift, linkColour, linkColour);
        }

        // The corners are in the node's own space, on its negative y side: width 400, offset 100
        // and length 600 give x from -200 to 200 and y from -100 to -700.
        draw.BoxPair(world, mmPnt3<float>(-props.splashWidth / 2, -props.splashOffset, -1000.0f),
                     mmPnt3<float>(props.splashWidth / 2, -props.splashOffset - props.splashLength, props.splashHeight),
                     green);
        // Unlike a cut pair, a point without a position is passed over and the loop goes on.
        for (uint32_t uid : canon->GetSplashPoints())
        {
            mmPnt3<float> at;
            if (dedNodePosition(dedFindEntity(uid), at))
                draw.Sphere(at, 150.0f, green, 1);
        }
    }
}
