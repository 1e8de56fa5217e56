#include "SIMU/SimuActor/sacCoItem.h"

void sacCoItem::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
}
