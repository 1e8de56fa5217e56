#include "DISPLAY/DisplayUnit/duUnitManager.h"

#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/Core/kxGlobals.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

duUnitManager::duUnitManager() { SetName("UnitDisplay"); }

duUnitManager::~duUnitManager() = default;

bool duUnitManager::Init(sgGraphEngine* graph)
{
    m_graph = graph;
    return true;
}

void duUnitManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    switch (entity->GetType())
    {
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL:
    {
        if (entity->GetComponent(weCOMP_DU_UNIT))
            return;
        kxOwner<duCoUnit> unit = kxMakeOwner<duCoUnit>();
        unit->Init(entity, props, weCOMP_DU_UNIT);
        // The entity owns the unit from here; a component it held under that id comes back and goes.
        kxOwner<weComponent> replaced(entity->AddComponent(unit.release()));
        return;
    }
    default: return;
    }
}

void duUnitManager::DestroyComponents(weEntity* entity)
{
    if (!entity)
        return;
    weComponent* component = entity->GetComponent(weCOMP_DU_UNIT);
    if (!component)
        return;
    auto* unit = static_cast<duCoUnit*>(component);
    m_active.erase(std::remove(m_active.begin(), m_active.end(), unit), m_active.end());
    // Nothing may keep pointing at the unit's actor once it is gone.
    for (uint16_t id : {uint16_t(weCOMP_SB_ENTITY_POSITION), uint16_t(weCOMP_SB_SIMPLE_POSITION)})
        if (auto* position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(id)))
            if (position->GetNode() && position->GetNode() == unit->GetNode())
                position->AttachNode(nullptr);
    entity->RemoveComponent(unit);
    kxOwner<duCoUnit> removed(unit); // the entity gave it back: released and deleted here
}

void duUnitManager::OnEntityEnterLevel(uint32_t /*levelType*/, weEntity* entity)
{
    auto* unit = entity ? static_cast<duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT)) : nullptr;
    if (unit && std::find(m_active.begin(), m_active.end(), unit) == m_active.end())
        m_active.push_back(unit);
}

void duUnitManager::OnEntityLeaveLevel(uint32_t /*levelType*/, weEntity* entity)
{
    auto* unit = entity ? static_cast<duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT)) : nullptr;
    if (unit)
        m_active.erase(std::remove(m_active.begin(), m_active.end(), unit), m_active.end());
}

void duUnitManager::LevelRelease(uint32_t levelType)
{
    m_active.clear();
    weComponentManager::LevelRelease(levelType);
}

bool duUnitManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 1, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool duUnitManager::LevelSerialize(uint32_t /*levelType*/, kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 0, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
