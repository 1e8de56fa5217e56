#include "SIMU/SimuPath/spPathManager.h"

#include "KXLIB/Core/proScope.h"
#include "SIMU/SimuPath/spSectorReach.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spVehicleTraffic.h"
#include "WORLD/WorldBase/wbMemoryPool.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

namespace
{
bool HasPath(const weEntity* entity)
{
    if (!entity)
        return false;
    const uint16_t type = entity->GetType();
    return type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
}

spCoPath* PathOf(const weEntity* entity)
{
    return HasPath(entity) ? dynamic_cast<spCoPath*>(entity->GetComponent(weCOMP_SP_PATH)) : nullptr;
}

template <class T>
void EraseValue(std::deque<T>& list, const T& value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}
} // namespace

// The calculator exists for the manager's whole life, so that the route search (and its muted pair)
// can always be asked; Create and Release start and end its work.
spPathManager::spPathManager() : m_calculator(std::make_unique<spPathCalculator>()) {}

spPathManager::~spPathManager()
{
    for (spCoPath* path : m_made)
        path->SetOwner(nullptr); // components that outlive the manager must not call it back
    m_calculator.reset(); // its graph and path data hold links of the pool: they go first
    if (spPathLink::s_GetPool() == m_linkPool.get())
        spPathLink::s_SetPool(nullptr);
}

void spPathManager::Create()
{
    weComponentManager::Create();
    m_slots.assign(m_slotCount, nullptr);
    m_calculator->Init(m_slotCount);
    m_traffic = std::make_unique<spVehicleTraffic>(m_calculator.get(), this);
    m_linkPool = std::make_unique<wbMemoryPool>();
    m_linkPool->Init(sizeof(spPathLink), LINKS_PER_BLOCK);
    spPathLink::s_SetPool(m_linkPool.get());
    wpPropertySet* props = GetPropertySet();
    const char* G = "SMOOTHING";
    props->DeclareF32(G, "Smooth PetitChien", spPFVManager::GetSmoothWeight(), 0x08, "smooth après A*, dans [0 - 1]");
    props->DeclareF32(G, "CumulTurn PetitChien", spPFVManager::GetCumulTurn(), 0x08, ">0 pour exxagérer les tournants");
    props->DeclareF32(G, "Step PetitChien", spPFVManager::GetFollowerStep(), 0x08, "Pas de suivi du petit chien, En cases [0.1 - 0.5]");
    props->DeclareBool(G, "Do PFVPostTreatment", m_calculator->GetPostTreatment(), 0x08, "Pour empêcher le LSR final");
}

void spPathManager::Release()
{
    // The graph's links come from the pool: the graph goes first.
    m_calculator->GetSectorRoutes().Reset();
    if (spPathLink::s_GetPool() == m_linkPool.get())
        spPathLink::s_SetPool(nullptr);
    m_linkPool.reset();
    m_traffic.reset();
    m_calculator->Release();
    m_slots.clear();
    weComponentManager::Release();
}

bool spPathManager::LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbGridManager* grid)
{
    weComponentManager::LevelCreate(levelType, levelProps);
    m_grid = grid;
    m_freeSlots.clear();
    for (uint32_t i = 0; i < m_slotCount; ++i)
        m_freeSlots.push_back(i);
    m_calculator->LevelCreate(levelType, levelProps, grid ? &grid->GetSectorManager() : nullptr);
    return true;
}

void spPathManager::LevelRelease(uint32_t levelType)
{
    m_calculator->LevelRelease(levelType);
    SetAStarRecording(false); // a level starts without recording, whoever asked for it last
    m_freeSlots.clear();
    m_grid = nullptr;
    weComponentManager::LevelRelease(levelType);
    for (spCoPath* path : Registered())
        path->SetDataPath(nullptr); // the calculator deleted every live path data
    m_registered.clear();
    m_registeredAt.clear();
    m_registeredHoles = 0;
    m_busySlots.clear();
    std::fill(m_slots.begin(), m_slots.end(), nullptr);
}

bool spPathManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    if (!weComponentManager::LevelSerialize(levelType, stream, version))
        return false;
    m_calculator->LevelSerialize();
    return true;
}

void spPathManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!HasPath(entity))
        return;
    auto* path = new spCoPath();
    path->InitPath(entity, props, weCOMP_SP_PATH, this);
    m_made.insert(path);
    delete entity->AddComponent(path); // a component it replaces is this manager's too
}

void spPathManager::DestroyComponents(weEntity* entity)
{
    spCoPath* path = PathOf(entity);
    if (!path)
        return;
    entity->RemoveComponent(path);
    path->Release(); // calls Forget
    delete path;
}

void spPathManager::Forget(spCoPath* path)
{
    if (!m_made.erase(path))
        return;
    path->SetOwner(nullptr);
    m_calculator->CancelSearchOf(path); // the others must not wait for a search of a vehicle that is gone
    // The entity's other components may be gone already: the path is dropped without touching them.
    const uint32_t slot = path->GetSlot();
    if (slot < m_slots.size() && m_slots[slot] == path)
    {
        m_calculator->AbandonPath(path);
        FreeSlot(slot);
        path->SetSlot(SLOT_COUNT);
    }
    Unregister(path);
}

void spPathManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityEnterLevel(levelType, entity);
    spCoPath* path = PathOf(entity);
    if (!path)
        return;
    path->SetDataPath(nullptr);
    path->SetOwner(this);
    m_made.insert(path);
    path->RefreshCosts();
    path->LocateWheels();
    Register(path);
}

void spPathManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityLeaveLevel(levelType, entity);
    spCoPath* path = PathOf(entity);
    if (!path)
        return;
    if (!m_registeredAt.count(path))
        return;
    StopPath(path); // its slot and path data must not outlive the entity's stay
    path->ReleaseReservedCells();
    Unregister(path);
}

void spPathManager::Register(spCoPath* path)
{
    if (m_registeredAt.count(path))
        return;
    m_registeredAt.emplace(path, m_registered.size());
    m_registered.push_back(path);
}

bool spPathManager::Unregister(spCoPath* path)
{
    auto it = m_registeredAt.find(path);
    if (it == m_registeredAt.end())
        return false;
    m_registered[it->second] = nullptr;
    m_registeredAt.erase(it);
    ++m_registeredHoles;
    if (m_moving || m_registeredHoles * 2 > m_registered.size())
        Registered();
    return true;
}

const kxVector<spCoPath*>& spPathManager::Registered() const
{
    if (m_registeredHoles == 0)
        return m_registered;
    size_t kept = 0;
    for (spCoPath* path : m_registered)
    {
        if (!path)
            continue;
        m_registeredAt[path] = kept;
        m_registered[kept++] = path;
    }
    m_registered.resize(kept);
    m_registeredHoles = 0;
    return m_registered;
}

void spPathManager::Update(const cglSFrameInfo* step)
{
    proScope scope("spPathManager::Update");
    if (!step)
        return;
    if (m_traffic)
        m_traffic->Update(Registered(), step->dt);
    m_calculator->GetPlanning().ClearStepFlag();
    // A component may be unregistered while moving (an entity leaving): walk a copy.
    const kxVector<spCoPath*> registered = Registered();
    m_moving = true;
    for (spCoPath* path : registered)
        m_calculator->Move(path, *step, m_registered);
    m_moving = false;
}

void spPathManager::RequestPath(spCoPath* path)
{
    if (!path)
        return;
    if (path->GetSlot() < m_slots.size() && m_slots[path->GetSlot()] == path)
        StopPath(path); // one live path per component: the former one gives its slot back
    sbSectorManager* sectors = m_grid ? &m_grid->GetSectorManager() : nullptr;
    if (!sectors || !sectors->AreSectorsValid() || m_freeSlots.empty() || m_slots.empty())
    {
        path->SetPathState(spPATH_FAILED);
        return;
    }
    const uint32_t slot = m_freeSlots.front();
    m_freeSlots.pop_front();
    m_busySlots.push_back(slot);
    m_slots[slot] = path;
    path->SetSlot(slot);
    path->SetPathState(spPATH_LIVE);
    if (m_calculator->ComputePath(path, Registered()))
        return;
    FreeSlot(slot);
    path->SetSlot(SLOT_COUNT); // holds no slot
    path->SetPathState(spPATH_FAILED);
}

void spPathManager::FreeSlot(uint32_t slot)
{
    m_slots[slot] = nullptr;
    m_freeSlots.push_back(slot);
    EraseValue(m_busySlots, slot);
}

void spPathManager::StopPath(spCoPath* path)
{
    if (!path)
        return;
    const uint32_t slot = path->GetSlot();
    // Only the holder of a slot frees it: a component whose request failed, or that was stopped
    // already, keeps no claim on the index another component may hold now.
    if (slot >= m_slots.size() || m_slots[slot] != path)
        return;
    m_calculator->StopPath(path);
    FreeSlot(slot);
    path->SetSlot(SLOT_COUNT);
}

void spPathManager::s_FreePositionFilter(int32_t cellX, int32_t cellY, uint32_t asker, uint8_t* mask, int32_t radius,
                                         void* context, uint32_t user)
{
    if (!mask || radius < 0)
        return;
    auto* calculator = static_cast<spPathCalculator*>(context);
    if (!calculator)
        return;
    spSectorRouteCalculator& routes = calculator->GetSectorRoutes();
    if (routes.HasGraph())
    {
        const size_t size = size_t(4) * size_t(radius + 1) * size_t(radius + 1);
        spSectorReach::FindCellsNotTooFarFromSrc(cellX, cellY, asker, mask, size, radius, calculator,
                                                 static_cast<uint8_t>(user));
        return;
    }
    // Without a route graph (a level whose sectors were never loaded) the flood knows nothing: the
    // sector model's connectivity decides, as it does for every other query then.
    sbSectorManager* sectors = routes.GetSectorManager();
    const sbCellManager* grid = sectors ? sectors->GetCellGrid() : nullptr;
    const sbCell* start = grid ? grid->GetCell(cellX, cellY) : nullptr;
    if (!start)
        return;
    for (int32_t dy = -radius; dy <= radius; ++dy)
        for (int32_t dx = -radius; dx <= radius; ++dx)
        {
            const sbCell* cell = grid->GetCell(cellX + dx, cellY + dy);
            if (cell && sectors->AreCellsConnected(start, cell, asker))
                mask[sbCellManager::ReachMaskIndex(dx, dy, radius)] = 1;
        }
}
