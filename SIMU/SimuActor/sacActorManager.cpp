#include "SIMU/SimuActor/sacActorManager.h"

bool sacActorManager::Init(weComponentManager* simuManager)
{
    Create();
    m_simu = simuManager;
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
