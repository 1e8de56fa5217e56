/*
 * Builds a unit's wall marker and water curtain, then aims, runs and frees them. Setup looks up
 * the unit's components, makes the marker and hangs the particle actor on the nozzle. Update then
 * places the marker and solves the launch speed, while UpdateParticles starts or stops the
 * particle systems and advances them. Both work from the links and the particle list Setup filled;
 * with no particles, their curtain part does nothing. The callback given to the systems kills
 * drops beyond the wall, so Release unhooks it before freeing it.
 */
#include "DISPLAY/DisplayUnit/duWaterWall.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

namespace
{
// The unit's forward axis: its node's negated Y axis.
mmPnt3<float> Forward(sgINode* node)
{
    const mmMatrix44& world = node->GetWorldMatrix();
    return mmPnt3<float>(-world.m[1][0], -world.m[1][1], -world.m[1][2]);
}

mmPnt3<float> Normalised(const mmPnt3<float>& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : v;
}

float Dot(const mmPnt3<float>& a, const mmPnt3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
} // namespace

// ---------------------------------------------------------------------------------------------------
// The curtain's particles

uint32_t duWaterWallParticleCB::s_CutAhead(kxVector<sysParticle>& particles, const mmPnt3<float>& unit,
                                           const mmPnt3<float>& forward, float width)
{
    // Without z the cut is a vertical plane across the unit's path, so the unit's pitch does not
    // shorten the distance.
    const mmPnt3<float> flat(forward.x, forward.y, 0.0f);
    // Written as a negation so that a NaN axis is refused along with a vertical one.
    if (!(flat.x * flat.x + flat.y * flat.y > 0.0f))
        return 0;
    const mmPnt3<float> ahead = Normalised(flat);
    const float start = Dot(ahead, unit);
    uint32_t cut = 0;
    for (sysParticle& p : particles)
    {
        if (p.age >= sysDEAD_AGE)
            continue;
        // With ahead (0, -1, 0), the unit at y = 100 and a width of 300, start is -100: a particle
        // at y = -200 gives 200 + 100 = 300 and dies, one at y = -199 gives 299 and lives.
        if (Dot(ahead, p.position) - start >= width)
        {
            p.size = 0.0f;
            p.currentSize = 0.0f;
            p.Kill();
            ++cut;
        }
    }
    return cut;
}

void duWaterWallParticleCB::OnUpdate(sysSystemMdl& system)
{
    sacUnitCanon* canon = m_unit ? m_unit->GetCanonPart() : nullptr;
    weEntity* entity = m_unit ? m_unit->GetEntity() : nullptr;
    if (!canon || !entity)
        return;
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    auto* position = dynamic_cast<sbCoSimplePosition*>(c);
    sgINode* node = position ? position->GetNode() : nullptr;
    if (!node)
        return;
    s_CutAhead(system.GetParticles(), node->GetWorldPosition(), Forward(node), canon->GetProps().wallWidth);
}

// ---------------------------------------------------------------------------------------------------
// The wall

duWaterWall::duWaterWall() = default;

// Release is called explicitly because members are destroyed in reverse order of declaration:
// m_callback would go first, while the actor's particle systems still held a pointer to it.
duWaterWall::~duWaterWall()
{
    Release();
}

sacUnitCanon* duWaterWall::Canon() const
{
    return m_unit ? m_unit->GetCanonPart() : nullptr;
}

sgINode* duWaterWall::UnitNode() const
{
    return m_position ? m_position->GetNode() : nullptr;
}

bool duWaterWall::Standing(const sacUnitCanon* canon)
{
    return canon && canon->IsWallActive();
}

// The links are set first because Canon(), UnitNode() and the nozzle lookup read them. Leaving
// early for want of a model, nozzle or graph skips just the curtain: the marker and the links stay
// in use.
void duWaterWall::Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props)
{
    // 1. The unit and, for a water canon, the marker on the unit's node.
    if (entity)
    {
        m_unit = dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
        weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!c)
            c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        m_position = dynamic_cast<sbCoSimplePosition*>(c);
    }
    if (Canon())
    {
        m_marker = std::make_unique<geWaterWallSelection>();
        if (sgINode* node = UnitNode())
            m_marker->SetParent(node);
    }

    // 2. The model key.
    if (props)
        props->DeclareString("DISPLAY", "WaterWallModel", &m_model, 1, "Water wall  model");

    // 3 and 4. The curtain, when its model exists and the unit has a nozzle.
    m_particles.clear();
    kxString path;
    path.Format("Data/Gfx/Effect/%s.sg", m_model.GetText());
    const bool exists = !m_model.IsEmpty() && kxFileExists(path, false);
    sgINode* nozzle = m_unit ? m_unit->GetSprinklerNode() : nullptr;
    if (!exists || !nozzle || !graph)
        return;
    m_callback = std::make_unique<duWaterWallParticleCB>(m_unit);
    sgBuildParams params;
    params.generalFlags[0] = 1;
    m_actor = std::make_unique<sgActor>(path, graph, nullptr, &params);
    if (m_actor->GetParent())
        m_actor->SetParent(nullptr);
    mmMatrix44 identity;
    identity.SetIdentity();
    m_actor->SetLocalMatrix(identity);
    kxVector<sgINode*> found;
    graph->PickByClassID(sgCLASS_GRAVITY, &found, m_actor.get());
    for (sgINode* node : found)
    {
        // The jet's pull comes from the aim: the nodes leave the actor so that drops do not fall twice.
        auto* gravity = static_cast<sgGravity*>(node);
        gravity->SetParent(nullptr);
        gravity->UpdateWorldMatrix();
        m_gravities.emplace_back(gravity);
    }
    // The gravities must leave the list before it is reused, because its whole content is cast to
    // sgParticle below. The two picks then fill the same list, sprays first.
    found.clear();
    graph->PickByClassID(sgCLASS_SUPER_SPRAY, &found, m_actor.get());
    graph->PickByClassID(sgCLASS_PCLOUD, &found, m_actor.get());
    for (sgINode* node : found)
    {
        auto* particle = static_cast<sgParticle*>(node);
        particle->SetLocalMatrix(identity);
        particle->SetSpeed(15.0f);
        particle->SetOneShot(0);
        particle->SetCallback(m_callback.get());
        particle->SetAlwaysUpdate(1);
        m_particles.push_back(particle);
    }
    m_actor->SetParent(nozzle);
    m_actor->BuildChildMap();
}

void duWaterWall::Update(const cglSFrameInfo* /*frame*/)
{
    sacUnitCanon* canon = Canon();
    sgINode* node = UnitNode();
    // 1. The marker.
    if (m_marker)
    {
        if (!m_marker->GetParent() && node)
            m_marker->SetParent(node);
        m_marker->shown = shown;
        if (shown)
        {
            // The cursor's point is in the world: placed there, at the unit's height, below its node.
            sgINode* parent = m_marker->GetParent();
            // Used as it stands when the marker has no parent or the parent's matrix cannot be
            // inverted.
            mmPnt3<float> local(markerX, markerY, 0.0f);
            mmMatrix44 inverse;
            if (parent && inverse.SetInverse(parent->GetWorldMatrix()))
            {
                // The marker is a child of the unit's node, so the world point goes through the
                // inverse. With an unrotated unit at (1000, 500, 200) and the cursor at (1300,
                // 500), the world point is (1300, 500, 200) and the local one (300, 0, 0).
                const mmPnt3<float> world(markerX, markerY, parent->GetWorldPosition().z);
                mmTransformPoint(local, inverse, world);
            }
            m_marker->SetLocalPosition(local);
            // The marker's forward end is its -y end: a positive turn about x lowers it.
            m_marker->angleZ = heading;
            m_marker->angleX = -elevation;
            if (canon)
            {
                m_marker->scaleY = canon->GetProps().wallWidth;
                m_marker->scaleZ = canon->GetProps().wallHeight;
            }
            m_marker->SetValid(valid);
        }
    }
    // 2 to 4. The aim, while the wall stands.
    if (!Standing(canon) || !node || m_particles.empty())
        return;
    sgINode* nozzle = m_unit->GetSprinklerNode();
    if (!nozzle)
        return;
    ++m_aims;
    const float g = m_unit->GetJetGravity() * 1.5f;
    const mmPnt3<float> forward = Normalised(Forward(node));
    const mmPnt3<float> from = nozzle->GetWorldPosition();
    // Unlike the cut, the aim keeps the z of the forward axis. A nozzle at (0, 0, 150), forward
    // (0, -1, 0) and a width of 300 give the target (0, -300, 150).
    const mmPnt3<float> to = from + forward * canon->GetProps().wallWidth;
    const mmMatrix44& world = nozzle->GetWorldMatrix();
    const mmPnt3<float> elevation(world.m[2][0], world.m[2][1], world.m[2][2]);
    mmPnt3<float> speeds;
    float speed = 0.0f;
    // On failure the systems and m_launchSpeed keep the speed they had before this aim.
    if (!geComputeBallisticSpeed(from, to, elevation, g, speeds, speed))
        return;
    m_launchSpeed = speed;
    for (sgParticle* particle : m_particles)
        particle->SetSpeed(speed);
}

void duWaterWall::UpdateParticles(float dt, double now)
{
    const bool standing = Standing(Canon());
    for (sgParticle* particle : m_particles)
    {
        if (standing)
        {
            // A system that already emits is left alone, since this pass repeats while the wall
            // stands and would otherwise start it again each time.
            if (!particle->IsEmitting())
                particle->Start(0);
        }
        else
        {
            particle->Stop();
        }
        particle->UpdateDeltaTime(dt, now);
    }
}

// The order matters: callbacks are cleared while the particle nodes still exist, and the raw
// pointers are dropped before the actor they were picked from goes. Lists end empty and pointers
// null, so a second call, such as the destructor's, finds nothing to free. The model name, aim
// count and launch speed are kept.
void duWaterWall::Release()
{
    for (sgParticle* particle : m_particles)
        particle->SetCallback(nullptr);
    m_particles.clear();
    if (m_actor && m_actor->GetParent())
        m_actor->SetParent(nullptr);
    m_actor.reset();
    m_callback.reset();
    m_gravities.clear();
    if (m_marker && m_marker->GetParent())
        m_marker->SetParent(nullptr);
    m_marker.reset();
    m_unit = nullptr;
    m_position = nullptr;
}
