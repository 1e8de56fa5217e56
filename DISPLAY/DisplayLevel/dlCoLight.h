#pragma once
// The light component (type 0xB071) of LIGHT entities: a light of the level display. Its scene node
// is the entity's main node; once the entity is set up, the light is attached to the entity, that
// node and the display's current light set. What exists so far is the node and the attachment; the
// lighting comes with the level display.
#include "WORLD/WorldEntity/weComponent.h"

class dlCoLightSet;
class sgINode;
class weEntity;

class dlCoLight : public weComponent
{
public:
    dlCoLight() = default; // no node, not attached

    // Records the entity, the main node and the light set (any may be null); attached from then on.
    void Attach(weEntity* entity, sgINode* mainNode, dlCoLightSet* lightSet);
    bool IsAttached() const { return m_attached; }
    weEntity* GetAttachedEntity() const { return m_entity; }
    sgINode* GetAttachedNode() const { return m_attachedNode; }
    dlCoLightSet* GetLightSet() const { return m_lightSet; }

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned

private:
    sgINode* m_node = nullptr;
    bool m_attached = false;
    weEntity* m_entity = nullptr;
    sgINode* m_attachedNode = nullptr;
    dlCoLightSet* m_lightSet = nullptr;
};
