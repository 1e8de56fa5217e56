/*
 * Gives firemen, fire vehicles and civilians their display component, drives those that are in the
 * level, and draws range circles on the ground around units and grabbed entities. Creation hands
 * the component to the entity; entering the level puts a plain link to it in the active list,
 * which the frame update, the restore after a load and the range circles walk. Circles are first
 * gathered as plain data, then drawn through a ring batch between its Begin and Flush. Init must
 * run before components are created, since it stores the graph, loader and simulation that Setup
 * needs, and it also installs the quadtree's particle hook.
 */
#include "DISPLAY/DisplayUnit/duUnitManager.h"

#include "DISPLAY/DisplayItem/diRingBatch.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "IA/IADecision/iadBehaviorWaiting.h"
#include "IA/IADecision/iadCoActor.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/math/mmFrustum.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

namespace
{
bool IsUnit(const weEntity* entity)
{
    if (!entity)
        return false;
    switch (entity->GetType())
    {
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL: return true;
    default: return false;
    }
}

// The static cast rests on the component id alone: whatever is stored under weCOMP_DU_UNIT has to
// be a duCoUnit.
duCoUnit* UnitOf(weEntity* entity)
{
    return IsUnit(entity) ? static_cast<duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT)) : nullptr;
}
} // namespace

duUnitManager::duUnitManager() { SetName("UnitDisplay"); }

// Repeats the hook removal of Release for a manager destroyed without it; after a Release the
// comparison fails and nothing is changed.
duUnitManager::~duUnitManager()
{
    m_rings.reset();
    geQuadTreeDisplayHooks hooks = geQuadTreeNode::s_GetDisplayHooks();
    if (hooks.unitParticles == &s_UnitParticles)
    {
        hooks.unitParticles = nullptr;
        geQuadTreeNode::s_SetDisplayHooks(hooks);
    }
}

bool duUnitManager::Init(sgGraphEngine* graph, geCustomShaderLoader* loader, swSimuManager* simu)
{
    m_graph = graph;
    m_loader = loader;
    m_simu = simu;
    // The hooks are read, changed in one field and written back, so that the other display hooks
    // in the set survive.
    geQuadTreeDisplayHooks hooks = geQuadTreeNode::s_GetDisplayHooks();
    hooks.unitParticles = &s_UnitParticles;
    geQuadTreeNode::s_SetDisplayHooks(hooks);
    m_rings = std::make_unique<diRingBatch>();
    if (!m_rings->Init())
        m_rings.reset(); // no device: no rings
    // A missing ring batch does not fail Init: both render methods test m_rings and draw nothing
    // without it.
    return true;
}

void duUnitManager::Release()
{
    geQuadTreeDisplayHooks hooks = geQuadTreeNode::s_GetDisplayHooks();
    // The hook is cleared only if it is still this one, so a function installed later by other
    // code stays in place.
    if (hooks.unitParticles == &s_UnitParticles)
    {
        hooks.unitParticles = nullptr;
        geQuadTreeNode::s_SetDisplayHooks(hooks);
    }
    m_active.clear();
    m_grabbed.clear();
    m_rings.reset();
    weComponentManager::Release();
}

// An entity that already has the component is left alone, so calling this twice is harmless. A
// null m_graph is accepted too: Setup then builds the bare form.
void duUnitManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!IsUnit(entity) || entity->GetComponent(weCOMP_DU_UNIT))
        return;
    kxOwner<duCoUnit> unit = kxMakeOwner<duCoUnit>();
    // The simulation's cells exist once a level is loaded: their quadtree is looked up here.
    sbQuadTreeManager* quadtree = m_quadtree;
    if (!quadtree && m_simu)
        if (sbGridManager* cells = m_simu->GetCellManager())
            quadtree = &cells->GetQuadTreeManager();
    if (!unit->Setup(m_graph, m_loader, entity, props, quadtree))
    {
        kxERROR(kxERR_FAILED, "Entity [%s] is displayed without its model: it could not be set up.",
                entity->GetName().GetText());
        return; // released and deleted with its owner
    }
    // The entity owns the unit from here; a component it held under that id comes back and goes.
    kxOwner<weComponent> replaced(entity->AddComponent(unit.release()));
}

// For each component found, the links to it go first, then the entity gives it up, then it is
// deleted at the end of the loop body, before the next lookup.
void duUnitManager::DestroyComponents(weEntity* entity)
{
    if (!IsUnit(entity))
        return;
    while (weComponent* component = entity->GetComponent(weCOMP_DU_UNIT))
    {
        auto* unit = static_cast<duCoUnit*>(component);
        // The active list does not own its units, so a deleted one left here would be called by
        // the next Update.
        m_active.erase(std::remove(m_active.begin(), m_active.end(), unit), m_active.end());
        // Nothing may keep pointing at the unit's actor once it is gone.
        for (uint16_t id : {uint16_t(weCOMP_SB_ENTITY_POSITION), uint16_t(weCOMP_SB_SIMPLE_POSITION)})
            if (auto* position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(id)))
                if (position->GetNode() && position->GetNode() == unit->GetNode())
                    position->AttachNode(nullptr);
        entity->RemoveComponent(unit);
        kxOwner<duCoUnit> removed(unit); // the entity gave it back: released and deleted here
    }
}

void duUnitManager::OnEntityEnterLevel(uint32_t /*levelType*/, weEntity* entity)
{
    duCoUnit* unit = UnitOf(entity);
    // The search keeps a unit from being listed twice, which would update it twice a frame and
    // double its circles.
    if (unit && std::find(m_active.begin(), m_active.end(), unit) == m_active.end())
        m_active.push_back(unit);
}

void duUnitManager::OnEntityLeaveLevel(uint32_t /*levelType*/, weEntity* entity)
{
    duCoUnit* unit = UnitOf(entity);
    if (!unit)
        return;
    const auto it = std::find(m_active.begin(), m_active.end(), unit);
    if (it != m_active.end())
        m_active.erase(it);
}

void duUnitManager::LevelRelease(uint32_t levelType)
{
    weComponentManager::LevelRelease(levelType);
    m_active.clear();
    m_grabbed.clear();
}

// The units are walked in place, so a unit's Update must not make entities enter or leave the
// level: that would change m_active under the loop.
void duUnitManager::Update(const cglSFrameInfo* frame)
{
    s_sprinklerParticles = 0;
    for (duCoUnit* unit : m_active)
        unit->Update(frame);
}

// Grabbed entities are kept by UID, not by pointer: one that has disappeared is simply not found
// when the circles are gathered.
void duUnitManager::AddGrabbed(weEntity* entity)
{
    if (!entity)
        return;
    const uint32_t uid = entity->GetUID();
    if (std::find(m_grabbed.begin(), m_grabbed.end(), uid) == m_grabbed.end())
        m_grabbed.push_back(uid);
}

void duUnitManager::RemoveGrabbed(weEntity* entity)
{
    if (!entity)
        return;
    const auto it = std::find(m_grabbed.begin(), m_grabbed.end(), entity->GetUID());
    if (it != m_grabbed.end())
        m_grabbed.erase(it);
}

// The block holds no manager data, just tags and a version; the first failing step ends the chain
// and gives false.
bool duUnitManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool duUnitManager::LevelSerialize(uint32_t /*levelType*/, kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_VERSION, &stored))
        return false;
    // Only units already in the active list are restored, so entities must have entered the level
    // before this block is read.
    if (stream.GetDirection() == kxSTREAM_READ)
        for (duCoUnit* unit : m_active)
            unit->RestoreAfterLevelLoad();
    return wbSerializeTag(stream, wbTAG_END);
}

// Static so that it fits the quadtree's function hook. The cast is unchecked: the component passed
// in must be a duCoUnit.
void duUnitManager::s_UnitParticles(weComponent& unit, float elapsed, double now)
{
    static_cast<duCoUnit&>(unit).UpdateParticles(elapsed, now);
}

namespace
{
// The entity position wins over the simple one. With neither, the cast gives null and the pose
// stays as constructed. The entity must not be null.
sbSPosition PoseOf(weEntity* entity)
{
    sbSPosition pose;
    weComponent* position = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!position)
        position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    if (auto* simple = dynamic_cast<sbCoSimplePosition*>(position))
        simple->GetPosition(pose);
    return pose;
}

// Alpha sits in the top byte: Argb(80, 20, 20, 200) gives 0x501414C8. Each part must stay within 0
// to 255, or its high bits run into the neighbouring channel.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// A null frustum turns culling off, so callers can gather every circle without a camera. The test
// uses a sphere of the circle's own radius, so a circle whose centre is out of view still counts
// when its edge may show.
void AddRing(const mmFrustum* frustum, kxVector<duUnitManager::Ring>& out, const mmPnt3<float>& centre, float radius,
             uint32_t colour)
{
    if (frustum && !frustum->TestSphere(centre, radius))
        return;
    duUnitManager::Ring ring;
    ring.centre = centre;
    ring.radius = radius;
    ring.colour = colour;
    out.push_back(ring);
}
} // namespace

void duUnitManager::GatherGrabbedRanges(const mmFrustum* frustum, kxVector<Ring>& out) const
{
    for (uint32_t uid : m_grabbed)
    {
        weEntity* entity = sacCoUnit::s_FindEntity(uid);
        if (!entity || (entity->GetType() != sbENTITY_ITEM && entity->GetType() != sbENTITY_FIREVEHICLE))
            continue;
        auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        sacCapacityReserve* reserve = capacity ? capacity->GetReserve() : nullptr;
        // Written as a negated comparison so that a NaN radius is rejected along with zero and
        // negative ones.
        if (!reserve || !(reserve->resupplyRadius > 0.0f))
            continue;
        sbSPosition pose = PoseOf(entity);
        // Raises the circle by 20 along z; the pose is a local copy, so the entity does not move.
        pose.position.z += 20.0f;
        AddRing(frustum, out, pose.position, reserve->resupplyRadius, Argb(80, 20, 20, 200));
    }
}

// Appends to the list without clearing it. One unit can add up to four circles, one per switch;
// civilians and units without a capacity set or simulated unit add none.
void duUnitManager::GatherRanges(const mmFrustum* frustum, kxVector<Ring>& out) const
{
    if (!m_rangeSwitches[0] && !m_rangeSwitches[1] && !m_rangeSwitches[2] && !m_rangeSwitches[3])
        return;
    for (duCoUnit* unit : m_active)
    {
        weEntity* entity = unit->GetEntity();
        if (!entity || entity->GetType() == sbENTITY_CIVIL)
            continue;
        auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
        sacCoUnit* simulated = unit->GetUnit();
        if (!set || !simulated)
            continue;
        const sbSPosition pose = PoseOf(entity);
        // The attack circle is centred on the waiting post, not on the unit, so it stays behind
        // when the unit walks away from its post.
        if (m_rangeSwitches[0])
            AddRing(frustum, out, simulated->GetWaitingPost(),
                    set->agressiveWaiting ? set->attackZoneRange : set->defensiveAttackZoneRange, Argb(80, 200, 20, 20));
        if (m_rangeSwitches[1])
            AddRing(frustum, out, pose.position, set->escapeSecurityRange, Argb(80, 20, 200, 20));
        if (m_rangeSwitches[2])
            AddRing(frustum, out, pose.position, set->agressiveWaiting ? set->idleZoneRange : set->defensiveIdleZoneRange,
                    Argb(80, 20, 20, 200));
        // This circle has a fixed radius of 50 and appears only while the actor's current
        // behaviour is the waiting one, which holds the safe position.
        if (m_rangeSwitches[3])
            if (auto* actor = dynamic_cast<iadCoActor*>(entity->GetComponent(weCOMP_IAD_ACTOR)))
                if (auto* waiting = dynamic_cast<iadBehaviorWaiting*>(actor->GetBehavior()))
                    AddRing(frustum, out, waiting->GetSafePosition(), 50.0f, Argb(80, 200, 200, 20));
    }
}

void duUnitManager::RenderGrabbedRanges(mgCamera* camera)
{
    // Begin comes last in the test, so it is not called when there is nothing to draw; once it
    // succeeds, Flush is reached on every path.
    if (!m_rings || !camera || m_grabbed.empty() || !m_rings->Begin())
        return;
    mmFrustum frustum;
    camera->GetFrustum(frustum);
    kxVector<Ring> rings;
    GatherGrabbedRanges(&frustum, rings);
    for (const Ring& ring : rings)
        m_rings->DrawRing(frustum, ring.centre, ring.radius, ring.colour);
    m_rings->Flush();
}

void duUnitManager::RenderRanges(mgCamera* camera)
{
    if (!m_rings || !camera)
        return;
    // GatherRanges makes the same test, but here it also spares the Begin and Flush of the batch.
    if (!m_rangeSwitches[0] && !m_rangeSwitches[1] && !m_rangeSwitches[2] && !m_rangeSwitches[3])
        return;
    if (!m_rings->Begin())
        return;
    mmFrustum frustum;
    camera->GetFrustum(frustum);
    kxVector<Ring> rings;
    GatherRanges(&frustum, rings);
    for (const Ring& ring : rings)
        m_rings->DrawRing(frustum, ring.centre, ring.radius, ring.colour);
    m_rings->Flush();
}
