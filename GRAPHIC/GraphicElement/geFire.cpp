#include "GRAPHIC/GraphicElement/geFire.h"

#include "KXLIB/SceneGraph/sgActionParticleUpdate.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgParticle.h"

geFire::geFire(uintptr_t userData)
{
    SetUserData(userData);
    SetInView(true);
}

void geFire::SetRadius(float r)
{
    SetBoundingBox(mmAABB(-r, -r, -r, r, r, r));
    SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), r));
    UpdateWorldMatrix();
}

void geFire::CollectParticles(sgGraphEngine& engine)
{
    m_particles.clear();
    engine.PickByClassID(sgCLASS_PCLOUD, &m_particles, this);
    engine.PickByClassID(sgCLASS_SUPER_SPRAY, &m_particles, this);
}

void geFire::UpdateParticles(float elapsed, double now)
{
    for (sgINode* particle : m_particles)
        static_cast<sgParticle*>(particle)->UpdateDeltaTime(elapsed, now);
}

bool geFire::ActionParticleUpdate(sgINode& node, sgIActionDepthFirst& action)
{
    auto& update = static_cast<sgActionParticleUpdate&>(action);
    static_cast<geFire&>(node).UpdateParticles(update.GetFrameTime(), update.GetCurrentTime());
    return false;
}
