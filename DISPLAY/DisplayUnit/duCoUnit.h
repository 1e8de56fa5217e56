#pragma once
// The unit display component (type 0xFA10) of firemen, vehicles and civilians. Its scene node is the
// entity's main node. What exists so far is the node; the unit's drawing comes with the display.
#include "WORLD/WorldEntity/weComponent.h"

class sgINode;

class duCoUnit : public weComponent
{
public:
    duCoUnit() = default; // no node

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned

private:
    sgINode* m_node = nullptr;
};
