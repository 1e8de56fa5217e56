#pragma once
// The unit display component (type 0xFA10) of firemen, vehicles and civilians. Its scene node is the
// entity's main node. What exists so far is the node and the refresh the fire-station set-up asks for
// after it created a unit; the unit's drawing comes with the display.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sgINode;

class duCoUnit : public weComponent
{
public:
    duCoUnit() = default; // no node

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned

    // Brings the unit's graphics up to date with its entity (after its creation); counted until the
    // graphics exist.
    void Refresh() { ++m_refreshes; }
    uint32_t GetRefreshCount() const { return m_refreshes; }

private:
    sgINode* m_node = nullptr;
    uint32_t m_refreshes = 0;
};
