#include "SIMU/SimuActor/sacCoSimuActor.h"

#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>

bool sacCoSimuActor::Embark(weEntity* passenger)
{
    if (!passenger || (m_ownerUID != 0 && passenger->GetUID() == m_ownerUID))
        return false;
    auto* unit = dynamic_cast<sacCoUnit*>(passenger->GetComponent(weCOMP_SAC_UNIT));
    auto* capacity = dynamic_cast<sacCoCapacity*>(passenger->GetComponent(weCOMP_SAC_CAPACITY));
    if (!unit && !capacity)
        return false;
    if (capacity)
        capacity->SetEmbarked(true);
    const uint32_t uid = passenger->GetUID();
    if (std::find(m_passengers.begin(), m_passengers.end(), uid) == m_passengers.end())
        m_passengers.push_back(uid);
    return true;
}
