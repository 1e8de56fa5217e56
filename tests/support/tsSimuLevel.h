#pragma once
// One level of the simulation alone, for the tests and benchmarks that run the simulation's managers
// below the whole world (tsWorldFixture): the empty mission "Data/Design/Mission/mission_empty.mis"
// written in the working folder with the grid's size (the simulation manager reads it when it
// starts), the global settings, the simulation manager initialised and started, and level layer 0
// made on a square grid of that size. The world's statics (weWorldGlobals) and the working folder
// are the caller's. Not a GoogleTest fixture: tests and benchmarks hold one as a member.
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdint>
#include <memory>

class tsSimuLevel
{
public:
    tsSimuLevel() = default;
    ~tsSimuLevel();
    tsSimuLevel(const tsSimuLevel&) = delete;
    tsSimuLevel& operator=(const tsSimuLevel&) = delete;

    // The mission file (unless writeMission is false), the settings, the simulation manager and
    // level layer 0 of gridSize x gridSize cells. False when a step fails (the later steps run all
    // the same); what was made stays until Close.
    bool Open(uint32_t gridSize, bool writeMission = true);
    // Releases level layer 0 (once): for a caller that releases other managers between the level and
    // the simulation manager.
    void ReleaseLevel();
    // Releases level layer 0 (unless done), then the simulation manager, then the settings; nothing
    // when not open. What the caller placed on the level (entities' components, other managers'
    // layers) goes first.
    void Close();

    swSimuManager* GetSimu() const { return simu.get(); } // null when not open
    uint32_t GetGridSize() const { return gridSize; }     // cells a side

    std::unique_ptr<swSimuManager> simu;
    wpPropertySet levelProps; // the level's "SIMU" properties: GridSizeX and GridSizeY
    uint32_t gridSize = 0;

private:
    bool m_settings = false; // the global settings were made by Open
    bool m_level = false;    // level layer 0 was asked for
};
