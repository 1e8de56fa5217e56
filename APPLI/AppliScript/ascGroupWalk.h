#pragma once
// A call made on a GROUP entity reaches every member, and the members of member groups, each group
// visited once so that a group that holds itself (directly or through others) cannot loop.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <functional>
#include <set>

namespace ascGame
{
// Calls action on the entity, or, for a group, on each member in the order of the group's member
// map, recursing into member groups not yet visited. Null members are skipped.
inline void ForEachInGroups(aenEntity* entity, const std::function<void(aenEntity*)>& action,
                            std::set<const aenEntity*>& visited)
{
    auto* group = entity->GetType() == sbENTITY_GROUP ? dynamic_cast<aenEntityGroup*>(entity) : nullptr;
    if (!group)
    {
        action(entity);
        return;
    }
    if (!visited.insert(group).second)
        return;
    for (const auto& member : group->GetMembers())
        if (member.second)
            ForEachInGroups(member.second, action, visited);
}

inline void ForEachInGroups(aenEntity* entity, const std::function<void(aenEntity*)>& action)
{
    std::set<const aenEntity*> visited;
    ForEachInGroups(entity, action, visited);
}
} // namespace ascGame
