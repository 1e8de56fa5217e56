/*
 * Decides which lights shine on each entity that carries a light set, and which sun lights the
 * level. Entities entering the level, grid callbacks and the delayed sun move all lead to
 * UpdateEntityLightSet, which fills one set and has the scene refresh that entity's meshes through
 * s_OnUpdateLightSet. Init has to come first, since it makes the default sun and sets the static
 * instance that the scene callback reads; LevelLoad then starts watching the grid. The lists hold
 * borrowed component pointers, so a component must be taken off them before it dies. While a light
 * is going, m_leaving keeps the quadtree query from adding it back.
 */
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"

#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlCoLightSet.h"
#include "DISPLAY/DisplayLevel/dlCoSunLight.h"
#include "GRAPHIC/GraphicElement/geMarkerMesh.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>

namespace
{
// The types that receive light. sbENTITY_ITEM is also in HasLight, so an item can carry both a
// light set and lights of its own.
bool HasLightSet(uint16_t type)
{
    return type == sbENTITY_ITEM || type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE ||
           type == sbENTITY_CIVIL || type == sbENTITY_STATIC_ITEM;
}

bool HasLight(uint16_t type) { return type == sbENTITY_ITEM || type == sbENTITY_LIGHT; }

// The entity position component wins over the simple one. The result is null when the entity has
// neither, because dynamic_cast passes null through.
sbCoSimplePosition* PositionOf(weEntity* entity)
{
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return dynamic_cast<sbCoSimplePosition*>(c);
}

sgINode* UnitNode(weEntity* entity)
{
    sbCoSimplePosition* position = PositionOf(entity);
    return position ? position->GetNode() : nullptr;
}

// Null when there is no UID controller, when nothing is found under the UID, or when the object
// found is not a weEntity; callers use this to pass over owners that are gone.
weEntity* FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    return uids ? dynamic_cast<weEntity*>(uids->FindObject(wbUID_GROUP_LEVEL, uid)) : nullptr;
}

// Without a settings object the level counts as not loading, so light sets are computed in full.
bool Loading()
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    return settings && settings->loading;
}

// The class file says the light is the sun: "LIGHT"."LightType" is the text "0".
bool IsSunClass(wpPropertySet* props)
{
    if (!props)
        return false;
    // The template is asked first; the entity's own property set counts only when there is no
    // template or it lacks the property.
    wpProperty* type = props->GetTemplate() ? props->GetTemplate()->GetProperty("LIGHT", "LightType") : nullptr;
    if (!type)
        type = props->GetProperty("LIGHT", "LightType");
    if (!type)
        return false;
    kxString text;
    type->ToString(&text);
    return kxStrICmp(text.GetText(), "0") == 0;
}

// Removes every occurrence and keeps the order of the rest, which m_suns relies on because its
// last element is the sun that shines.
template <class T>
void EraseAll(kxVector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A linear search keeps the list free of duplicates, so an entity that enters twice is still
// computed once per pass.
template <class T>
void AddOnce(kxVector<T*>& list, T* item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// The quadtree's look-up of a light component's nodes.
void LightNodesOf(weComponent& component, kxVector<sgLight*>& out)
{
    // The cast is unchecked: the component handed to this hook must be a dlCoLight.
    auto& light = static_cast<dlCoLight&>(component);
    for (uint32_t i = 0; i < light.GetLightCount(); ++i)
        if (sgLight* node = light.GetLight(i)->light)
            out.push_back(node);
}
} // namespace

// ---- the sun's shadow -----------------------------------------------------------------------------

void dlLightSetManager::s_PrepareSunShadow(dispShadowPlugin& plugin, const SunShadow* sun,
                                           const mmPnt3<float>& casterPosition, const mmMatrix44* projectionThenView)
{
    const SunShadow none;
    const SunShadow& s = sun ? *sun : none;
    plugin.m_hasShadowData = true;
    // A shadow value of 0.3 gives density 0.7; 1.4 is clamped to 1 and gives density 0.
    plugin.m_density = sun ? 1.0f - std::clamp(s.shadowValue, 0.0f, 1.0f) : 0.5f;
    plugin.m_casterPosition[0] = casterPosition.x;
    plugin.m_casterPosition[1] = casterPosition.y;
    plugin.m_casterPosition[2] = casterPosition.z;
    // The pointer is stored, not the matrix, so the caller's matrix must outlive the plug-in's use
    // of it.
    plugin.m_projection = projectionThenView;
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
    {
        // Colour 128 at intensity 1 gives about 0.502. The product is not clamped: 255 at
        // intensity 1.5 gives 1.5.
        for (int i = 0; i < 3; ++i)
            loader->m_shadowAmbientColor[i] = float(s.shadowColour[i]) / 255.0f * s.intensity;
        loader->m_shadowAmbientColor[3] = 1.0f;
    }
}

// ---- life cycle -----------------------------------------------------------------------------------

dlLightSetManager::dlLightSetManager() = default;

dlLightSetManager::~dlLightSetManager()
{
    // The default sun node doubles as the sign that Init has run and Release has not, so an
    // explicit Release is not repeated here.
    if (m_defaultSunNode)
        Release();
    if (s_instance == this)
        s_instance = nullptr;
}

void dlLightSetManager::Init(dlBuildingManager* buildings, sgGraphEngine* graph, sgActionCtrl* controller,
                             uint8_t* /*levelLoaded*/)
{
    Create();
    s_instance = this;
    m_buildings = buildings;
    m_graph = graph;
    m_meshesStale = true;
    if (controller)
        controller->GetUpdateLightSets().SetCallback(sgCLASS_MESH, &s_OnUpdateLightSet);
    // The hooks are read, changed in one field and written back, so the other display hooks stay
    // as they were set.
    geQuadTreeDisplayHooks hooks = geQuadTreeNode::s_GetDisplayHooks();
    hooks.lightNodes = &LightNodesOf;
    geQuadTreeNode::s_SetDisplayHooks(hooks);

    // A second Init renews the pointers and callbacks above but keeps the default sun it already
    // has.
    if (m_defaultSunNode)
        return;
    auto* sun = new sgLight;
    sun->SetName(kxString("VN2_LIGHT"));
    sun->SetLightType(lgtLightMdl::POINT);
    // The distance from the origin is sqrt(50000² + 100000² + 100000²) = 150000 cm, or 1.5 km, so
    // the rays of this point light run nearly parallel across a small area.
    sun->SetLocalPosition(mmPnt3<float>(-50000.0f, -100000.0f, 100000.0f));
    sun->GetLight()->SetCastShadow(true);
    sun->GetLight()->SetMultiplier(1.5f);
    const float grey = 128.0f / 255.0f;
    sun->SetAmbient({grey, grey, grey, 1.0f});
    sun->SetDiffuse({1.0f, 1.0f, 1.0f, 1.0f});
    if (m_graph)
        sun->SetParent(m_graph->GetRoot());
    m_defaultSunNode = sun;
    m_defaultSun = std::make_unique<dlLight>();
    m_defaultSun->SetFromLight(sun);
    // m_currentSun borrows from m_defaultSun here; it must be repointed or cleared before that
    // object is destroyed.
    m_currentSun = m_defaultSun.get();
    geMarkerMesh::s_SetSun(sun);
}

void dlLightSetManager::Release()
{
    // The observer record is rebuilt from the same three callbacks and the same user pointer that
    // LevelLoad registered. This has to happen while m_grid is still set.
    if (m_observing && m_grid)
        m_grid->RemoveObserver({&s_OnGridAdded, &s_OnGridRemoved, &s_OnGridMoved, this});
    m_observing = false;
    m_grid = nullptr;
    m_globalLights.clear();
    m_lightSets.clear();
    m_lightComponents.clear();
    m_suns.clear();
    // Tested before m_currentSun is cleared, because GetSunLight reads it. A marker sun set by
    // someone else is left alone.
    if (geMarkerMesh::s_GetSun() == m_defaultSunNode || geMarkerMesh::s_GetSun() == GetSunLight())
        geMarkerMesh::s_SetSun(nullptr);
    m_currentSun = nullptr;
    m_defaultSun.reset();
    delete m_defaultSunNode; // leaves the scene as it goes
    m_defaultSunNode = nullptr;
    // Only the current instance takes the light hook out; if another manager has been initialised
    // since, its hook stays in place.
    if (s_instance == this)
    {
        geQuadTreeDisplayHooks hooks = geQuadTreeNode::s_GetDisplayHooks();
        hooks.lightNodes = nullptr;
        geQuadTreeNode::s_SetDisplayHooks(hooks);
    }
    weComponentManager::Release();
}

bool dlLightSetManager::LevelLoad(wpPropertySet* level, sbGridManager* grid)
{
    weComponentManager::LevelCreate(0, level);
    // A load without a release in between first leaves the old grid, so this manager is not left
    // registered on a grid it no longer points to.
    if (m_observing && m_grid)
        m_grid->RemoveObserver({&s_OnGridAdded, &s_OnGridRemoved, &s_OnGridMoved, this});
    m_grid = grid;
    m_observing = grid != nullptr;
    if (grid)
        grid->AddObserver({&s_OnGridAdded, &s_OnGridRemoved, &s_OnGridMoved, this});
    SunChanged();
    return true;
}

void dlLightSetManager::LevelRelease(uint32_t levelType)
{
    // Empties the sun list used for level meshes. Nothing here fills it again: that waits for the
    // next SunChanged, which LevelLoad calls.
    m_globalLights.clear();
    if (m_observing && m_grid)
        m_grid->RemoveObserver({&s_OnGridAdded, &s_OnGridRemoved, &s_OnGridMoved, this});
    m_observing = false;
    m_grid = nullptr;
    m_lightSets.clear();
    m_lightComponents.clear();
    m_suns.clear();
    // A sun entity still in the level at its release gives the sun back as its leaving would.
    if (m_defaultSunNode)
    {
        m_currentSun = m_defaultSun.get();
        // The node has no parent only if a sun entity had displaced it, so a default sun still in
        // the scene is not attached again.
        if (m_graph && !m_defaultSunNode->GetParent())
            m_defaultSunNode->SetParent(m_graph->GetRoot());
        m_defaultSun->SetActive(true);
        geMarkerMesh::s_SetSun(m_defaultSunNode);
    }
    // The set holds plain entity pointers, which must not outlast the level's entities.
    m_scratch.clear();
    m_sunMoved = false;
    m_sunTimer = 0.0f;
    m_meshesStale = true;
    weComponentManager::LevelRelease(levelType);
}

// ---- components -----------------------------------------------------------------------------------

void dlLightSetManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    const uint16_t type = entity->GetType();
    if (HasLightSet(type))
    {
        auto* set = new dlCoLightSet;
        // A set whose Setup fails is never attached to the entity; the local kxOwner takes it
        // instead.
        if (set->Setup(entity, props))
        {
            if (weComponent* replaced = entity->AddComponent(set))
                kxOwner<weComponent> dropped(replaced);
        }
        else
            kxOwner<dlCoLightSet> dropped(set);
    }
    if (HasLight(type))
    {
        // Only a light entity can become a dlCoSunLight: an item whose LightType is "0" still gets
        // a plain dlCoLight.
        dlCoLight* light = type == sbENTITY_LIGHT && IsSunClass(props) ? new dlCoSunLight : new dlCoLight;
        if (light->Setup(m_graph, entity, props))
        {
            if (weComponent* replaced = entity->AddComponent(light))
                kxOwner<weComponent> dropped(replaced);
        }
        else
            kxOwner<dlCoLight> dropped(light);
    }
}

void dlLightSetManager::DestroyComponents(weEntity* entity)
{
    if (!entity)
        return;
    const uint16_t type = entity->GetType();
    // The loop ends only once GetComponent returns null, so each pass has to take its component
    // off the entity.
    if (HasLight(type))
        while (auto* light = static_cast<dlCoLight*>(entity->GetComponent(weCOMP_DL_LIGHT)))
        {
            // Destroyed with the level or without leaving it: its lights leave the sets, which are not
            // computed again now (their entities may be going too); the meshes follow at their next
            // refresh.
            ForgetComponent(light, false);
            // Nothing may keep pointing at the node the component made.
            if (sbCoSimplePosition* position = PositionOf(entity);
                position && light->GetNode() && position->GetNode() == light->GetNode())
                position->AttachNode(nullptr);
            entity->RemoveComponent(light);
            kxOwner<dlCoLight> removed(light);
        }
    if (HasLightSet(type))
        while (auto* set = static_cast<dlCoLightSet*>(entity->GetComponent(weCOMP_DL_LIGHT_SET)))
        {
            // Off the list before the component goes, since UpdateAllLightSets and ForgetLights
            // dereference every pointer in it.
            EraseAll(m_lightSets, set);
            entity->RemoveComponent(set);
            kxOwner<dlCoLightSet> removed(set);
        }
}

// ---- the level ------------------------------------------------------------------------------------

void dlLightSetManager::OnEntityEnterLevel(uint32_t /*levelType*/, weEntity* entity)
{
    if (!entity)
        return;
    const uint16_t type = entity->GetType();
    if (HasLightSet(type))
        if (auto* set = static_cast<dlCoLightSet*>(entity->GetComponent(weCOMP_DL_LIGHT_SET)))
        {
            // Computes this entity's own set against the present lights. If it also brings lights,
            // UpdateAllLightSets below computes the set again with them.
            UpdateEntityLightSet(entity);
            AddOnce(m_lightSets, set);
        }
    auto* light = HasLight(type) ? static_cast<dlCoLight*>(entity->GetComponent(weCOMP_DL_LIGHT)) : nullptr;
    // A component without lights is never listed and never becomes a sun, which is what lets
    // MakeSunCurrent take light 0 unchecked.
    if (!light || light->GetLightCount() == 0)
        return;
    AddOnce(m_lightComponents, light);
    if (light->IsSun() && std::find(m_suns.begin(), m_suns.end(), light) == m_suns.end())
    {
        // The error is only reported: the newcomer still goes to the back of m_suns and takes
        // over.
        if (m_currentSun && m_currentSun != m_defaultSun.get())
            kxERROR(kxERR_FAILED, "The sun is already in the level");
        m_suns.push_back(light);
        MakeSunCurrent(light);
    }
    // MakeSunCurrent changes the sun but computes no light set, so this pass is what brings a new
    // sun or lamp into the sets.
    UpdateAllLightSets();
}

void dlLightSetManager::OnEntityLeaveLevel(uint32_t /*levelType*/, weEntity* entity)
{
    if (!entity)
        return;
    const uint16_t type = entity->GetType();
    // The component stays on the entity; only this manager's lists and the light sets let go of
    // it. DestroyComponents removes it later.
    if (HasLight(type))
        if (auto* light = static_cast<dlCoLight*>(entity->GetComponent(weCOMP_DL_LIGHT)))
            ForgetComponent(light, true);
    if (HasLightSet(type))
        if (auto* set = static_cast<dlCoLightSet*>(entity->GetComponent(weCOMP_DL_LIGHT_SET)))
            EraseAll(m_lightSets, set);
}

// Called with recompute true when the entity leaves the level and false when its component is
// destroyed. The sun is settled before ForgetLights, so sets computed again already see the new
// sun.
void dlLightSetManager::ForgetComponent(dlCoLight* light, bool recompute)
{
    // Noted before the erase below, which would make the answer false every time.
    const bool listed = std::find(m_lightComponents.begin(), m_lightComponents.end(), light) != m_lightComponents.end();
    EraseAll(m_lightComponents, light);
    // Any sun entity that leaves the level gives it the default sun back, even while another sun entity
    // is still in it (a second sun is a level error, reported as it enters). A sun component destroyed
    // without leaving takes the sun with it only when it is the one that shines.
    const bool shining = !m_suns.empty() && m_suns.back() == light;
    // With suns A then B in the list, destroying A finds B at the back, so A is just erased and B
    // keeps shining.
    if (recompute ? light->IsSun() : shining)
    {
        m_suns.clear();
        RestoreDefaultSun();
    }
    else
        EraseAll(m_suns, light);
    if (listed || light->GetLightCount() > 0)
        ForgetLights(light, recompute);
}

// Works in two steps: the nodes are first struck from every listed set, then, if asked, all sets
// are computed again with m_leaving naming the component. Without that mark the quadtree, which
// may still hold the nodes, would offer them again.
void dlLightSetManager::ForgetLights(dlCoLight* light, bool recompute)
{
    m_meshesStale = true; // no mesh may keep a light that goes
    for (uint32_t i = 0; i < light->GetLightCount(); ++i)
        if (sgLight* node = light->GetLight(i)->light)
            for (dlCoLightSet* set : m_lightSets)
                set->ForgetLight(node);
    if (!recompute)
        return;
    // The earlier value is saved and put back, so a call made while another component is leaving
    // does not lose that mark.
    const dlCoLight* before = m_leaving;
    m_leaving = light;
    UpdateAllLightSets();
    m_leaving = before;
}

void dlLightSetManager::RefreshStaleMeshes()
{
    // Without a graph engine the mark stays set, so the refresh is postponed and not lost.
    if (!m_meshesStale || !m_graph)
        return;
    // Cleared before the walk, so a mark set during it survives for the next draw.
    m_meshesStale = false;
    m_graph->UpdateLights(nullptr);
}

void dlLightSetManager::UpdateAllLightSets()
{
    // By UID, on a copy: a computation may not change the list, but an owner may be gone.
    const kxVector<dlCoLightSet*> sets = m_lightSets;
    for (dlCoLightSet* set : sets)
        if (weEntity* owner = FindEntity(set->GetOwnerUID()))
            UpdateEntityLightSet(owner);
}

// ---- the sun --------------------------------------------------------------------------------------

void dlLightSetManager::MakeSunCurrent(dlCoLight* sun)
{
    // The first light stands for the sun; further lights of the component are not used as such.
    m_currentSun = sun->GetLight(0);
    if (m_defaultSunNode)
    {
        // The default sun is taken out of the scene and switched off so that it does not shine
        // beside the sun entity. The manager still owns the node.
        m_defaultSunNode->SetParent(nullptr);
        m_defaultSun->SetActive(false);
    }
    SunChanged();
}

void dlLightSetManager::RestoreDefaultSun()
{
    m_currentSun = m_defaultSun.get();
    if (m_defaultSunNode)
    {
        if (m_graph)
            m_defaultSunNode->SetParent(m_graph->GetRoot());
        m_defaultSun->SetActive(true);
    }
    SunChanged();
}

// Brings everything that follows the sun directly up to date, but not the entities' light sets:
// callers that need those run UpdateAllLightSets afterwards.
void dlLightSetManager::SunChanged()
{
    m_meshesStale = true;
    m_globalLights.clear();
    sgLight* sun = GetSunLight();
    if (sun)
        m_globalLights.push_back(sun);
    geMarkerMesh::s_SetSun(sun);
    if (m_buildings)
        m_buildings->UpdateCollisionMeshLights();
}

dlCoSunLight* dlLightSetManager::GetSunComponent() const
{
    // Null while the default sun shines, and also when the sun component is not a dlCoSunLight.
    return m_suns.empty() ? nullptr : dynamic_cast<dlCoSunLight*>(m_suns.back());
}

sgLight* dlLightSetManager::GetSunLight() const { return m_currentSun ? m_currentSun->light : nullptr; }

// ---- light sets -----------------------------------------------------------------------------------

bool dlLightSetManager::IsLeavingLight(const sgLight* light) const
{
    if (!m_leaving)
        return false;
    for (uint32_t i = 0; i < m_leaving->GetLightCount(); ++i)
        if (m_leaving->GetLight(i)->light == light)
            return true;
    return false;
}

// Builds the set in order: static lights, then the sun if nothing blocks it, then nearby lights
// from the quadtree. The scene refresh comes last so that the meshes receive the finished set.
void dlLightSetManager::UpdateEntityLightSet(weEntity* entity)
{
    if (!entity)
        return;
    auto* set = static_cast<dlCoLightSet*>(entity->GetComponent(weCOMP_DL_LIGHT_SET));
    sgINode* node = UnitNode(entity);
    if (!set || !node)
        return;
    // While loading, the set is left as it is and only the refresh at the end runs.
    if (!Loading())
    {
        set->RebuildStaticLights();
        sgLight* sun = GetSunLight();
        if (sun)
        {
            bool shaded = false;
            // Fire vehicles skip the building test, and without a building display nothing can
            // shade, so in both cases the sun is added.
            if (entity->GetType() != sbENTITY_FIREVEHICLE && m_buildings)
            {
                sbSPosition pose;
                // PositionOf cannot be null here, because UnitNode found its node through the same
                // component.
                PositionOf(entity)->GetGraphicPosition(pose);
                sgINode* hit = nullptr;
                shaded = m_buildings->PickStatic(pose.position, sun->GetWorldPosition(), &hit);
            }
            if (!shaded)
                set->AddLight(sun);
        }
        // The bounding sphere needs an sgGraphic. For any other node the work ends here, with the
        // static lights and perhaps the sun in the set.
        if (!node->IsKindOf(sgCLASS_GRAPHIC))
            return;
        // Only the centre comes from the node; the radius is the fixed query radius, whatever the
        // size of the entity.
        const mmSphere sphere(static_cast<sgGraphic*>(node)->GetWorldBoundingSphere().centre, QUERY_RADIUS);
        m_query.clear();
        if (geQuadTreeNode* tree = m_grid ? m_grid->GetQuadTreeManager().GetRoot() : nullptr)
            tree->CollectLights(sphere.centre, QUERY_RADIUS, m_query);
        // The sun is passed over because the building test has already decided on it: adding it
        // here would light a shaded entity. Being found by the query is not enough, as the light
        // must also have influence on the sphere.
        for (sgLight* light : m_query)
            if (light != sun && !IsLeavingLight(light) && light->ComputeInfluence(sphere) > 0.0f)
                set->AddLight(light);
    }
    if (m_graph)
        m_graph->UpdateLights(node);
}

// Adds to m_scratch without clearing it, so two calls can gather the surroundings of both ends of
// a move.
void dlLightSetManager::CollectAround(const mmPnt3<float>& p, float range, weEntity* self)
{
    if (!m_grid)
        return;
    const int32_t column = static_cast<int32_t>(p.x / sbCELL_SIZE);
    const int32_t row = static_cast<int32_t>(p.y / sbCELL_SIZE);
    const int32_t reach = static_cast<int32_t>((range + 500.0f) / sbCELL_SIZE);
    // Clamped to the grid: column 3 with reach 2 in a grid 5 wide gives 1 to 4, not 1 to 5.
    const int32_t minX = std::max(column - reach, 0), maxX = std::min(column + reach, int32_t(m_grid->GetWidth()) - 1);
    const int32_t minY = std::max(row - reach, 0), maxY = std::min(row + reach, int32_t(m_grid->GetHeight()) - 1);
    // Column -5 with reach 2 gives minX 0 and maxX -3, an empty range.
    if (minX > maxX || minY > maxY)
        return; // the square lies outside the grid
    m_grid->CollectEntities(minX, minY, maxX, maxY, m_scratch, sbCELL_ENTITY_ORIGIN);
    // The moving entity is left out: the grid callbacks compute its own set before they propagate
    // the move.
    m_scratch.erase(self);
}

// Finds the sets that a moved light may have entered or left and computes them again, light by
// light. Does nothing while loading or for an entity without a light component or node.
void dlLightSetManager::PropagateLightMove(weEntity* entity, const mmPnt3<float>& newPosition,
                                           const mmPnt3<float>& oldPosition)
{
    if (!entity || Loading())
        return;
    auto* component = static_cast<dlCoLight*>(entity->GetComponent(weCOMP_DL_LIGHT));
    if (!component)
        return;
    // This call does the work that Update was waiting to do, so the pending sun move is cancelled.
    if (component->IsSun())
        m_sunMoved = false, m_sunTimer = 0.0f;
    if (!UnitNode(entity))
        return;
    for (uint32_t i = 0; i < component->GetLightCount(); ++i)
    {
        sgLight* light = component->GetLight(i)->light;
        if (!light || !light->IsActive())
            continue;
        // Brought up to date before any set is computed, since influence and the sun's position
        // are read from the node.
        light->UpdateWorldMatrix();
        if (light->GetLight()->GetCastShadow() && light->GetLightType() != lgtLightMdl::DIRECTIONAL)
        {
            m_scratch.clear();
            const float range = light->GetLight()->GetRange();
            CollectAround(newPosition, range, entity);
            // The old place matters as much as the new one: entities there may have to lose the
            // light.
            CollectAround(oldPosition, range, entity);
            // UpdateEntityLightSet uses m_query for its own search and leaves m_scratch alone, so
            // this loop can run over it.
            for (weEntity* e : m_scratch) // in UID order
                UpdateEntityLightSet(e);
        }
        else
            UpdateAllLightSets();
    }
}

// Waits until the sun has been still for SUN_DELAY. With frames of 0.2 s the timer reads 0.2, 0.4,
// then 0.6, and the third frame propagates.
void dlLightSetManager::Update(const cglSFrameInfo* frame)
{
    if (!m_sunMoved)
        return;
    m_sunTimer += frame ? frame->dt : 0.0f;
    if (m_sunTimer < SUN_DELAY)
        return;
    dlCoSunLight* sun = GetSunComponent();
    weEntity* owner = sun ? FindEntity(sun->GetOwnerUID()) : nullptr;
    sgLight* light = GetSunLight();
    // The flag stays set here, so the next frame tries again; on success PropagateLightMove clears
    // it.
    if (!owner || !light)
        return;
    // The move is already over, so the present position serves as both the old and the new one.
    const mmPnt3<float> at = light->GetWorldPosition();
    PropagateLightMove(owner, at, at);
}

// ---- scene and grid callbacks ---------------------------------------------------------------------

bool dlLightSetManager::s_OnUpdateLightSet(sgINode& node, sgIActionDepthFirst& /*action*/)
{
    if (!node.IsKindOf(sgCLASS_MESH))
        return false;
    auto& mesh = static_cast<sgMesh&>(node);
    const uintptr_t user = node.GetUserData();
    // User data holds either an entity's address, as duCoUnit::Setup stores in its meshes, or a
    // small word of flags; values from this limit up are taken as addresses.
    if (user >= sgUSER_DATA_ENTITY_MIN)
    {
        auto* set = static_cast<dlCoLightSet*>(reinterpret_cast<weEntity*>(user)->GetComponent(weCOMP_DL_LIGHT_SET));
        if (!set)
            return false;
        mesh.UpdateLightSet(&set->GetLights());
        return true;
    }
    // The class must be exactly sgCLASS_MESH here, unlike the IsKindOf test above. The flag may
    // come with others: 0x21 passes as well as 0x20.
    if ((user & LIT_BY_SUN) && node.GetClassId() == sgCLASS_MESH && s_instance)
    {
        mesh.UpdateLightSet(&s_instance->m_globalLights);
        return true;
    }
    return false;
}

void dlLightSetManager::s_OnGridAdded(const sbSGridEntity& record, void* user)
{
    auto* self = static_cast<dlLightSetManager*>(user);
    if (!self || !record.entity)
        return;
    self->UpdateEntityLightSet(record.entity);
    // A newly added entity has no earlier place, so its new position is given twice. Without a
    // light component the call returns at once.
    self->PropagateLightMove(record.entity, record.newPose.position, record.newPose.position);
}

void dlLightSetManager::s_OnGridMoved(const sbSGridEntity& record, void* user)
{
    auto* self = static_cast<dlLightSetManager*>(user);
    if (!self || !record.entity)
        return;
    // The entity's own set comes first, because it depends on where the entity now stands even if
    // it carries no light.
    self->UpdateEntityLightSet(record.entity);
    auto* light = static_cast<dlCoLight*>(record.entity->GetComponent(weCOMP_DL_LIGHT));
    if (!light)
        return;
    // A moved sun is only noted. Each further move restarts the timer, so a sun in steady motion
    // reaches the sets only once it rests, unlike a lamp, which is propagated on every move.
    if (!light->IsSun())
        self->PropagateLightMove(record.entity, record.newPose.position, record.oldPose.position);
    else
        self->m_sunMoved = true, self->m_sunTimer = 0.0f;
}

void dlLightSetManager::s_OnGridRemoved(const sbSGridEntity& record, void* user)
{
    auto* self = static_cast<dlLightSetManager*>(user);
    if (!self || !record.entity)
        return;
    // Off the grid, the entity's set is rebuilt from its static lights, with no search for the sun
    // or nearby lights.
    if (auto* set = static_cast<dlCoLightSet*>(record.entity->GetComponent(weCOMP_DL_LIGHT_SET)))
        set->RebuildStaticLights();
    // The lights of an entity that leaves the grid leave the sets they reached: those are computed
    // again without them (the entity's node is still in the quadtree while the grid tells).
    if (auto* light = static_cast<dlCoLight*>(record.entity->GetComponent(weCOMP_DL_LIGHT)))
    {
        const dlCoLight* before = self->m_leaving;
        self->m_leaving = light;
        // Only the old position counts for an entity that is going. PropagateLightMove reads
        // m_leaving through IsLeavingLight, so the mark must be set before this call and restored
        // after it.
        self->PropagateLightMove(record.entity, record.oldPose.position, record.oldPose.position);
        self->m_leaving = before;
    }
}
