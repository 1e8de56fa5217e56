#include "SIMU/SimuActor/sacActorManager.h"

#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
bool IsActorType(uint16_t type)
{
    return type == sbENTITY_ITEM || type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
}

sacCoUnit* UnitOf(weEntity* entity)
{
    const uint16_t type = entity->GetType();
    if (type != sbENTITY_FIREMAN && type != sbENTITY_FIREVEHICLE)
        return nullptr;
    return dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
}
} // namespace

sacActorManager::~sacActorManager()
{
    if (sacCoDamageState::s_GetActiveEntityList() == &m_active)
        sacCoDamageState::s_SetActiveEntityList(nullptr);
}

bool sacActorManager::Init(weComponentManager* simuManager)
{
    Create();
    m_simu = simuManager;
    sacCoDamageState::s_SetActiveEntityList(&m_active); // damage states keep their gauges and marks here
    return true;
}

bool sacActorManager::LevelCreate(uint32_t levelType, wpPropertySet*, sbGridManager*, spPathManager*)
{
    return wmBaseManager::LevelCreate(levelType);
}

void sacActorManager::Release()
{
    m_levelActors.clear();
    m_slot.clear();
    m_holes = 0;
    m_active.Clear();
    if (sacCoDamageState::s_GetActiveEntityList() == &m_active)
        sacCoDamageState::s_SetActiveEntityList(nullptr);
    weComponentManager::Release();
}

void sacActorManager::LevelRelease(uint32_t levelType)
{
    m_active.Clear();
    m_levelActors.clear();
    m_slot.clear();
    m_holes = 0;
    weComponentManager::LevelRelease(levelType);
}

void sacActorManager::OnEntityEnterLevel(uint32_t, weEntity* entity)
{
    if (!entity || !IsActorType(entity->GetType()))
        return;
    if (m_slot.emplace(entity, m_levelActors.size()).second)
        m_levelActors.push_back(entity);
}

void sacActorManager::Forget(weEntity* entity)
{
    if (!entity)
        return;
    m_active.RemoveAll(entity); // kind-5 entries name the entity's damage state
    auto found = m_slot.find(entity);
    if (found == m_slot.end())
        return;
    m_levelActors[found->second] = nullptr;
    m_slot.erase(found);
    if (++m_holes * 2 > m_levelActors.size())
        Compact();
}

void sacActorManager::Compact() const
{
    if (m_holes == 0)
        return;
    m_levelActors.erase(std::remove(m_levelActors.begin(), m_levelActors.end(), nullptr), m_levelActors.end());
    for (size_t i = 0; i < m_levelActors.size(); ++i)
        m_slot[m_levelActors[i]] = i;
    m_holes = 0;
}

void sacActorManager::OnEntityLeaveLevel(uint32_t, weEntity* entity)
{
    Forget(entity);
}

void sacActorManager::DestroyComponents(weEntity* entity)
{
    Forget(entity);
}

void sacActorManager::GetActorsOfType(uint16_t entityType, kxVector<sacCoUnit*>& out) const
{
    Compact();
    out.reserve(out.size() + m_levelActors.size());
    for (weEntity* entity : m_levelActors)
        if (entity->GetType() == entityType)
            if (sacCoUnit* unit = UnitOf(entity))
                out.push_back(unit);
}

void sacActorManager::Update(const cglSFrameInfo* step)
{
    // A unit's step may take an entity out of the level: walk a copy.
    const kxVector<weEntity*> actors = m_levelActors;
    for (weEntity* entity : actors)
        if (entity && m_slot.count(entity))
            if (sacCoUnit* unit = UnitOf(entity))
                unit->Update(step);
}

uint32_t sacActorManager::WriteSyncDump(kxStreamIO& out, uint32_t)
{
    std::vector<uint8_t> block;
    block.reserve(1500);
    auto put = [&block](auto v) {
        uint8_t bytes[sizeof(v)];
        std::memcpy(bytes, &v, sizeof(v));
        block.insert(block.end(), bytes, bytes + sizeof(v));
    };
    auto emit = [&out, &block](const char* name) {
        uint32_t crc = kxCrc32(block.data(), static_cast<uint32_t>(block.size()));
        kxString text(name);
        block.clear();
        return out.Move(crc) && out.MoveText(text, 64, "sync block name");
    };
    Compact();
    put(static_cast<uint32_t>(sbSimUtil::s_Rand()));
    if (!emit("RANDOM"))
        return 0;
    for (weEntity* entity : m_levelActors)
        if (UnitOf(entity))
            if (auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            {
                sbSPosition pose;
                position->GetPosition(pose);
                put(std::trunc(pose.position.x));
                put(std::trunc(pose.position.y));
                put(std::trunc(pose.position.z));
            }
    if (!emit("ACTOR/UNIT_POS"))
        return 0;
    for (weEntity* entity : m_levelActors)
        if (auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)))
            if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
                put(set->staminaPoints);
    if (!emit("ACTOR/CAPACITIES"))
        return 0;
    for (weEntity* entity : m_levelActors)
        if (auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)))
            put(damage->GetLifePoints());
    if (!emit("ACTOR/DAMAGE"))
        return 0;
    // The civilians' positions come with the civilian component; the block is written empty.
    (void)emit("ACTOR/CIVIL_POS");
    return 0;
}

bool sacActorManager::UpdateAnims(const cglSFrameInfo*)
{
    return true;
}

uint32_t sacActorManager::PickActorOnSegment(const mmPnt3<float>&, const mmPnt3<float>&, mmPnt3<float>*, bool,
                                             float, bool)
{
    return 0;
}

sgINode* sacActorManager::s_GetActorNode(weEntity* actor)
{
    if (!actor)
        return nullptr;
    auto* position = static_cast<sbCoSimplePosition*>(actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = static_cast<sbCoSimplePosition*>(actor->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    return position ? position->GetNode() : nullptr;
}

bool sacActorManager::TestActorRay(weEntity* actor, const mmPnt3<float>& origin, const mmPnt3<float>& ray,
                                   mmPnt3<float>* hit, bool, float squaredLimitCm2, float) const
{
    sgINode* node = s_GetActorNode(actor);
    // Only drawable nodes carry the local box the test needs.
    if (!node || !node->IsKindOf(sgCLASS_GRAPHIC))
        return false;
    auto& graphic = static_cast<sgGraphic&>(*node);
    mmPnt3<float> local, normal;
    if (!geActionLinksPicking::IntersectLocalBox(graphic, origin, ray, local, normal))
        return false;
    mmPnt3<float> point;
    mmTransformPoint(point, graphic.GetWorldMatrix(), local);
    if ((point - origin).SquaredLength() > squaredLimitCm2) // beyond the limit is no hit
        return false;
    if (hit)
        *hit = point;
    return true;
}
