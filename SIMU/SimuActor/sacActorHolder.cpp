/*
 * Keeps a duplicate-free list in order of addition, searching it linearly before adding or
 * removing.
 */
#include "SIMU/SimuActor/sacActorHolder.h"

#include <algorithm>

bool sacActorHolder::Add(weEntity* actor)
{
    if (!actor || std::find(m_actors.begin(), m_actors.end(), actor) != m_actors.end())
        return false;
    m_actors.push_back(actor);
    return true;
}

bool sacActorHolder::Remove(weEntity* actor)
{
    // Null is never found, since Add refuses it.
    const auto found = std::find(m_actors.begin(), m_actors.end(), actor);
    if (found == m_actors.end())
        return false;
    m_actors.erase(found);
    return true;
}
