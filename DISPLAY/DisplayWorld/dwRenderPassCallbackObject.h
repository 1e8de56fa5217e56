#pragma once
// What the display draws at the end of the graph engine's passes: the tree shadow sprites after the
// opaque pass, and, from lists rebuilt every display update, the cursor overlays and the ghost
// silhouettes of people, vehicles and openings (the game material loader's ghost and overlay modes
// choose how they are drawn). It owns the vehicle shader's unit test, registered while it lives.
// Main thread only.
#include "DISPLAY/DisplayWorld/dwShaderVehicleCallback.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/SceneGraph/sgRenderList.h"
#include "KXLIB/SceneGraph/sgRenderPass.h"

#include <cstdint>

class dispPluginList;
class duUnitManager;
class sacActorManager;
class sacCoItem;
class sgGraphEngine;
class sgINode;
class stCtrl;

class dwRenderPassCallbackObject : public sgGraphEngineRenderPassCallbackObject
{
public:
    dwRenderPassCallbackObject();  // both ghost switches on; the vehicle shader's callback is this one's
    ~dwRenderPassCallbackObject() override; // the vehicle shader's callback is cleared when it is this one's

    // Draws the lists of the pass: 1 the trees collected in it, with their shadow sprites; 2 the overlays (overlay mode 1), the
    // openings and vehicles (ghost modes 1 then 2, through the stencil of the buildings while the
    // openings ghost is on), the ghost people (ghost mode 1 while the people ghost is on) and the
    // ghost then plain people (ghost mode 2); 4 and 64 the overlays (overlay mode 2). Others nothing.
    void OnPassEnd(int32_t passMask) override;

    // The lists for the next frame, every one emptied first: people and vehicles from the unit
    // display's active units whose node is drawn. Firemen and civilians in distress (shocked or
    // fainted) are ghost people, unless their dead model shows; firemen and civilians are plain
    // people; each mesh gets the ghost colour (enabled by the people ghost switch). Fire vehicles'
    // meshes are the vehicles.
    void CollectLists(const duUnitManager* units, const mgColor& ghostColor);
    // The buildings list: the drawn meshes among the building display's meshes (null: none).
    void CollectBuildings(const kxVector<sgINode*>* meshes);
    // The openings list: the meshes of every drawn door and window of the actors (null: none). While
    // the openings ghost is on each gets the stencil test, then the ghost colour, enabled when the
    // opening can be used or broken.
    void CollectOpenings(const sacActorManager* actors, const mgColor& ghostColor);

    void SetGraphEngine(sgGraphEngine* graph) { m_graph = graph; }
    void SetContext(dispPluginList* context) { m_context = context; }
    // The level's tree controller, drawn after the opaque pass (not owned; null without a level).
    void SetTrees(stCtrl* trees) { m_trees = trees; }
    stCtrl* GetTrees() const { return m_trees; }
    void SetPeopleGhost(bool on) { m_peopleGhost = on; }
    void SetOpeningsGhost(bool on) { m_openingsGhost = on; }
    bool GetPeopleGhost() const { return m_peopleGhost; }
    bool GetOpeningsGhost() const { return m_openingsGhost; }
    dwShaderVehicleCallback* GetVehicleCallback() { return &m_vehicleCallback; }

    sgRenderList& GetGhostPeople() { return m_ghostPeople; }
    sgRenderList& GetPlainPeople() { return m_plainPeople; }
    sgRenderList& GetBuildings() { return m_buildings; }
    sgRenderList& GetOpenings() { return m_openings; }
    sgRenderList& GetOverlays() { return m_overlays; }
    sgRenderList& GetVehicles() { return m_vehicles; }
    // The render-state plug-ins the buildings and openings are given around the openings' ghost.
    const shdModifyRenderStatePlugin& GetStencilWrite() const { return m_stencilWrite; }
    const shdModifyRenderStatePlugin& GetStencilTest() const { return m_stencilTest; }
    const shdModifyRenderStatePlugin& GetStencilOff() const { return m_stencilOff; }

private:
    void Draw(sgRenderList& list, int32_t passId, int32_t mode);
    void SetParameter(sgRenderList& list, const shdModifyPlugin& plugin);
    // The mesh nodes under a node, appended to the list (priority 0), each with the ghost colour when given.
    void AddMeshes(sgINode* node, sgRenderList& list, const mgColor* ghost, bool ghostOn);
    void AddOpening(const sacCoItem* item, const mgColor& ghostColor);

    stCtrl* m_trees = nullptr;
    sgRenderList m_ghostPeople, m_plainPeople, m_buildings, m_openings, m_overlays, m_vehicles;
    dispPluginList* m_context = nullptr;
    sgGraphEngine* m_graph = nullptr;
    bool m_peopleGhost = true;
    bool m_openingsGhost = true;
    kxVector<sgINode*> m_collected;
    shdModifyRenderStatePlugin m_stencilWrite, m_stencilTest, m_stencilOff;
    dwShaderVehicleCallback m_vehicleCallback;
};
