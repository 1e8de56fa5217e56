#include "DISPLAY/DisplayLevel/dlLevelManager.h"

#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"

void dlLevelManager::Unload()
{
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
        loader->ReleaseSharedBuffers();
}
