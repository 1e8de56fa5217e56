/*
 * Gives component managers their default behaviour: creating a level layer drops the settings and
 * goes on to the base manager, and the entity hooks do nothing, so a subclass overrides just the
 * ones it needs.
 */
#include "WORLD/WorldEntity/weComponentManager.h"

weComponentManager::weComponentManager() = default;

weComponentManager::~weComponentManager() = default;

bool weComponentManager::LevelCreate(uint32_t levelType, wpPropertySet* /*levelSettings*/)
{
    return wmBaseManager::LevelCreate(levelType);
}

void weComponentManager::CreateComponents(weEntity* /*entity*/, wpPropertySet* /*props*/)
{
}

void weComponentManager::DestroyComponents(weEntity* /*entity*/)
{
}

void weComponentManager::OnEntityEnterLevel(uint32_t /*levelType*/, weEntity* /*entity*/)
{
}

void weComponentManager::OnEntityLeaveLevel(uint32_t /*levelType*/, weEntity* /*entity*/)
{
}

void weComponentManager::OnEntityChangeLevel(uint32_t /*levelType*/, weEntity* /*entity*/)
{
}
