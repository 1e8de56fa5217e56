/*
 * Shows a marker mesh through an animated actor: the constructor queues the motion,
 * AdvanceAnimation evaluates it at the summed time, and Draw places the mesh by the actor's world
 * matrix.
 */
#include "GRAPHIC/GraphicElement/geCanadairSelection.h"

#include "GRAPHIC/GraphicElement/geMotionManager.h"

geCanadairSelection::geCanadairSelection()
{
    SetName(kxString("Target_WaterStrike"));
    m_mesh.Load(MESH, false);
    SetCastShadow(false);
    SetReceiveShadow(false);
    SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 0.0f));
    if (std::shared_ptr<motActorMotion> motion = geMotionManager::GetMotionBank().Get(kxString(MOTION)))
        PlayMotion(0, motion, 0.0f, 1);
}

void geCanadairSelection::Draw(dispPluginList& context)
{
    sgGraphic::Draw(context);
    m_mesh.Draw(context, GetWorldMatrix());
}

void geCanadairSelection::AdvanceAnimation(const float& elapsed)
{
    m_time += elapsed;
    // The sum is kept in seconds, the actor's clock in milliseconds: 0.5 s becomes 500.
    SetTime(m_time * 1000.0f);
    Eval(true);
}

// The frustum is ignored, so the zero-radius sphere set at construction cannot hide the marker.
bool geCanadairSelection::ActionCulling(sgINode& node, sgIActionDepthFirst&)
{
    static_cast<geCanadairSelection&>(node).SetInView(true);
    return false;
}
