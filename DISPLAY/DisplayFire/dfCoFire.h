#pragma once
// The fire display component (type 0xFD00) of hot points and smoke points. Its scene node is the
// entity's main node. What exists so far is the node; the fire's drawing comes with the display.
#include "WORLD/WorldEntity/weComponent.h"

class sgINode;

class dfCoFire : public weComponent
{
public:
    dfCoFire() = default; // no node

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned

private:
    sgINode* m_node = nullptr;
};
