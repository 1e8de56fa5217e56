#include "SOUND/SoundWorld/snwSoundListener.h"

#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundListener.h"

#include <cmath>

void snwSoundListener::Update(const mgCamera& camera, bool cinematic)
{
    msSoundEngine* engine = msSoundEngine::s_Get();
    msSoundListener* listener = engine ? engine->GetListener() : nullptr;
    if (!listener)
        return;
    const mmPnt3<float>& e = camera.position;
    const mmPnt3<float>& t = camera.target;
    const mmPnt3<float> l = cinematic ? t : e + (t - e) * coefficient;
    const mmPnt3<float> v = mmNormalize(t - e);
    mmPnt3<float> r, w;
    mmPnt3<float>::Cross(r, camera.up, v);
    r = mmNormalize(r);
    mmPnt3<float>::Cross(w, v, r);
    if (!std::isfinite(l.x) || !std::isfinite(l.y) || !std::isfinite(l.z))
        return;
    m_position = l;
    const float position[3] = {l.x * 0.01f, l.y * 0.01f, l.z * 0.01f};
    const float face[3] = {v.x, v.y, v.z};
    const float up[3] = {-w.x, -w.y, -w.z};
    listener->SetPosition(position);
    listener->SetOrientation(face, up);
}
