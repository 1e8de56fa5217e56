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

// The point component of a fire point entity (hot point 11, smoke point 12); null for others.
sfiCoPoint* PointOf(weEntity* entity)
{
    if (!entity)
        return nullptr;
    if (entity->GetType() == sbENTITY_HOTPOINT)
        return static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
    if (entity->GetType() == sbENTITY_SMOKEPOINT)
        return static_cast<sfiCoSmokePoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT));
    return nullptr;
}

bool IsHot(const sfiCoPoint* point)
{
    return point->GetTypeId() == weCOMP_SFI_HOT_POINT;
}

// Whether b lies within a's radius (3-D distance at most the radius); false without positions.
bool WithinRadius(const sfiCoPoint* a, const sfiCoPoint* b)
{
    mmPnt3<float> pa, pb;
    if (!a->GetPointPosition(pa) || !b->GetPointPosition(pb))
        return false;
    const float radius = a->GetRadius();
    return radius >= 0.0f && (pb - pa).SquaredLength() <= radius * radius;
}

template <class Point>
void RefreshNeighbors(const kxVector<Point*>& points)
{
    for (Point* point : points)
        point->ClearNeighbors();
    for (Point* a : points)
        for (Point* b : points)
            if (a != b && WithinRadius(a, b))
                b->AddNeighbor(a);
}

template <class Point>
void Remove(kxVector<Point*>& list, const Point* point)
{
    list.erase(std::remove(list.begin(), list.end(), point), list.end());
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
    if (levelType != 0)
        return;
    m_links.DeleteAllLinks();
    m_itemLinks.clear();
    if (!m_grid)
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
        ForgetPoint(hot);
        Remove(m_hotPoints, hot);
        entity->RemoveComponent(hot);
        hot->Release();
        delete hot;
    }
    if (auto* smoke = static_cast<sfiCoSmokePoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT)))
    {
        ForgetPoint(smoke);
        Remove(m_smokePoints, smoke);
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
    auto* smoke = entity ? static_cast<sfiCoSmokePoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT)) : nullptr;
    if (smoke && std::find(m_smokePoints.begin(), m_smokePoints.end(), smoke) == m_smokePoints.end())
        m_smokePoints.push_back(smoke);
}

void sfiFireManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityLeaveLevel(levelType, entity);
    auto* hot = entity ? static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    if (hot)
    {
        ForgetPoint(hot);
        Remove(m_hotPoints, hot);
    }
    auto* smoke = entity ? static_cast<sfiCoSmokePoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT)) : nullptr;
    if (smoke)
    {
        ForgetPoint(smoke);
        Remove(m_smokePoints, smoke);
    }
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

// ---------------------------------------------------------------------------------------------------
// Links and neighbours
// ---------------------------------------------------------------------------------------------------

void sfiFireManager::NotifyBefore(sfiHotPointLink* link)
{
    const kxVector<sfiLinkObserver> observers = m_linkObservers; // an observer may change the list
    for (const sfiLinkObserver& o : observers)
        if (o.beforeChange)
            o.beforeChange(link, o.context);
}

void sfiFireManager::NotifyAfter(sfiHotPointLink* link)
{
    const kxVector<sfiLinkObserver> observers = m_linkObservers;
    for (const sfiLinkObserver& o : observers)
        if (o.afterChange)
            o.afterChange(link, o.context);
}

void sfiFireManager::AddLinkObserver(const sfiLinkObserver& observer)
{
    m_linkObservers.push_back(observer);
}

bool sfiFireManager::RemoveLinkObserver(const sfiLinkObserver& observer)
{
    for (size_t i = 0; i < m_linkObservers.size(); ++i)
    {
        const sfiLinkObserver& o = m_linkObservers[i];
        if (o.afterChange == observer.afterChange && o.beforeChange == observer.beforeChange &&
            o.context == observer.context)
        {
            m_linkObservers.erase(m_linkObservers.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

sfiHotPointLink* sfiFireManager::CreateLink(weEntity* first, weEntity* second, int32_t kind, int32_t direction)
{
    sfiCoPoint* a = PointOf(first);
    sfiCoPoint* b = PointOf(second);
    if (!a || !b || a == b)
        return nullptr;
    if (kind == sfiLINK_SMOKE)
    {
        if (IsHot(a) == IsHot(b))
            return nullptr; // a smoke link joins a hot point with a smoke point
    }
    else if (kind == sfiLINK_CONSTRAINT || kind == sfiLINK_FORCE)
    {
        if (IsHot(a) != IsHot(b))
            return nullptr; // the other links join two points of one kind
    }
    else
        return nullptr;

    bool existed = false;
    sfiHotPointLink* link = m_links.CreateLink(a, b, &existed);
    if (!link)
        return nullptr;
    if (existed)
        NotifyBefore(link);
    link->SetKind(kind);
    if (kind == sfiLINK_SMOKE)
        link->SetDirection(IsHot(link->GetFirst()) ? sfiLINK_FIRST_TO_SECOND : sfiLINK_SECOND_TO_FIRST);
    else
    {
        // The direction was given from the first entity to the second; a link made the other way
        // round holds its ends swapped.
        int32_t own = direction;
        if (link->GetFirst() != a && (direction == sfiLINK_FIRST_TO_SECOND || direction == sfiLINK_SECOND_TO_FIRST))
            own = direction == sfiLINK_FIRST_TO_SECOND ? sfiLINK_SECOND_TO_FIRST : sfiLINK_FIRST_TO_SECOND;
        link->SetDirection(own);
    }
    if (kind == sfiLINK_CONSTRAINT)
    {
        sfiCoPoint* upstream = nullptr;
        sfiCoPoint* downstream = nullptr;
        if (link->GetDirection() == sfiLINK_FIRST_TO_SECOND)
        {
            upstream = link->GetFirst();
            downstream = link->GetSecond();
        }
        else if (link->GetDirection() == sfiLINK_SECOND_TO_FIRST)
        {
            upstream = link->GetSecond();
            downstream = link->GetFirst();
        }
        if (upstream && WithinRadius(upstream, downstream))
            upstream->AddNeighbor(downstream);
    }
    NotifyAfter(link);
    return link;
}

bool sfiFireManager::DeleteLink(weEntity* first, weEntity* second)
{
    sfiHotPointLink* link = FindLink(first, second);
    if (!link)
        return false;
    NotifyBefore(link);
    return m_links.RemoveLink(link);
}

sfiHotPointLink* sfiFireManager::FindLink(weEntity* first, weEntity* second) const
{
    const sfiCoPoint* a = PointOf(first);
    const sfiCoPoint* b = PointOf(second);
    return a && b ? m_links.FindLink(a, b) : nullptr;
}

bool sfiFireManager::GetLinkFrom(weEntity* first, weEntity* second, int32_t* kind, int32_t* direction) const
{
    const sfiHotPointLink* link = FindLink(first, second);
    if (!link)
        return false;
    int32_t way = link->GetDirection();
    if (link->GetFirst() != PointOf(first) && (way == sfiLINK_FIRST_TO_SECOND || way == sfiLINK_SECOND_TO_FIRST))
        way = way == sfiLINK_FIRST_TO_SECOND ? sfiLINK_SECOND_TO_FIRST : sfiLINK_FIRST_TO_SECOND;
    if (kind)
        *kind = link->GetKind();
    if (direction)
        *direction = way;
    return true;
}

void sfiFireManager::AddItemLink(sfiCoHotPoint* hotPoint, weComponent* item)
{
    if (!hotPoint || !item || HasItemLink(hotPoint, item))
        return;
    m_itemLinks.push_back({hotPoint, item});
}

void sfiFireManager::DropItemLinks(const weComponent* item)
{
    if (!item)
        return;
    m_itemLinks.erase(std::remove_if(m_itemLinks.begin(), m_itemLinks.end(),
                                     [item](const ItemLink& l) { return l.item == item; }),
                      m_itemLinks.end());
}

bool sfiFireManager::HasItemLink(const sfiCoHotPoint* hotPoint, const weComponent* item) const
{
    for (const ItemLink& l : m_itemLinks)
        if (l.hotPoint == hotPoint && l.item == item)
            return true;
    return false;
}

void sfiFireManager::ForgetPoint(sfiCoPoint* point)
{
    kxVector<sfiHotPointLink*> links;
    m_links.CollectLinks(point, links);
    for (sfiHotPointLink* link : links)
    {
        NotifyBefore(link);
        m_links.RemoveLink(link);
    }
    m_itemLinks.erase(std::remove_if(m_itemLinks.begin(), m_itemLinks.end(),
                                     [point](const ItemLink& l) { return l.hotPoint == point; }),
                      m_itemLinks.end());
    point->ClearNeighbors();
    for (sfiCoHotPoint* hot : m_hotPoints)
        hot->RemoveNeighbor(point);
    for (sfiCoSmokePoint* smoke : m_smokePoints)
        smoke->RemoveNeighbor(point);
}

void sfiFireManager::RefreshHotPointNeighbors()
{
    RefreshNeighbors(m_hotPoints);
}

void sfiFireManager::RefreshSmokePointNeighbors()
{
    RefreshNeighbors(m_smokePoints);
}
