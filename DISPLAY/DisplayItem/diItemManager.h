#pragma once
// The item display manager: the display components of items and of the units' item parts. What
// exists so far is its place in the display's routing (the hooks are virtual so that the routing can
// be followed) and its level life cycle. Main thread only.
#include "KXLIB/Core/kxHeapObject.h"
#include "WORLD/WorldEntity/weComponentManager.h"

struct cglSFrameInfo;
class sgGraphEngine;

class diItemManager : public weComponentManager, public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    diItemManager() { SetName("ItemDisplay"); }
    // Keeps the level graph engine (not owned; may be null).
    virtual bool Init(sgGraphEngine* graph)
    {
        m_graph = graph;
        return true;
    }
    virtual void Update(const cglSFrameInfo* frame) { (void)frame; }
    virtual void RemoveEntity(weEntity* entity) { (void)entity; } // the entity leaves every item list
    sgGraphEngine* GetGraphEngine() const { return m_graph; }

private:
    sgGraphEngine* m_graph = nullptr;
};
