#include "SIMU/SimuActor/sacActorManager.h"

#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

sacActorManager::~sacActorManager()
{
    if (sacCoDamageState::s_GetActiveEntityList() == &m_active)
        sacCoDamageState::s_SetActiveEntityList(nullptr);
}

bool sacActorManager::Init(weComponentManager* simuManager)
{
    Create();
    m_simu = simuManager;
    sacCoDamageState::s_SetActiveEntityList(&m_active); // damage states keep their gauges and marks here
    return true;
}

bool sacActorManager::LevelCreate(uint32_t levelType, wpPropertySet*, sbGridManager*, spPathManager*)
{
    return wmBaseManager::LevelCreate(levelType);
}

void sacActorManager::Update(const cglSFrameInfo*) {}

bool sacActorManager::UpdateAnims(const cglSFrameInfo*)
{
    return true;
}

uint32_t sacActorManager::PickActorOnSegment(const mmPnt3<float>&, const mmPnt3<float>&, mmPnt3<float>*, bool,
                                             float, bool)
{
    return 0;
}

sgINode* sacActorManager::s_GetActorNode(weEntity* actor)
{
    if (!actor)
        return nullptr;
    auto* position = static_cast<sbCoSimplePosition*>(actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = static_cast<sbCoSimplePosition*>(actor->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    return position ? position->GetNode() : nullptr;
}

bool sacActorManager::TestActorRay(weEntity* actor, const mmPnt3<float>& origin, const mmPnt3<float>& ray,
                                   mmPnt3<float>* hit, bool, float squaredLimitCm2, float) const
{
    sgINode* node = s_GetActorNode(actor);
    // Only drawable nodes carry the local box the test needs.
    if (!node || !node->IsKindOf(sgCLASS_GRAPHIC))
        return false;
    auto& graphic = static_cast<sgGraphic&>(*node);
    mmPnt3<float> local, normal;
    if (!geActionLinksPicking::IntersectLocalBox(graphic, origin, ray, local, normal))
        return false;
    mmPnt3<float> point;
    mmTransformPoint(point, graphic.GetWorldMatrix(), local);
    if ((point - origin).SquaredLength() > squaredLimitCm2) // beyond the limit is no hit
        return false;
    if (hit)
        *hit = point;
    return true;
}
