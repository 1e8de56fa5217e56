#include "SOUND/SoundWorld/snwSoundListener.h"

#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundSettings.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <cmath>

namespace
{
mmPnt3<float> Normalised(const mmPnt3<float>& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? mmPnt3<float>(v.x / length, v.y / length, v.z / length) : v;
}
mmPnt3<float> Cross(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

void snwSoundListener::Init(swSimuManager* simu)
{
    m_simu = simu;
    if (const wbGlobalSettings* settings = wbGlobalSettings::s_Get())
        if (const float coeff = settings->GetFloat("sndListenerCoeff"); coeff != 0.0f)
            m_coeff = coeff;
}

void snwSoundListener::Update(const mmPnt3<float>& eye, const mmPnt3<float>& target, const mmPnt3<float>& up,
                              bool cinematic)
{
    msSoundEngine* engine = snwGetEngine();
    if (!engine || !engine->HasListener())
        return;
    mmPnt3<float> p = target;
    if (cinematic)
    {
        const mmPnt3<float> d = Normalised({target.x - eye.x, target.y - eye.y, target.z - eye.z});
        const float distance = snwMissionFloat("SOUND", "CINEMATIC_LISTENER_DISTANCE", 0.0f);
        p = {eye.x + d.x * distance, eye.y + d.y * distance, eye.z + d.z * distance};
    }
    if (snwMissionBool("SOUND", "USE_SOUND_OCCLUSION"))
    {
        // The static scene's pick of the simulation: the first obstacle between the eye and p.
        mmPnt3<float> hit;
        if (sbHookPickStatic(eye, p, &hit, nullptr))
            p = hit;
    }
    m_position = cinematic ? p
                           : mmPnt3<float>(eye.x + m_coeff * (p.x - eye.x), eye.y + m_coeff * (p.y - eye.y),
                                           eye.z + m_coeff * (p.z - eye.z));
    const float metres[3] = {m_position.x * 0.01f, m_position.y * 0.01f, m_position.z * 0.01f};
    msSoundListener* listener = engine->GetListener();
    listener->SetPosition(metres);
    const mmPnt3<float> v = Normalised({target.x - eye.x, target.y - eye.y, target.z - eye.z});
    const mmPnt3<float> r = Normalised(Cross(up, v));
    const mmPnt3<float> w = Cross(v, r);
    const float face[3] = {v.x, v.y, v.z};
    // The audio layer takes the listener in the game's own frame, whose right is face x up: the camera's
    // up W keeps a sound on the right of the screen on the right channel (-W mirrored the two sides).
    const float listenerUp[3] = {w.x, w.y, w.z};
    listener->SetOrientation(face, listenerUp);
}
