#pragma once
// An editor command acting on one entity, known by its unique id: the entity is looked up through the
// entity manager each time an operation runs, and an entity that no longer exists makes the operation
// do nothing. Main thread only.
#include "CORE/CoreCommand/ccmCommand.h"

#include <cstdint>

class aenEntity;
class aenEntityManager;

class awdCommand : public ccmCommand
{
public:
    // The entity manager is not owned; null makes every operation do nothing.
    awdCommand(uint32_t uid, aenEntityManager* entities) : m_uid(uid), m_valid(true), m_entities(entities) {}

    uint32_t GetUID() const { return m_uid; }
    bool IsValid() const { return m_valid; }

protected:
    aenEntity* FindEntity() const { return FindEntity(m_uid); } // the entity acted on; null when gone
    // By UID, in the UID group whose range holds it; null when gone (or without entity manager).
    aenEntity* FindEntity(uint32_t uid) const;

    uint32_t m_uid;
    bool m_valid;
    aenEntityManager* m_entities;
};
