/*
 * Creates, serializes and frees the level's cell grid; before Init or after Release there is no
 * grid, and Serialize then succeeds without touching the stream.
 */
#include "SIMU/SimuHouse/shHouseManager.h"

#include "SIMU/SimuBase/sbGridManager.h"

shHouseManager::~shHouseManager()
{
    if (m_grid)
    {
        m_grid->Release();
        delete m_grid;
    }
}

bool shHouseManager::Init(uint32_t sizeX, uint32_t sizeY, wpPropertySet*)
{
    Create();
    m_grid = new sbGridManager();
    return m_grid->Init(static_cast<int32_t>(sizeX), static_cast<int32_t>(sizeY));
}

void shHouseManager::Release()
{
    weComponentManager::Release();
    if (m_grid)
    {
        m_grid->Release();
        delete m_grid;
        // Null tells the destructor and a repeated Release that the grid is gone.
        m_grid = nullptr;
    }
}

bool shHouseManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    return m_grid ? m_grid->Serialize(stream, version) : true;
}
