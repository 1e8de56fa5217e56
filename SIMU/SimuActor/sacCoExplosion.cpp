#include "SIMU/SimuActor/sacCoExplosion.h"

#include "SIMU/SimuActor/sacCoDamageState.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

sacCoExplosion::sacCoExplosion() : m_canExplode(false) {}

void sacCoExplosion::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
        props->DeclareBool("EXPLOSION", "CanExplode", &m_canExplode, 0);
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
}

void sacCoExplosion::CheckExplosion()
{
    ++m_checks;
    const auto* damage =
        m_entity ? static_cast<const sacCoDamageState*>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
    if (!damage)
        return;
    if (damage->GetLifePoints() > 0.0f)
        m_exploded = false;
    else if (m_canExplode && !m_exploded)
        m_exploded = true;
}
