/*
 * Deletes an entity through the entity manager and brings it back from the trash on Undo, using
 * the UID and the layer saved by Do.
 */
#include "APPLI/AppliWorld/awdCommandDeleteEntity.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"

void awdCommandDeleteEntity::Do()
{
    aenEntity* entity = FindEntity();
    if (!entity)
        return;
    // Must be read before the entity is destroyed.
    m_layer = static_cast<int32_t>(entity->GetLevelType());
    m_entities->DestroyEntityByUID(m_uid);
}

void awdCommandDeleteEntity::Undo()
{
    if (m_entities)
        m_entities->RestoreFromTrash(m_uid, static_cast<uint32_t>(m_layer));
}

bool awdCommandDeleteEntity::Describe(kxString& out)
{
    aenEntity* entity = FindEntity();
    if (!entity)
        return false;
    out.Format("Delete entity %s", entity->GetName().GetText());
    return true;
}
