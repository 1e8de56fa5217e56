#pragma once
// The actors a world query is to test, in the order they are tested: entity picking walks them first
// to last and the first one hit ends the walk. Actors are entities with a position component; the
// holder owns none of them. A caller leaves an actor out of a query (such as the unit that asks) by
// not holding it.
#include <vector>

class weEntity;

class sacActorHolder
{
public:
    // Appends the actor; a null actor or one already held is refused (false).
    bool Add(weEntity* actor);
    // Takes the actor out, keeping the others in their order; false when it was not held.
    bool Remove(weEntity* actor);
    void Clear() { m_actors.clear(); }

    bool HasActors() const { return !m_actors.empty(); }
    const std::vector<weEntity*>& GetActors() const { return m_actors; }

private:
    std::vector<weEntity*> m_actors; // not owned, in the order they were added
};
