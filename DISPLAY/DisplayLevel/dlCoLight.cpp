#include "DISPLAY/DisplayLevel/dlCoLight.h"

void dlCoLight::Attach(weEntity* entity, sgINode* mainNode, dlCoLightSet* lightSet)
{
    m_entity = entity;
    m_attachedNode = mainNode;
    m_lightSet = lightSet;
    m_attached = true;
}
