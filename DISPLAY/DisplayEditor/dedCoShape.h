#pragma once
// The editor shape component (type 0xB000): the shape drawn for an entity in the designers' views (a
// waypoint's marker, a trigger's volume). Its scene node is merged under the entity's main node, or
// is the main node of WAYPOINT entities, whose waypoint component it is linked to. What exists so far
// is the node and the link; the drawing comes with the debug display.
#include "WORLD/WorldEntity/weComponent.h"

class sbCoWaypoint;
class sgINode;

class dedCoShape : public weComponent
{
public:
    dedCoShape() = default; // no node, no waypoint

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned
    sbCoWaypoint* GetWaypoint() const { return m_waypoint; }
    void SetWaypoint(sbCoWaypoint* waypoint) { m_waypoint = waypoint; } // not owned; null: none

private:
    sgINode* m_node = nullptr;
    sbCoWaypoint* m_waypoint = nullptr;
};
