#include "VIEW/View3D/v3CamPursuit.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "WORLD/WorldEntity/weConfigINI.h"

#include <cmath>

void v3CamPursuit::LoadConfig(weConfigINI& config)
{
    v3CamPlay::LoadConfig(config);
    KeepAxis = config.GetBool("PURSUIT", "KeepAxis", false) ? 1 : 0;
    PursuitFactor = ReadFloat(config, "PURSUIT", "PursuitFactor", 1.0f, 0.0f);
}

void v3CamPursuit::Pursue(const mmPnt3<float>& p, float dt, bool followZ)
{
    const float k = 1.0f - std::exp(-PursuitFactor * dt);
    // Before its first chase the camera has no look-at point of its own: the one it shows stands
    // for it (the world origin would throw the first look-at point far beyond the node).
    if (!m_hasLast)
    {
        m_last = m_destination.target;
        m_hasLast = true;
    }
    const mmPnt3<float>& l = m_last;
    mmPnt3<float> next = p + (p - l) * k;
    mmPnt3<float> shift = p - l;
    if (!followZ)
        next.z = -k * l.z, shift.z = -l.z; // the plain pursuit keeps its look-at point near the ground plane
    mmPnt3<float> eye = m_destination.position;
    if (KeepAxis)
        eye = eye + shift;
    if (SetDestination(eye, next))
        m_last = next;
}

void v3CamPursuit::Update(const cglSFrameInfo& frame)
{
    if (m_node)
    {
        const mmPnt3<float> p = m_node->GetWorldPosition();
        if (v3IsFinite(p))
            Pursue(p, frame.dt, false);
    }
    UpdatePlay(frame);
}

void v3CamPursuitDynamic::LoadConfig(weConfigINI& config)
{
    v3CamPursuit::LoadConfig(config);
    kxGetFileTitle(m_name, config.GetFileName());
    const char* s = "PURSUIT_DYNAMIC";
    XDistanceFromTarget = ReadFloat(config, s, "XDistanceFromTarget", 0.0f);
    YDistanceFromTarget = ReadFloat(config, s, "YDistanceFromTarget", 0.0f);
    ZDistanceFromTarget = ReadFloat(config, s, "ZDistanceFromTarget", 0.0f);
    ZTarget = ReadFloat(config, s, "ZTarget", 1.0f);
}

void v3CamPursuitDynamic::Update(const cglSFrameInfo& frame)
{
    if (sgINode* node = GetPursuedNode())
    {
        mmPnt3<float> p = node->GetWorldPosition();
        p.z += ZTarget;
        if (v3IsFinite(p))
            Pursue(p, frame.dt, true);
    }
    UpdatePlay(frame);
}
