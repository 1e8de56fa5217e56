#include "SOUND/SoundWorld/snwSoundEngineAccess.h"

#include "KXLIB/Sound/msSoundEngine.h"

msSoundEngine* snwGetEngine()
{
    msSoundEngine* engine = msSoundEngine::s_Get();
    return engine && engine->IsInitialised() ? engine : nullptr;
}

msSoundWave* snwGetWave(msSoundHandle handle)
{
    msSoundEngine* engine = snwGetEngine();
    return engine && !snwIsNoSound(handle) ? engine->GetWave(handle) : nullptr;
}
