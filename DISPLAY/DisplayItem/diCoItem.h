#pragma once
// The item display component (type 0xB050) of ITEM entities. Its scene node is the entity's main
// node. What exists so far is the node; the item's drawing comes with the display.
#include "WORLD/WorldEntity/weComponent.h"

class sgINode;

class diCoItem : public weComponent
{
public:
    diCoItem() = default; // no node

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned

private:
    sgINode* m_node = nullptr;
};
