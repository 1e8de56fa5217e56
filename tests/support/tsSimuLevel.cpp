/*
 * Brings up the simulation manager with one level layer and takes it down in reverse. Open records
 * what it has reached in m_settings, m_level and simu, and Close consults these, so closing twice
 * or after a failed Open does only what remains.
 */
#include "tests/support/tsSimuLevel.h"

#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"

#include <filesystem>
#include <fstream>

tsSimuLevel::~tsSimuLevel()
{
    Close();
}

bool tsSimuLevel::Open(uint32_t side, bool writeMission)
{
    gridSize = side;
    if (writeMission)
    {
        std::filesystem::create_directories("Data/Design/Mission");
        std::ofstream("Data/Design/Mission/mission_empty.mis", std::ios::binary)
            << "[SIMU]\nGridSizeX=" << gridSize << "\nGridSizeY=" << gridSize << "\n";
    }
    wbGlobalSettings::s_Create();
    m_settings = true;
    // Every step runs even when one before it failed, so that Close releases what the manager made.
    simu = std::make_unique<swSimuManager>();
    bool done = simu->Init(nullptr, nullptr);
    // Start stands on the left of && so that it runs even when Init has failed.
    done = simu->Start() && done;
    levelProps.DeclareU32("SIMU", "GridSizeX", &gridSize, wpFLAG_KEPT);
    levelProps.DeclareU32("SIMU", "GridSizeY", &gridSize, wpFLAG_KEPT);
    // Set before LevelCreate, so that a layer whose creation fails is still released.
    m_level = true;
    return simu->LevelCreate(0, &levelProps) && done;
}

void tsSimuLevel::ReleaseLevel()
{
    if (simu && m_level)
        simu->LevelRelease(0);
    m_level = false;
}

void tsSimuLevel::Close()
{
    ReleaseLevel();
    if (simu)
    {
        simu->Release();
        simu.reset();
    }
    if (m_settings)
        wbGlobalSettings::s_Destroy();
    m_settings = false;
}
