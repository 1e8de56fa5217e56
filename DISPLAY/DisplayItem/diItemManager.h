#pragma once
// The item display manager: the component manager of the world display that gives every item,
// fireman, fire vehicle and civilian its display components (the damage-state display, the drawn
// position, the particle effects when the entity has them, and for items the item component), keeps
// the per-frame lists of the active ones (items, drawn positions of items that are not teleported,
// shadow-casting items) and updates them each frame. One instance, reachable through s_GetInstance
// for the observers of its components. Main thread only.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

struct cglSFrameInfo;
class diCoGraphicPosition;
class diCoItem;
class diRingBatch;
class geCustomShaderLoader;
class mgCamera;
class sacActorManager;
class sgGraphEngine;
class stCtrl;
class swSimuManager;
class weComponent;

class diItemManager : public weComponentManager, public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr uint8_t VERSION = 1; // save block version written

    diItemManager(); // named "ItemDisplay", no scene, empty lists
    ~diItemManager() override; // no longer the process-wide item display

    static diItemManager* s_GetInstance() { return s_instance; } // null when none was initialised

    // The level scene (parent of nothing: items are built without parent in it, and its queries find
    // their meshes), the custom shader loader handed to every item, and the simulation's actor
    // manager (simu may be null). Makes this the process-wide item display and installs the items'
    // particle update in the level quadtree; with a device, makes the range rings; build state 1.
    // Always true.
    virtual bool Init(sgGraphEngine* graph, geCustomShaderLoader* loader = nullptr, swSimuManager* simu = nullptr);
    void Release() override; // the quadtree's item hook is removed; lists emptied; base
    // The tree controller of the current level, which tree items are built from (null: none).
    void SetTrees(stCtrl* trees) { m_trees = trees; }
    stCtrl* GetTrees() const { return m_trees; }

    // BEGIN, version 1, END. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void LevelRelease(uint32_t levelType) override; // base, then the three lists are emptied

    // For ITEM, FIREMAN, FIREVEHICLE and CIVIL: the damage-state display (0xB051), the drawn
    // position (0xB052), the particle effects (0xB053) when the entity's feature flags have bit 0x2,
    // and for ITEM last the item component (0xB050). A component whose setup fails is deleted and not
    // stored (reported); the entity is then displayed without it. Other types get nothing.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    // ITEM: 0xB050 first; then for the four types 0xB053, 0xB052 and 0xB051: each is removed from
    // the entity, released and deleted.
    void DestroyComponents(weEntity* entity) override;
    // The entity enters the displayed world (AddActive).
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    // The entity leaves it (RemoveActive).
    virtual void RemoveEntity(weEntity* entity);

    // An item applies its shadow switches, joins the item list (once) and, by its shadow type, the
    // shadow-caster set; its drawn position joins the per-frame list unless the item is teleported;
    // its "ENTITY_POSITION"."TeleportMode" is observed. Nothing for an entity without item component.
    void AddActive(weEntity* entity);
    // An item leaves the item list and the shadow-caster set and is no longer observed; for the four
    // displayed types a listed drawn position drops its samples and leaves the per-frame list.
    void RemoveActive(weEntity* entity);

    // The per-frame update (the "Display" task): each active item, then each listed drawn position
    // that has work to do (a pending event, or a drawn pose that is not yet the simulated one and not
    // teleported); one at rest is reset and skipped.
    virtual void Update(const cglSFrameInfo* frame);

    // The explosion-range overlay, while it is switched on: for each active item whose explosion can
    // go off, the rings of its life, hit-point and stamina blast radii (those above 0 the camera
    // sees), 20 cm above it.
    void RenderExplosionRanges(mgCamera* camera);
    void SetRangeOverlay(bool on) { m_rangeOverlay = on; }
    bool GetRangeOverlay() const { return m_rangeOverlay; }
    diRingBatch* GetRings() const { return m_rings.get(); }

    // Enters (on) or leaves the shadow-caster set; only an item of the item list enters.
    void SetShadowCaster(diCoItem* item, bool on);
    const std::unordered_set<diCoItem*>& GetShadowCasters() const { return m_shadowCasters; }
    const kxVector<diCoItem*>& GetItems() const { return m_items; }
    const kxVector<diCoGraphicPosition*>& GetDrawnPositions() const { return m_drawnPositions; }
    sgGraphEngine* GetGraphEngine() const { return m_graph; }
    geCustomShaderLoader* GetCustomShaderLoader() const { return m_loader; }
    sacActorManager* GetActorManager() const { return m_actors; }

    // Observer of "ENTITY_POSITION"."TeleportMode" of an active item (user: the item component): on
    // drops its drawn position's samples and takes it out of the per-frame list; off lists it (once).
    // The position's teleport flag takes the new value.
    static bool s_OnTeleportMode(const kxString* group, const kxString* name, const void* proposed, void* user);

private:
    void ListDrawnPosition(diCoGraphicPosition* drawn);   // appended when absent
    void UnlistDrawnPosition(diCoGraphicPosition* drawn); // samples dropped, taken out when present
    static void s_ItemParticles(weComponent& item, float elapsed, double now);

    static inline diItemManager* s_instance = nullptr;

    sgGraphEngine* m_graph = nullptr;
    std::unordered_set<diCoItem*> m_shadowCasters; // membership only: never iterated where order matters
    kxVector<diCoItem*> m_items;
    kxVector<diCoGraphicPosition*> m_drawnPositions;
    geCustomShaderLoader* m_loader = nullptr;
    stCtrl* m_trees = nullptr;
    sacActorManager* m_actors = nullptr;
    bool m_rangeOverlay = false;
    std::unique_ptr<diRingBatch> m_rings; // with a device only
};
