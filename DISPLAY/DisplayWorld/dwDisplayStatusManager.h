#pragma once
// The entities whose status the display draws over them. Its first list holds the entities that show
// their life gauge; the display fills it as gauges appear, and an entity leaves it when its gauge is
// switched off. One manager for the program, reached through s_Get. Main thread only.
#include <cstdint>
#include <vector>

class weEntity;

class dwDisplayStatusManager
{
public:
    static dwDisplayStatusManager& s_Get();

    // Appends the entity to the life-gauge list unless it is there already.
    void AddEntity(weEntity* entity);
    // Takes the entity out of the life-gauge list; false when it was not in it.
    bool RemoveEntity(const weEntity* entity);
    bool Contains(const weEntity* entity) const;
    const std::vector<weEntity*>& GetEntities() const { return m_lifeGauges; }
    void Clear() { m_lifeGauges.clear(); }

private:
    std::vector<weEntity*> m_lifeGauges; // not owned, in the order they appeared
};
