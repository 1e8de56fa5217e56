/*
 * Draws the actor manager's triggers, looking up each one's entity by unique id to get the world
 * matrix its zone is drawn in.
 */
#include "DISPLAY/DisplayEditor/dedTrigger.h"

#include "DISPLAY/DisplayEditor/dedDraw.h"
#include "DISPLAY/DisplayEditor/dedUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoTrigger.h"

void dedTrigger::Draw()
{
    if (!ShowTriggers || !m_actors)
        return;
    dedDraw& draw = dedDraw::s_Get();
    for (const auto& [uid, trigger] : m_actors->GetTriggers())
    {
        // A null trigger, an unknown id or an entity without a position node all end as a null
        // node and are skipped.
        sgINode* node = trigger ? dedPositionNode(dedFindEntity(uid)) : nullptr;
        if (!node)
            continue;
        const mmMatrix44 world = node->GetWorldMatrix();
        switch (trigger->zone)
        {
        case sacCoTrigger::ZONE_SPHERE:
            draw.SphereTransformed(world, mmPnt3<float>(0, 0, 0), trigger->sizeX, trigger->zoneColor);
            break;
        case sacCoTrigger::ZONE_BOX:
            // Centred in x and y but rising from z = 0: sizes 200, 100, 50 span (-100, -50, 0) to
            // (100, 50, 50).
            draw.Box(world, mmPnt3<float>(-trigger->sizeX / 2, -trigger->sizeY / 2, 0),
                     mmPnt3<float>(trigger->sizeX / 2, trigger->sizeY / 2, trigger->sizeZ), trigger->zoneColor);
            break;
        default: kxERROR(kxERR_FAILED, "Unknown trigger shape"); break;
        }
    }
}
