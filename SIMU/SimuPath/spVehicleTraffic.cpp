#include "SIMU/SimuPath/spVehicleTraffic.h"

#include "SIMU/SimuPath/spCoPath.h"
#include "WORLD/WorldEntity/weEntityType.h"

void spVehicleTraffic::Update(const kxVector<spCoPath*>& registered, float)
{
    m_vehicles.clear();
    m_moving.clear();
    m_stopped.clear();
    for (spCoPath* path : registered)
    {
        if (!path || path->GetEntityType() != sbENTITY_FIREVEHICLE)
            continue;
        m_vehicles.push_back(path);
        if (!path->HasManoeuvres())
            continue;
        if (path->GetMotionStatus() == spMOTION_EMERGENCY)
            m_stopped.push_back(path);
        else
            m_moving.push_back(path);
    }
}
