#pragma once
// The designers' debug display: it sees every entity the display sees, first, and holds the fire and
// selection debug views. What exists so far is its build with the scene and the managers, its place
// in the display's routing (the hooks are virtual so that the routing can be followed) and the
// selected entity. Main thread only.
#include "KXLIB/Core/kxHeapObject.h"
#include "WORLD/WorldEntity/weComponentManager.h"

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
};
