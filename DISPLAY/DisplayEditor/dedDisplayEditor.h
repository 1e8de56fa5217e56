#pragma once
// The designers' debug display: it sees every entity the display sees, first, and holds the fire and
// selection debug views. What exists so far is its build with the scene and the managers, its place
// in the display's routing (the hooks are virtual so that the routing can be followed), the selected
// entity, and the editor shapes of way-points: a WAYPOINT entity with a position gets a shape
// component whose node is its main node (the node that carries its pose), hidden while shapes are not
// shown. Main thread only.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentManager.h"

class dedCoShape;
class sgGraph;
class sgGraphEngine;
class snwSoundManager;
class swSimuManager;

class dedDisplayEditor : public weComponentManager, public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    dedDisplayEditor() { SetName("DisplayEditor"); }
    // Keeps the level graph engine, its graph and the managers (none owned; any may be null).
    virtual bool Build(sgGraphEngine* graph, sgGraph* scene, swSimuManager* simu, snwSoundManager* sound,
                       wpPropertySet* props)
    {
        m_graph = graph, m_scene = scene, m_simu = simu, m_sound = sound, m_props = props;
        return true;
    }
    virtual void SetOwner(uint32_t owner) { m_owner = owner; }

    // A WAYPOINT entity with a position (weCOMP_SB_ENTITY_POSITION or weCOMP_SB_SIMPLE_POSITION) gets
    // a shape component (weCOMP_DED_SHAPE); other entities get none yet (their models carry their
    // pose). DestroyComponents releases and deletes it.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    // The entity's shape joins the shape list, its node hidden unless shapes are shown; leaving takes
    // it out of the list.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    void SetShowEntityShapes(bool show) { m_showShapes = show; } // for the entities that enter next
    const kxVector<dedCoShape*>& GetShapes() const { return m_shapes; }
    virtual void RemoveEntity(weEntity* entity)
    {
        if (entity == m_selection)
            m_selection = nullptr;
    }
    void SetSelection(weEntity* entity) { m_selection = entity; } // the selection view's entity (null: none)
    weEntity* GetSelection() const { return m_selection; }
    sgGraphEngine* GetGraphEngine() const { return m_graph; }

private:
    sgGraphEngine* m_graph = nullptr;
    sgGraph* m_scene = nullptr;
    swSimuManager* m_simu = nullptr;
    snwSoundManager* m_sound = nullptr;
    wpPropertySet* m_props = nullptr;
    weEntity* m_selection = nullptr;
    uint32_t m_owner = 0;
    bool m_showShapes = false;
    kxVector<dedCoShape*> m_shapes; // of the entities in the world, not owned
};
