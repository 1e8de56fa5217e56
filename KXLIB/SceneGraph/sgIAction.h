#pragma once
// A traversal action: visiting a node runs the action's callback for the node's class id, whose
// answer decides whether the traversal goes on into the node's children.
#include <cstdint>

class sgINode;

class sgIAction
{
public:
    virtual bool Action(sgINode& node) = 0; // true: descend into the node's children
    // The child class takes the parent class's callback when it has none of its own.
    virtual void InheritCallback(int32_t childId, int32_t parentId) = 0;
    virtual ~sgIAction() = default;
};
