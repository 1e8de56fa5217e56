/*
 * Groups a fire's particle systems under one node, with a sphere that serves both debug drawing
 * and picking. CollectParticles must run before UpdateParticles has anything to advance, and again
 * whenever the systems below the node change, since the list is a snapshot of plain pointers.
 */
#include "GRAPHIC/GraphicElement/geFire.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneGraph/sgActionParticleUpdate.h"
#include "KXLIB/SceneGraph/sgActionPicking.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgParticle.h"

bool geFire::s_picking = false;

geFire::geFire(uintptr_t userData)
{
    SetUserData(userData);
    SetInView(true);
}

void geFire::SetRadius(float r)
{
    // Box and sphere are set together so that they agree: r = 50 gives a box from -50 to 50 on
    // each axis, with the sphere touching its faces.
    SetBoundingBox(mmAABB(-r, -r, -r, r, r, r));
    SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), r));
    UpdateWorldMatrix();
}

void geFire::Draw(dispPluginList& context)
{
    sgGraphic::Draw(context);
    if (context.m_passId != 1)
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr)
        draw->DrawSphere(GetWorldPosition(), GetBoundingSphere().radius, mgColor(0xC8, 0x00, 0x00, 0x7F), 1);
}

void geFire::CollectParticles(sgGraphEngine& engine)
{
    m_particles.clear();
    engine.PickByClassID(sgCLASS_PCLOUD, &m_particles, this);
    engine.PickByClassID(sgCLASS_SUPER_SPRAY, &m_particles, this);
}

void geFire::UpdateParticles(float elapsed, double now)
{
    // The cast relies on CollectParticles having listed only the two particle classes it asks for.
    for (sgINode* particle : m_particles)
        static_cast<sgParticle*>(particle)->UpdateDeltaTime(elapsed, now);
}

bool geFire::ActionParticleUpdate(sgINode& node, sgIActionDepthFirst& action)
{
    auto& update = static_cast<sgActionParticleUpdate&>(action);
    static_cast<geFire&>(node).UpdateParticles(update.GetFrameTime(), update.GetCurrentTime());
    return false;
}

bool geFire::ActionPicking(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    auto& fire = static_cast<geFire&>(node);
    // Cleared before any early return, so that a node that is skipped does not leave an earlier
    // node's result behind.
    picking.GetResultWord() = 0;
    if (!fire.IsInView())
        return false;
    if (!s_picking)
        return true;
    mmPnt3<float> point, normal;
    if (geRaySphereHit(geRay{picking.GetRayOrigin(), picking.GetRayDirection()}, fire.GetWorldBoundingSphere(),
                       fire.GetWorldMatrix(), point, normal))
    {
        picking.AddHitPoint(point, normal);
        picking.SetHit();
    }
    // The same answer for hit and miss: with the switch on, the sphere stands in for the whole
    // subtree.
    return false;
}
