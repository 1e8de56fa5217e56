#pragma once
// The standard actions of one scene, owned by this controller (on the default heap), which fills
// their callback tables:
// every node class plugs into every action by registering callbacks for its class id or inheriting
// those of a base id. The controller is built before the graph engine that runs its actions and is
// destroyed after it; one traversal at a time (main thread).
//
// The game builds its controller with 42 (ids up to 41), the engine's scene view with 29. Callbacks of
// node classes built later (actors, dummies, lights, levels of detail, light sets, particles,
// statistics) are registered by those classes through SetCallback and InheritAll; the mesh node's
// culling, light-set and picking callbacks and the actor's culling, distance, render and picking
// callbacks are registered here.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgActionAnimate.h"
#include "KXLIB/SceneGraph/sgActionCollect.h"
#include "KXLIB/SceneGraph/sgActionCulling.h"
#include "KXLIB/SceneGraph/sgActionDebugDraw.h"
#include "KXLIB/SceneGraph/sgActionDistance.h"
#include "KXLIB/SceneGraph/sgActionFindByName.h"
#include "KXLIB/SceneGraph/sgActionLod.h"
#include "KXLIB/SceneGraph/sgActionParticleUpdate.h"
#include "KXLIB/SceneGraph/sgActionPickByClassID.h"
#include "KXLIB/SceneGraph/sgActionPicking.h"
#include "KXLIB/SceneGraph/sgActionPreRender.h"
#include "KXLIB/SceneGraph/sgActionRender.h"
#include "KXLIB/SceneGraph/sgActionResetLightSets.h"
#include "KXLIB/SceneGraph/sgActionStats.h"
#include "KXLIB/SceneGraph/sgActionUpdateLightSets.h"
#include "KXLIB/SceneGraph/sgActionUpdateSkin.h"

class sgActionCtrl
{
public:
    // Creates the sixteen actions with tables for ids 0 to maxClassId, then RegisterCallbacks and
    // CompleteCallbackTables (this class's own: a derived controller's run after its constructor).
    explicit sgActionCtrl(int32_t maxClassId);
    virtual void RegisterCallbacks();
    // Class-id inheritance, (child, parent) in this order: (2, 1), (4, 1), (5, 4), (9, 4), (22, 4),
    // (11, 4), (12, 11), (13, 11), (6, 1), (10, 1), (7, 1), (14, 1), (15, 14), (16, 14), (20, 1),
    // (21, 20), (24, 1); then the trees (23) take the graphic's callbacks but their own culling.
    virtual void CompleteCallbackTables();
    virtual ~sgActionCtrl(); // destroys the actions in the order of GetActions
    sgActionCtrl(const sgActionCtrl&) = delete;
    sgActionCtrl& operator=(const sgActionCtrl&) = delete;

    // InheritCallback (child, parent) on every action, in the list's order.
    void InheritAll(int32_t childId, int32_t parentId);

    int32_t GetMaxClassId() const { return m_maxClassId; }
    const kxVector<sgIAction*>& GetActions() const { return m_actions; } // in the order above
    sgActionPreRender& GetPreRender() { return *m_preRender; }
    sgActionCulling& GetCulling() { return *m_culling; }
    sgActionDistance& GetDistance() { return *m_distance; }
    sgActionUpdateSkin& GetUpdateSkin() { return *m_updateSkin; }
    sgActionAnimate& GetAnimate() { return *m_animate; }
    sgActionRender& GetRender() { return *m_render; }
    sgActionDebugDraw& GetDebugDraw() { return *m_debugDraw; }
    sgActionPickByClassID& GetPickByClassID() { return *m_pickByClassId; }
    sgActionFindByName& GetFindByName() { return *m_findByName; }
    sgActionCollect& GetCollect() { return *m_collect; }
    sgActionUpdateLightSets& GetUpdateLightSets() { return *m_updateLightSets; }
    sgActionResetLightSets& GetResetLightSets() { return *m_resetLightSets; }
    sgActionPicking& GetPicking() { return *m_picking; }
    sgActionParticleUpdate& GetParticleUpdate() { return *m_particleUpdate; }
    sgActionLod& GetLod() { return *m_lod; }
    sgActionStats& GetStats() { return *m_stats; }

private:
    int32_t m_maxClassId;
    kxVector<sgIAction*> m_actions; // the sixteen below, in order; not owning
    kxHeapOwner<sgActionPreRender> m_preRender;
    kxHeapOwner<sgActionCulling> m_culling;
    kxHeapOwner<sgActionDistance> m_distance;
    kxHeapOwner<sgActionUpdateSkin> m_updateSkin;
    kxHeapOwner<sgActionAnimate> m_animate;
    kxHeapOwner<sgActionRender> m_render;
    kxHeapOwner<sgActionDebugDraw> m_debugDraw;
    kxHeapOwner<sgActionPickByClassID> m_pickByClassId;
    kxHeapOwner<sgActionFindByName> m_findByName;
    kxHeapOwner<sgActionCollect> m_collect;
    kxHeapOwner<sgActionUpdateLightSets> m_updateLightSets;
    kxHeapOwner<sgActionResetLightSets> m_resetLightSets;
    kxHeapOwner<sgActionPicking> m_picking;
    kxHeapOwner<sgActionParticleUpdate> m_particleUpdate;
    kxHeapOwner<sgActionLod> m_lod;
    kxHeapOwner<sgActionStats> m_stats;
};
