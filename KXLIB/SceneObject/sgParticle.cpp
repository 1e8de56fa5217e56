/*
 * Ties a scene node to a particle system model: Load fills the model from a file and copies its
 * bounds to the node, UpdateDeltaTime steps it with the node's world matrix, and Draw queues its
 * particles. The time of the last step is shared state: a later step compares it with the clock to
 * find time the node missed, and loading, starting or a new birth total resets it. Force nodes sit
 * in a list parallel to the model's own force list, so both change together. Until Load has run
 * there is no model, and calls fall back to neutral answers or do nothing.
 */
#include "KXLIB/SceneObject/sgParticle.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Particle/sysCloudMdl.h"
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysPlaneCollector.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgTimer.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cfloat>

sgParticle::MeshTriangles sgParticle::s_meshTriangles = &sgMesh::GetTriangles;

double sgParticle::Now()
{
    sgTimer* timer = sgTimer::s_GetGlobal();
    return timer ? timer->GetTime() : 0.0;
}

sgParticle::sgParticle() : m_lastUpdate(Now()) {}

// Force nodes keep this node as a user, so it must sign off from each before its memory goes.
sgParticle::~sgParticle()
{
    for (sgForceField* force : m_forceNodes)
        force->RemoveUser(this);
}

void sgParticle::Load(const kxString& path)
{
    // Made before the file is opened, so a failed load still leaves a usable system with default
    // values. A reload starts from a new system, so settings forwarded to the old one are not
    // carried over.
    m_system = CreateSystem();
    kxFile file;
    if (!file.Open(path, "rb"))
        kxReportError(kxERR_STREAM, "KXLIB\\SceneObject\\sgParticle", __LINE__, "failed to open file <%s>",
                      path.GetText());
    else
    {
        file.SetDirection(kxSTREAM_READ);
        m_system->Serialize(file);
        kxString folder;
        kxGetDirectory(folder, path);
        m_system->Init(folder);
    }
    m_system->ComputeBounds();
    SetBoundingSphere(m_system->GetBounds());
    Invalidate();
    UpdateWorldMatrix();
    // Time spent loading must not count as missed time on the first step.
    m_lastUpdate = Now();
}

void sgParticle::Draw(dispPluginList& context)
{
    proBase::s_Begin("sgParticle:Draw");
    sgGraphic::Draw(context);
    if (IsInView() && m_system && !m_system->IsFinished())
        m_system->Render(&context.m_passId);
    proBase::s_End();
}

// An early return leaves m_lastUpdate alone, so the gap keeps growing while the node is skipped
// and turns into lag on the next step that runs.
void sgParticle::UpdateDeltaTime(float dt, double now)
{
    if (!m_system)
        return;
    if (!((!IsHidden() && IsInView()) || m_system->GetAlwaysUpdate()))
        return;
    proBase::s_Begin("sgParticle::UpdateDeltaTime");
    // World matrices are updated lazily, so the force nodes are brought up to date before the
    // system steps.
    for (sgForceField* force : m_forceNodes)
        force->UpdateWorldMatrix();
    float lag = 0.0f;
    if (dt > 0.0f)
    {
        // With dt 16 and a last update at 1000, now 1016 gives elapsed 16 and a normal step; now
        // 1500 gives elapsed 500, passed as lag with a step of 0, so the time is not counted
        // twice. A clock that went backwards counts as the longest possible gap. The clamp keeps
        // the narrowing to float in range.
        const double missed = now - m_lastUpdate;
        const float elapsed = missed < 0.0 ? FLT_MAX : float(std::min<double>(missed, FLT_MAX));
        if (elapsed > dt)
        {
            lag = elapsed;
            dt = 0.0f;
        }
    }
    // Set on every step, also to 0, so that lag from an earlier step does not linger.
    m_system->SetLag(lag);
    m_system->Advance(dt, GetWorldMatrix());
    m_lastUpdate = now;
    proBase::s_End();
}

uint32_t sgParticle::GetForceNameCount() const
{
    return m_system ? uint32_t(m_system->GetNameList().size()) : 0u;
}

const kxString& sgParticle::GetForceName(uint32_t index) const
{
    // Static, so the returned reference stays valid after the call.
    static const kxString empty;
    if (!m_system || index >= m_system->GetNameList().size())
        return empty;
    return m_system->GetNameList()[index];
}

void sgParticle::AddForce(sgForceField* force)
{
    if (!force || !m_system || !force->GetForce())
        return;
    // Both pushes belong together: RemoveForce relies on equal indices in the two lists.
    m_system->GetForces().push_back(force->GetForce());
    m_forceNodes.push_back(force);
    force->AddUser(this);
}

void sgParticle::RemoveForce(sgForceField* force)
{
    auto found = std::find(m_forceNodes.begin(), m_forceNodes.end(), force);
    if (found == m_forceNodes.end())
        return;
    const size_t index = size_t(found - m_forceNodes.begin());
    const size_t last = m_forceNodes.size() - 1;
    // Removing A from [A, B, C] leaves [C, B]; the same move in the system's list below keeps the
    // indices matched. Order is not kept.
    m_forceNodes[index] = m_forceNodes[last];
    m_forceNodes.pop_back();
    if (m_system && index < m_system->GetForces().size())
    {
        kxVector<sysForceMdl*>& forces = m_system->GetForces();
        forces[index] = forces[forces.size() - 1];
        forces.pop_back();
    }
    force->RemoveUser(this);
}

bool sgParticle::HasForce(const sgForceField* force) const
{
    return std::find(m_forceNodes.begin(), m_forceNodes.end(), force) != m_forceNodes.end();
}

void sgParticle::Start(uint32_t startFrame)
{
    if (m_system)
        m_system->Start(startFrame);
    // The wait before the start would otherwise reach the system as lag.
    m_lastUpdate = Now();
}

void sgParticle::Stop()
{
    if (m_system)
        m_system->Stop();
}

bool sgParticle::IsEmitting() const { return m_system && m_system->IsEmitting(); }
// Without a system the node counts as finished, and never as emitting.
bool sgParticle::IsFinished() const { return !m_system || m_system->IsFinished(); }

void sgParticle::SetBirthTotal(uint32_t total)
{
    if (m_system)
        m_system->SetBirthTotal(total);
    m_lastUpdate = Now();
}

void sgParticle::SetAlphaTest(bool on)
{
    if (m_system)
        m_system->SetAlphaTest(on);
}

uint32_t sgParticle::GetParticleCount() const { return m_system ? m_system->GetParticleCount() : 0u; }

uint32_t sgParticle::GetVisibleCount() const
{
    return m_system && m_system->GetFacingRender() ? m_system->GetFacingRender()->GetVisibleCount() : 0u;
}

// The pointer leads into the current system, so it must not be kept across a Load.
kxVector<mmPlane>* sgParticle::GetCollisionPlanes() { return m_system ? &m_system->GetPlanes() : nullptr; }

void sgParticle::SetOneShot(uint8_t on) { if (m_system) m_system->SetOneShot(on); }
bool sgParticle::GetLoop() const { return m_system && m_system->GetOneShot() == 0; }
void sgParticle::SetScaleValue(float value) { if (m_system) m_system->SetScaleValue(value); }
float sgParticle::GetScaleValue() const { return m_system ? m_system->GetScaleValue() : 1.0f; }
void sgParticle::SetAlwaysUpdate(uint8_t on) { if (m_system) m_system->SetAlwaysUpdate(on); }
void sgParticle::SetLift(uint8_t on) { if (m_system) m_system->SetLift(on); }
void sgParticle::SetShape(int32_t shape) { if (m_system) m_system->SetShape(shape); }
int32_t sgParticle::GetShape() const { return m_system ? m_system->GetShape() : 0; }
void sgParticle::SetSpeed(float speed) { if (m_system) m_system->SetSpeed(speed); }
void sgParticle::SetSize(float size) { if (m_system) m_system->SetSize(size); }
void sgParticle::SetAlpha(float alpha) { if (m_system) m_system->SetAlpha(alpha); }
void sgParticle::SetStepMode(uint8_t on) { if (m_system) m_system->SetStepMode(on); }
void sgParticle::SetCallback(sysSystemMdlCB* callback) { if (m_system) m_system->SetCallback(callback); }

void sgParticle::BuildCollisionPlanes(uint32_t maxPlanes, const kxVector<sgINode*>& nodes, uint32_t rayCount,
                                      bool dropHorizontal)
{
    if (!m_system)
        return;
    // Cleared before the limit is tested, so a limit of 0 removes existing planes.
    m_system->GetPlanes().clear();
    if (maxPlanes == 0)
        return;
    const mmSphere world = GetWorldBoundingSphere();
    // The larger radius wins: local 5 and world 2.5 search within 5.
    const mmSphere search(world.centre, std::max(GetBoundingSphere().radius, world.radius));
    const mmPnt3<float> emitter = GetWorldPosition();
    sysPlaneCollector collector;
    collector.SetOrigin(emitter, search);
    for (sgINode* node : nodes)
    {
        if (!node || !node->IsKindOf(sgCLASS_MESH))
            continue;
        auto* mesh = static_cast<sgGraphic*>(node);
        const mmSphere meshSphere = mesh->GetWorldBoundingSphere();
        // Spheres that do not meet are skipped before any ray is cast: radii 2 and 5 at distance 8
        // are out, at distance 7 they touch and stay in.
        if (meshSphere.radius + search.radius < (meshSphere.centre - search.centre).Length())
            continue;
        const mmPnt3<float>* positions = nullptr;
        const uint16_t* indices = nullptr;
        uint32_t positionCount = 0, indexCount = 0;
        if (!s_meshTriangles || !s_meshTriangles(*node, positions, positionCount, indices, indexCount))
            continue;
        collector.CastRays(emitter, search, positions, positionCount, indices, indexCount, node->GetWorldMatrix(),
                           rayCount);
    }
    // Called once after the loop, so maxPlanes limits the planes of all meshes together.
    collector.Finish(m_system->GetPlanes(), maxPlanes, dropHorizontal);
}

// Load calls the virtual CreateSystem, which in this constructor resolves to this class's version
// even when a derived object is being built. A derived kind with its own system uses the default
// constructor and calls Load itself.
sgSuperSpray::sgSuperSpray(const kxString& path)
{
    Load(path);
}

std::shared_ptr<sysSystemMdl> sgSuperSpray::CreateSystem()
{
    return kxMakeHeapShared<sysSprayMdl>(mgHEAP_GRAPH);
}

sgPCloud::sgPCloud(const kxString& path)
{
    Load(path);
}

std::shared_ptr<sysSystemMdl> sgPCloud::CreateSystem()
{
    return kxMakeHeapShared<sysCloudMdl>(mgHEAP_GRAPH);
}

mmPnt3<float> sgPCloud::GetExtent() const
{
    // The cast relies on CreateSystem making a sysCloudMdl; an override must keep to that type or
    // one derived from it.
    return m_system ? static_cast<const sysCloudMdl&>(*m_system).GetExtent() : mmPnt3<float>(1, 1, 1);
}

// The values are half sizes: 3, 4, 12 give a box from (-3, -4, -12) to (3, 4, 12) and a sphere of
// radius 13, which just reaches its corners. The bounds change even without a system.
void sgPCloud::SetExtent(float x, float y, float z)
{
    if (m_system)
        static_cast<sysCloudMdl&>(*m_system).SetExtent(mmPnt3<float>(x, y, z));
    SetBoundingBox(mmAABB(-x, -y, -z, x, y, z));
    SetBoundingSphere(mmSphere(mmPnt3<float>(), mmPnt3<float>(x, y, z).Length()));
}

void sgPCloud::SetFixedPositions(bool on)
{
    if (m_system)
        static_cast<sysCloudMdl&>(*m_system).SetFixedPositions(on);
}
