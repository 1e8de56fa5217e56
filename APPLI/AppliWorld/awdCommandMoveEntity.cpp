/*
 * Moves an entity between two stored poses: Do and Undo both go through MoveTo, with the new pose
 * or the old one. The entity is looked up at each call; when it or its position component is
 * missing, nothing happens.
 */
#include "APPLI/AppliWorld/awdCommandMoveEntity.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"

void awdCommandMoveEntity::MoveTo(const sbSPosition& pose)
{
    aenEntity* entity = FindEntity();
    if (!entity)
        return;
    if (auto* position = static_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
        position->Move(pose, false, 0);
}

void awdCommandMoveEntity::Do()
{
    MoveTo(m_newPose);
}

void awdCommandMoveEntity::Undo()
{
    MoveTo(m_oldPose);
}

bool awdCommandMoveEntity::Describe(kxString& out)
{
    aenEntity* entity = FindEntity();
    if (!entity)
        return false;
    out.Format("Move entity %s", entity->GetName().GetText());
    return true;
}
