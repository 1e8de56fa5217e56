#include "IA/IADecision/iadBehaviorWaiting.h"

#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iadBehaviorWaiting::Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link)
{
    iadBehavior::Init(props, entity, link);
    m_name = "BehaviorWaiting";
}

bool iadBehaviorWaiting::FindAttackPosition(weEntity* target, mmPnt3<float>& attackPoint, int32_t mode, int32_t a,
                                            int32_t b, const mmPnt3<float>* forcedPoint, int32_t* reason)
{
    (void)mode;
    (void)a;
    (void)b;
    if (target)
    {
        weComponent* c = target->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!c)
            c = target->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        if (c)
        {
            sbSPosition pose;
            static_cast<sbCoSimplePosition*>(c)->GetPosition(pose);
            attackPoint = pose.position;
            return true;
        }
    }
    else if (forcedPoint)
    {
        attackPoint = *forcedPoint;
        return true;
    }
    if (reason)
        *reason = 1;
    return false;
}
