#pragma once
// A list of entities that it does not own, in the order they were added, counting itself in each
// entity's list count (wbObject) while it holds it. Used by the entity manager and entity groups.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class kxStreamIO;
class weEntity;

class weEntityList
{
public:
    static constexpr uint32_t ROOM = 5000; // entries reserved at construction

    weEntityList();
    virtual ~weEntityList(); // decreases the list count of every entity it holds
    weEntityList(const weEntityList&) = delete;
    weEntityList& operator=(const weEntityList&) = delete;

    virtual void Serialize(kxStreamIO& stream, uint32_t version); // lists are not saved: nothing

    void Add(weEntity* entity); // appended, its list count increased; null is ignored
    // Removes the first entity with that UID, keeping the order, and decreases its list count (not
    // below 0); false, with no count changed, when none has it.
    bool Remove(uint32_t uid);
    // Removes this very entity (not the first of its UID), keeping the order; false when absent.
    bool RemoveEntity(const weEntity* entity);
    weEntity* FindByUID(uint32_t uid) const; // the first with that UID, or null

    uint32_t GetCount() const { return static_cast<uint32_t>(m_entities.size()); }
    weEntity* Get(uint32_t i) const { return i < m_entities.size() ? m_entities[i] : nullptr; }

private:
    kxVector<weEntity*> m_entities; // not owned
};
