/*
 * Queues the sprinkler's turn to zero angles in Create but cuts the jet in Start, so an order
 * still waiting does not stop the water.
 */
#include "IA/IACommand/iacCommandStopWaterTower.h"

#include "IA/IACommand/iacFireRules.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacCommandStopWaterTower::Create(const char* name, const iacTaskCreationContext* context,
                                      sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    m_unit = static_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    AddTask("TskRotateSprinkler", sbArgList::Make(m_actorUID, 0.0, 0.0, 0.0, 1, 1));
}

void iacCommandStopWaterTower::Start()
{
    iacCommand::Start();
    // Without a unit component only the turn remains; a sprinkler already off is not switched
    // again.
    if (m_unit && m_unit->GetProps().sprinklerActive)
        iacFireRules::SwitchSprinkler(m_unit, false);
}
