#include "SIMU/SimuPath/spPathManager.h"

bool spPathManager::LevelCreate(uint32_t levelType, wpPropertySet*, sbGridManager*)
{
    return wmBaseManager::LevelCreate(levelType);
}

void spPathManager::Update(const cglSFrameInfo*) {}
