#pragma once
// A manager that owns components of entities: besides the manager life cycle it creates an entity's
// components according to the entity's type, destroys them, and follows the entity when it enters,
// leaves or changes its level layer. The application entity drives these hooks through the manager
// hub. The base hooks do nothing.
#include "WORLD/WorldEntity/wmBaseManager.h"

class weEntity;
class wpPropertySet;

class weComponentManager : public wmBaseManager
{
public:
    weComponentManager();
    ~weComponentManager() override;

    using wmBaseManager::LevelCreate;
    // A level layer with its settings; the base runs the one-argument LevelCreate.
    virtual bool LevelCreate(uint32_t levelType, wpPropertySet* levelSettings);
    // Creates this manager's components for the entity, Init each with (entity, props, type id) and
    // stores it in the entity.
    virtual void CreateComponents(weEntity* entity, wpPropertySet* props);
    // Removes this manager's components from the entity (weEntity::RemoveComponent) and deletes them.
    virtual void DestroyComponents(weEntity* entity);
    virtual void OnEntityEnterLevel(uint32_t levelType, weEntity* entity);  // given a level layer
    virtual void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity);  // leaves the world
    virtual void OnEntityChangeLevel(uint32_t levelType, weEntity* entity); // moves to that layer
};
