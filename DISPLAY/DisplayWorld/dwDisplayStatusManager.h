#pragma once
// The entities whose status the display draws over them, in two lists: the shown entities, whose
// gauges the selection cursor and the scripts switch on and off, and the fire points the fire debug
// view picks for the buy view. An entity leaving the level leaves both; a level release empties
// both. One manager for the program, reached through s_Get. Main thread only.
#include <cstdint>
#include <vector>

class weEntity;

class dwDisplayStatusManager
{
public:
    static dwDisplayStatusManager& s_Get();

    // Appends the entity to the shown entities unless it is there already.
    void AddEntity(weEntity* entity);
    // Takes the entity out of the shown entities; false when it was not in it.
    bool RemoveEntity(const weEntity* entity);
    bool Contains(const weEntity* entity) const;
    const std::vector<weEntity*>& GetEntities() const { return m_shown; }

    // The same for the fire points.
    void AddFirePoint(weEntity* entity);
    bool RemoveFirePoint(const weEntity* entity);
    bool ContainsFirePoint(const weEntity* entity) const;
    const std::vector<weEntity*>& GetFirePoints() const { return m_firePoints; }

    // Empties both lists.
    void ClearLists();

private:
    std::vector<weEntity*> m_shown;      // not owned, in the order they appeared
    std::vector<weEntity*> m_firePoints; // not owned, in the order they appeared
};
