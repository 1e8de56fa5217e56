/*
 * Keeps borrowed entity pointers in insertion order and pairs every push or erase with a change of
 * the entity's list count. Look-ups walk the vector from the front, so among entities with the
 * same UID the earliest added wins.
 */
#include "WORLD/WorldEntity/weEntityList.h"

#include "WORLD/WorldEntity/weEntity.h"

weEntityList::weEntityList()
{
    m_entities.reserve(ROOM);
}

weEntityList::~weEntityList()
{
    // The entities are dereferenced here, so each one still held must outlive the list.
    for (weEntity* entity : m_entities)
        entity->DecListCount();
}

void weEntityList::Serialize(kxStreamIO& /*stream*/, uint32_t /*version*/)
{
}

void weEntityList::Add(weEntity* entity)
{
    if (!entity)
        return;
    m_entities.push_back(entity);
    entity->IncListCount();
}

bool weEntityList::Remove(uint32_t uid)
{
    for (auto it = m_entities.begin(); it != m_entities.end(); ++it)
    {
        if ((*it)->GetUID() == uid)
        {
            // Copied out first, because the erase invalidates the iterator.
            weEntity* entity = *it;
            m_entities.erase(it);
            entity->DecListCount();
            return true;
        }
    }
    return false;
}

bool weEntityList::RemoveEntity(const weEntity* entity)
{
    for (auto it = m_entities.begin(); it != m_entities.end(); ++it)
    {
        if (*it == entity)
        {
            weEntity* found = *it;
            m_entities.erase(it);
            found->DecListCount();
            return true;
        }
    }
    return false;
}

weEntity* weEntityList::FindByUID(uint32_t uid) const
{
    for (weEntity* entity : m_entities)
        if (entity->GetUID() == uid)
            return entity;
    return nullptr;
}
