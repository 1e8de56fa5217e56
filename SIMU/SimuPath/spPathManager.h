#pragma once
// The path manager: the component manager of path finding and movement. The simulation manager
// creates, owns and drives it. So far it answers the manager protocol and the per-step update and
// creates no path component of its own.
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
class sbGridManager;

class spPathManager : public weComponentManager
{
public:
    spPathManager() = default;
    ~spPathManager() override = default;

    using weComponentManager::LevelCreate;
    // The level's routes over the grid (null for level types other than 0). True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbGridManager* grid);
    using weComponentManager::Update;
    void Update(const cglSFrameInfo* step); // refreshes the paths and moves the path components
};
