/*
 * Builds and removes the display components of items, firemen, vehicles and civilians, and keeps
 * lists of active ones for the per-frame update. CreateComponents hands a component to its entity,
 * while the lists here hold plain pointers, so a component has to leave them before it is deleted.
 * AddActive and RemoveActive move an item in and out of the lists; the TeleportMode observer moves
 * its drawn position alone. Init comes before CreateComponents, which passes on the graph engine
 * and loader stored there.
 */
#include "DISPLAY/DisplayItem/diItemManager.h"

#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "DISPLAY/DisplayItem/diRingBatch.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/math/mmFrustum.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>

namespace
{
// The entity types whose display components this manager makes.
bool IsDisplayed(const weEntity* entity)
{
    // Null counts as not displayed, so callers that start with this test need no null check of
    // their own.
    if (!entity)
        return false;
    switch (entity->GetType())
    {
    case sbENTITY_ITEM:
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL: return true;
    default: return false;
    }
}

// Removes the component of that id from the entity, releases and deletes it.
void DestroyComponent(weEntity* entity, uint16_t id)
{
    weComponent* component = entity->GetComponent(id);
    if (!component)
        return;
    // Taken out of the entity before the delete, so the entity does not keep a pointer to freed
    // memory.
    entity->RemoveComponent(component);
    component->Release();
    delete component;
}

// Whether a drawn position has nothing to draw: teleported, or drawn where it is simulated (each
// coordinate and angle within 0.001) with no sample queued.
bool AtRest(const diCoGraphicPosition& drawn)
{
    const sbCoSimplePosition* position = drawn.GetPositionComponent();
    // With no simulated pose to compare against, an empty sample queue is the whole test.
    if (!position)
        return drawn.GetSampleCount() == 0;
    // Tested before the queue: a teleported entity is at rest even with samples still waiting.
    if (position->GetTeleportMode())
        return true;
    if (drawn.GetSampleCount() != 0)
        return false;
    sbSPosition shown, simulated;
    position->GetGraphicPosition(shown);
    position->GetPosition(simulated);
    // Both poses are laid out in the same order so that one loop compares them. An x of 100.0
    // against 100.0005 passes, while 100.0 against 100.002 means there is still movement to draw.
    const float a[6] = {shown.position.x, shown.position.y, shown.position.z,
                        shown.rotation.x, shown.rotation.y, shown.rotation.z};
    const float b[6] = {simulated.position.x, simulated.position.y, simulated.position.z,
                        simulated.rotation.x, simulated.rotation.y, simulated.rotation.z};
    for (int i = 0; i < 6; ++i)
        if (std::fabs(a[i] - b[i]) > 0.001f)
            return false;
    return true;
}

// Stores the component in the entity; one of the same id made before is released and deleted.
void Store(weEntity* entity, weComponent* component)
{
    // AddComponent gives back the component it displaced. The entity no longer holds that one, so
    // it has to be freed here.
    if (weComponent* replaced = entity->AddComponent(component))
    {
        replaced->Release();
        delete replaced;
    }
}

// A component whose set-up failed: reported once, released and deleted; the entity goes without it.
void Refuse(weEntity* entity, weComponent* component, const char* what)
{
    kxERROR(kxERR_FAILED, "Entity [%s] is displayed without its %s: it could not be set up.",
            entity->GetName().GetText(), what);
    // The component was not stored in the entity, so there is nothing to remove from it first.
    component->Release();
    delete component;
}
} // namespace

diItemManager::diItemManager()
{
    SetName("ItemDisplay");
}

diItemManager::~diItemManager()
{
    m_rings.reset();
    // Another manager may have run Init since and taken this place; its registration must survive
    // this destructor.
    if (s_instance == this)
        s_instance = nullptr;
}

bool diItemManager::Init(sgGraphEngine* graph, geCustomShaderLoader* loader, swSimuManager* simu)
{
    m_graph = graph;
    m_loader = loader;
    m_actors = simu ? simu->GetActorManager() : nullptr;
    s_instance = this;
    // The hooks are read, changed in one field and written back, so that the other hooks in the
    // structure keep their values.
    geQuadTreeDisplayHooks hooks = geQuadTreeNode::s_GetDisplayHooks();
    hooks.itemParticles = &s_ItemParticles;
    geQuadTreeNode::s_SetDisplayHooks(hooks);
    m_rings = std::make_unique<diRingBatch>();
    if (!m_rings->Init())
        m_rings.reset(); // no device: no rings
    m_buildState = 1;
    return true;
}

void diItemManager::Release()
{
    geQuadTreeDisplayHooks hooks = geQuadTreeNode::s_GetDisplayHooks();
    // Cleared only while it is still this class's function; a hook that other code has put there
    // stays.
    if (hooks.itemParticles == &s_ItemParticles)
    {
        hooks.itemParticles = nullptr;
        geQuadTreeNode::s_SetDisplayHooks(hooks);
    }
    // The lists do not own what they point to, so emptying them deletes no component.
    m_items.clear();
    m_drawnPositions.clear();
    m_shadowCasters.clear();
    m_rings.reset();
    weComponentManager::Release();
}

bool diItemManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    // The base manager's data lies between the version and the closing tag. The chain stops at the
    // first step that fails, so nothing more is moved after an error.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           weComponentManager::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

void diItemManager::LevelRelease(uint32_t levelType)
{
    weComponentManager::LevelRelease(levelType);
    m_items.clear();
    m_drawnPositions.clear();
    m_shadowCasters.clear();
}

void diItemManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!IsDisplayed(entity))
        return;
    // Each component made here has one of two ends: Store passes it to the entity, or Refuse
    // deletes it. One that fails does not keep the next from being made, so an entity can have a
    // drawn position without damage states.
    auto* damage = new diCoDispDamageState;
    if (damage->Setup(m_graph, entity, props))
        Store(entity, damage);
    else
        Refuse(entity, damage, "damage states");
    auto* drawn = new diCoGraphicPosition;
    if (drawn->Setup(entity, props))
        Store(entity, drawn);
    else
        Refuse(entity, drawn, "drawn position");
    // Init reports no result, so this component is stored without a success test.
    if (entity->GetFeatureFlags() & weFEATURE_PARTICLES)
    {
        auto* particles = new diCoParticles(m_graph);
        particles->Init(entity, props, weCOMP_DI_PARTICLES);
        Store(entity, particles);
    }
    if (entity->GetType() != sbENTITY_ITEM)
        return;
    auto* item = new diCoItem;
    if (!item->Setup(m_graph, m_loader, m_trees, entity, props))
    {
        // Without a node the item cannot be shown: the entity stays without item display.
        Refuse(entity, item, "model");
        return;
    }
    Store(entity, item);
}

void diItemManager::DestroyComponents(weEntity* entity)
{
    if (!IsDisplayed(entity))
        return;
    // Components go in the reverse of the order in which CreateComponents made them: item,
    // particles, drawn position, damage states.
    if (entity->GetType() == sbENTITY_ITEM)
    {
        if (auto* item = static_cast<diCoItem*>(entity->GetComponent(weCOMP_DI_ITEM)))
        {
            // An item destroyed while active leaves the lists first.
            m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
            m_shadowCasters.erase(item);
        }
        DestroyComponent(entity, weCOMP_DI_ITEM);
    }
    // Erased directly rather than through UnlistDrawnPosition, because dropping samples is
    // pointless for a component about to be deleted.
    if (auto* drawn = static_cast<diCoGraphicPosition*>(entity->GetComponent(weCOMP_DI_GRAPHIC_POSITION)))
        m_drawnPositions.erase(std::remove(m_drawnPositions.begin(), m_drawnPositions.end(), drawn),
                               m_drawnPositions.end());
    DestroyComponent(entity, weCOMP_DI_PARTICLES);
    DestroyComponent(entity, weCOMP_DI_GRAPHIC_POSITION);
    DestroyComponent(entity, weCOMP_DI_DISP_DAMAGE_STATE);
}

void diItemManager::OnEntityEnterLevel(uint32_t /*levelType*/, weEntity* entity)
{
    AddActive(entity);
}

void diItemManager::RemoveEntity(weEntity* entity)
{
    RemoveActive(entity);
}

// Entering twice is harmless: the item list and the drawn-position list are searched before
// anything is added, the shadow casters are a set, and the observer is removed before it is added
// again.
void diItemManager::AddActive(weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_ITEM)
        return;
    auto* item = static_cast<diCoItem*>(entity->GetComponent(weCOMP_DI_ITEM));
    if (!item)
        return;
    item->ApplyShadows();
    if (std::find(m_items.begin(), m_items.end(), item) == m_items.end())
        m_items.push_back(item);
    // Has to follow the insertion above, since SetShadowCaster turns away an item that is not in
    // m_items.
    SetShadowCaster(item, item->IsShadowCaster());
    sbCoSimplePosition* position = item->GetPosition();
    // A teleported item stays out of the per-frame list until s_OnTeleportMode reports that the
    // mode went off.
    if (position && !position->GetTeleportMode())
        ListDrawnPosition(item->GetDrawnPosition());
    if (wpPropertySet* props = entity->GetPropertySet())
    {
        props->RemoveObserver("ENTITY_POSITION", "TeleportMode", &s_OnTeleportMode, item); // entered twice
        props->AddObserver("ENTITY_POSITION", "TeleportMode", &s_OnTeleportMode, item);
    }
}

void diItemManager::RemoveActive(weEntity* entity)
{
    if (!IsDisplayed(entity))
        return;
    if (entity->GetType() == sbENTITY_ITEM)
        if (auto* item = static_cast<diCoItem*>(entity->GetComponent(weCOMP_DI_ITEM)))
        {
            m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
            m_shadowCasters.erase(item);
            // An inactive item no longer takes part in the per-frame list, whatever its mode becomes.
            if (wpPropertySet* props = entity->GetPropertySet())
                props->RemoveObserver("ENTITY_POSITION", "TeleportMode", &s_OnTeleportMode, item);
        }
    // Runs for all four displayed types, though AddActive lists drawn positions of items alone. A
    // missing component or an unlisted position makes the call do nothing.
    UnlistDrawnPosition(static_cast<diCoGraphicPosition*>(entity->GetComponent(weCOMP_DI_GRAPHIC_POSITION)));
}

void diItemManager::ListDrawnPosition(diCoGraphicPosition* drawn)
{
    if (drawn && std::find(m_drawnPositions.begin(), m_drawnPositions.end(), drawn) == m_drawnPositions.end())
        m_drawnPositions.push_back(drawn);
}

void diItemManager::UnlistDrawnPosition(diCoGraphicPosition* drawn)
{
    // Searching for null before testing it is harmless, because the search compares pointers
    // without following them.
    const auto it = std::find(m_drawnPositions.begin(), m_drawnPositions.end(), drawn);
    if (!drawn || it == m_drawnPositions.end())
        return;
    // Samples are dropped only for a position that was listed; an unlisted one returned above with
    // its queue untouched.
    drawn->ClearSamples();
    m_drawnPositions.erase(it);
}

void diItemManager::SetShadowCaster(diCoItem* item, bool on)
{
    if (!item)
        return;
    // Leaving needs no condition, but entering requires an active item. Otherwise the set could
    // keep an item that RemoveActive has already dealt with.
    if (!on)
        m_shadowCasters.erase(item);
    else if (std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        m_shadowCasters.insert(item);
}

// Called with the proposed value, which is why the position's own flag is written here as well.
// The user pointer must be the item component that AddActive registered.
bool diItemManager::s_OnTeleportMode(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* item = static_cast<diCoItem*>(user);
    if (!item || !proposed)
        return false;
    const bool on = *static_cast<const bool*>(proposed);
    if (diItemManager* manager = s_instance)
    {
        if (on)
            manager->UnlistDrawnPosition(item->GetDrawnPosition());
        else
            manager->ListDrawnPosition(item->GetDrawnPosition());
    }
    // Done outside the manager test, so the flag follows the property even when no manager is
    // initialised.
    if (sbCoSimplePosition* position = item->GetPosition())
        position->SetTeleportMode(on);
    return true;
}

void diItemManager::Update(const cglSFrameInfo* frame)
{
    // Neither loop tolerates a change to the list it walks: adding or removing an entry during an
    // Update call would invalidate the iteration.
    for (diCoItem* item : m_items)
        item->Update(frame);
    for (diCoGraphicPosition* drawn : m_drawnPositions)
    {
        // A pending event forces an update even when the pose is at rest, so the event is not lost
        // to the Reset below.
        if (drawn->GetPendingEvents() == 0 && AtRest(*drawn))
        {
            drawn->Reset();
            continue;
        }
        drawn->Update(frame);
    }
}

void diItemManager::s_ItemParticles(weComponent& item, float elapsed, double now)
{
    // The cast is unchecked, so the quadtree must pass item components to this hook and no other
    // kind.
    static_cast<diCoItem&>(item).UpdateParticles(elapsed, now);
}

void diItemManager::RenderExplosionRanges(mgCamera* camera)
{
    // Begin is tested last, so a batch is not opened when the overlay is off or there is no
    // camera. Once it has succeeded, the function runs through to Flush.
    if (!m_rangeOverlay || !m_rings || !camera || !m_rings->Begin())
        return;
    mmFrustum frustum;
    camera->GetFrustum(frustum);
    for (diCoItem* item : m_items)
    {
        weEntity* entity = item->GetEntity();
        // The dynamic cast yields null both for a missing component and for one of another class
        // under this id; either way the item is skipped.
        auto* explosion = entity ? dynamic_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION)) : nullptr;
        sbCoSimplePosition* position = item->GetPosition();
        if (!explosion || !explosion->GetCanExplode() || !position)
            continue;
        sbSPosition pose;
        position->GetPosition(pose);
        // Changes the local copy of the pose, not the entity: a z of 100 draws the rings at 120.
        pose.position.z += 20.0f;
        const struct
        {
            float radius;
            uint32_t colour;
        } rings[3] = {{explosion->lpRadius, 0x500A3C0Au}, {explosion->hpRadius, 0x500A820Au},
                      {explosion->staminaRadius, 0x500AC80Au}};
        // A radius of zero or less means no ring. Radii of 300, 0 and 800 submit two rings, the
        // first and the third.
        for (const auto& ring : rings)
            if (ring.radius > 0.0f)
                m_rings->DrawRing(frustum, pose.position, ring.radius, ring.colour);
    }
    m_rings->Flush();
}
