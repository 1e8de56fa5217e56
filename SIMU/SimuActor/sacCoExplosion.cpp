#include "SIMU/SimuActor/sacCoExplosion.h"

#include "WORLD/WorldBase/wpPropertySet.h"

sacCoExplosion::sacCoExplosion() : m_canExplode(false) {}

void sacCoExplosion::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
        props->DeclareBool("EXPLOSION", "CanExplode", &m_canExplode, 0);
    weComponent::Init(entity, props, typeId);
}
