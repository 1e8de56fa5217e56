#pragma once
// The house manager: a component manager that owns the level's grid manager (the cell grid with its
// quadtree and sectors) from the simulation manager's LevelCreate of the level layer to its
// LevelRelease. Every other manager slot is the component manager's default; its per-tick update does
// nothing.
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

class kxStreamIO;
class sbGridManager;

class shHouseManager : public weComponentManager
{
public:
    shHouseManager() = default;
    ~shHouseManager() override; // releases and deletes the grid manager when still there

    // Base Create, then a new grid manager of sizeX x sizeY cells; the grid's Init answer (false when
    // the grid could not be made: it is still owned and released with the manager).
    bool Init(uint32_t sizeX, uint32_t sizeY, wpPropertySet* levelProps);
    void Release() override; // base Release; the grid manager is released and deleted
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override; // the grid manager's block
    using weComponentManager::Update;
    void UpdateTick() {} // the per-tick update: nothing

    sbGridManager* GetGridManager() const { return m_grid; }

private:
    sbGridManager* m_grid = nullptr;
};
