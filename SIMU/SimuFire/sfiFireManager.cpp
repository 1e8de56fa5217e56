#include "SIMU/SimuFire/sfiFireManager.h"

#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

namespace
{
constexpr float kDiscMargin = 100.0f; // cm added to every range

void Disc(sbGridManager& grid, bool paint, const mmPnt3<float>& at, float range, uint16_t flag, weEntity* entity,
          bool sphere)
{
    if (range <= 0.0f)
        return;
    if (paint)
        grid.PaintDisc(at, range + kDiscMargin, flag, entity, sphere);
    else
        grid.EraseDisc(at, range + kDiscMargin, flag, entity, sphere);
}
} // namespace

sfiFireManager::sfiFireManager() : m_grid(nullptr), m_simulationProperties(nullptr), m_steps(0)
{
    SetName("FireManager");
}

sfiFireManager::~sfiFireManager() = default; // the grid's owner has released the level first

void sfiFireManager::Init(wpPropertySet* simulationProperties)
{
    m_simulationProperties = simulationProperties;
    Create();
}

bool sfiFireManager::LevelCreate(uint32_t levelType, wpPropertySet* levelProperties, sbGridManager* grid)
{
    weComponentManager::LevelCreate(levelType, levelProperties);
    if (levelType != 0 || !grid)
        return true;
    if (m_grid) // a level created again: the former grid's record goes first
        LevelRelease(0);
    m_grid = grid;
    m_grid->AddPaintRaster({&s_PaintPointDiscs, &s_ErasePointDiscs, this});
    return true;
}

void sfiFireManager::LevelRelease(uint32_t levelType)
{
    weComponentManager::LevelRelease(levelType);
    if (levelType != 0 || !m_grid)
        return;
    m_grid->RemovePaintRaster({&s_PaintPointDiscs, &s_ErasePointDiscs, this});
    m_grid = nullptr;
}

void sfiFireManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    if (entity->GetType() == sbENTITY_HOTPOINT)
    {
        auto* hot = new sfiCoHotPoint();
        hot->Init(entity, props, weCOMP_SFI_HOT_POINT);
        delete entity->AddComponent(hot); // a component it replaces is this manager's too
    }
    else if (entity->GetType() == sbENTITY_SMOKEPOINT)
    {
        auto* smoke = new sfiCoSmokePoint();
        smoke->Init(entity, props, weCOMP_SFI_SMOKE_POINT);
        delete entity->AddComponent(smoke);
    }
}

void sfiFireManager::DestroyComponents(weEntity* entity)
{
    if (!entity)
        return;
    if (auto* hot = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)))
    {
        m_hotPoints.erase(std::remove(m_hotPoints.begin(), m_hotPoints.end(), hot), m_hotPoints.end());
        entity->RemoveComponent(hot);
        hot->Release();
        delete hot;
    }
    if (weComponent* smoke = entity->GetComponent(weCOMP_SFI_SMOKE_POINT))
    {
        entity->RemoveComponent(smoke);
        smoke->Release();
        delete smoke;
    }
}

void sfiFireManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityEnterLevel(levelType, entity);
    auto* hot = entity ? static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    if (hot && std::find(m_hotPoints.begin(), m_hotPoints.end(), hot) == m_hotPoints.end())
        m_hotPoints.push_back(hot);
}

void sfiFireManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityLeaveLevel(levelType, entity);
    auto* hot = entity ? static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    if (hot)
        m_hotPoints.erase(std::remove(m_hotPoints.begin(), m_hotPoints.end(), hot), m_hotPoints.end());
}

void sfiFireManager::Update(const cglSFrameInfo*)
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (settings && !settings->CanRun(sbRUN_FIRE))
        return;
    ++m_steps;
}

void sfiFireManager::CollectHotPointsInRadius(float x, float y, float z, float radius, sbEntitySet& points) const
{
    const mmPnt3<float> centre(x, y, z);
    for (const sfiCoHotPoint* hot : m_hotPoints)
    {
        mmPnt3<float> at;
        if (hot->GetEntity() && hot->GetPointPosition(at) && (at - centre).SquaredLength() <= radius * radius)
            points.insert(hot->GetEntity());
    }
}

void sfiFireManager::s_PaintPointDiscs(const sbSGridEntity& record, void* user)
{
    static_cast<sfiFireManager*>(user)->PaintDiscs(record, true);
}

void sfiFireManager::s_ErasePointDiscs(const sbSGridEntity& record, void* user)
{
    static_cast<sfiFireManager*>(user)->PaintDiscs(record, false);
}

void sfiFireManager::PaintDiscs(const sbSGridEntity& record, bool paint)
{
    weEntity* entity = record.entity;
    if (!m_grid || !entity)
        return;
    const mmPnt3<float>& at = record.oldPose.position;
    if (entity->GetType() == sbENTITY_HOTPOINT)
    {
        auto* hot = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
        if (!hot)
            return;
        if (hot->IsActivated())
        {
            Disc(*m_grid, paint, at, hot->GetLifeDamageRange(), sbCELL_FIRE_ZONE_1, entity, true);
            // The heat disc is erased with the range it was painted with, which may have changed since.
            const float heat = paint ? hot->GetHeatRange() : hot->GetRegisteredHeatRange();
            Disc(*m_grid, paint, at, heat, sbCELL_FIRE_ZONE_2, entity, true);
            hot->SetRegisteredHeatRange(paint && heat > 0.0f ? heat : 0.0f);
        }
        Disc(*m_grid, paint, at, hot->GetLightingRange(), sbCELL_FIRE_ZONE_3, entity, false);
    }
    else if (entity->GetType() == sbENTITY_SMOKEPOINT)
    {
        auto* smoke = static_cast<sfiCoSmokePoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT));
        if (!smoke)
            return;
        if (smoke->IsActivated())
            Disc(*m_grid, paint, at, smoke->GetHeatRange(), sbCELL_FIRE_ZONE_4, entity, true);
        Disc(*m_grid, paint, at, smoke->GetInfluenceRange(), sbCELL_FIRE_ZONE_5, entity, false);
    }
}
