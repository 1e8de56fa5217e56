#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"

#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

void dedDisplayEditor::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    weComponentManager::CreateComponents(entity, props);
    if (!entity || (!entity->GetComponent(weCOMP_SB_ENTITY_POSITION) &&
         !entity->GetComponent(weCOMP_SB_SIMPLE_POSITION)))
        return;
    if (weComponent* old = entity->GetComponent(weCOMP_DED_SHAPE))
    {
        entity->RemoveComponent(old);
        old->Release();
        delete old;
    }
    auto* shape = new dedCoShape;
    shape->Init(entity, props, weCOMP_DED_SHAPE);
    entity->AddComponent(shape);
}

void dedDisplayEditor::DestroyComponents(weEntity* entity)
{
    weComponentManager::DestroyComponents(entity);
    if (!entity) return;
    while (weComponent* shape = entity->GetComponent(weCOMP_DED_SHAPE))
    {
        entity->RemoveComponent(shape);
        m_shapes.erase(std::remove(m_shapes.begin(), m_shapes.end(), shape), m_shapes.end());
        shape->Release();
        delete shape;
    }
}

void dedDisplayEditor::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityEnterLevel(levelType, entity);
    auto* shape = entity ? static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE)) : nullptr;
    if (!shape) return;
    if (std::find(m_shapes.begin(), m_shapes.end(), shape) == m_shapes.end()) m_shapes.push_back(shape);
    if (!m_showShapes && shape->GetShape()) shape->GetShape()->Hide();
}

void dedDisplayEditor::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityLeaveLevel(levelType, entity);
    weComponent* shape = entity ? entity->GetComponent(weCOMP_DED_SHAPE) : nullptr;
    if (const auto found = std::find(m_shapes.begin(), m_shapes.end(), shape);
        shape && found != m_shapes.end())
        m_shapes.erase(found);
}
