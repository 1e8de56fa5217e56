#pragma once
// Runs an action depth-first over a scene from a node: the node first; when the action answers
// true, each child in order (the child count read once, before the children are visited). While
// traversal tracing is on (sgTrace), the indentation grows by one level below each visited node.
class sgIAction;
class sgINode;

class sgTraverser
{
public:
    void Traverse(sgIAction& action, sgINode& node);
};
