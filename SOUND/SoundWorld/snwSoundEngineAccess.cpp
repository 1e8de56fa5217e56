/*
 * Looks the engine up afresh on each call, so that a caller sees it disappear when it stops, and
 * derives channels and the listener's position from that lookup.
 */
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"

#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundListener.h"

#include <cmath>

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

bool snwGetListenerPosition(mmPnt3<float>& out)
{
    msSoundEngine* engine = snwGetEngine();
    if (!engine || !engine->HasListener())
        return false;
    float metres[3] = {0, 0, 0};
    engine->GetListener()->GetPosition(metres);
    // The engine works in metres and the world in centimetres: 12.5 becomes 1250, ready for
    // snwDistance with entity positions.
    out = {metres[0] * 100.0f, metres[1] * 100.0f, metres[2] * 100.0f};
    return true;
}

float snwDistance(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}
