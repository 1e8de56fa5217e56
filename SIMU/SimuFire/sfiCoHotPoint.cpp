#include "SIMU/SimuFire/sfiCoHotPoint.h"

sfiCoHotPoint::sfiCoHotPoint() : m_entity(nullptr), m_activated(false), m_heatRange(0.0f), m_lifeDamageRange(0.0f),
      m_lightingRange(0.0f), m_registeredHeatRange(0.0f)
{
}

void sfiCoHotPoint::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    m_entity = entity;
    weComponent::Init(entity, props, typeId);
}
