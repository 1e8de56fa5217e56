#pragma once
// Base of the depth-first actions: a table of callbacks indexed by class id (maxClassId + 1 entries,
// all null at construction). A node whose class has no callback is passed through (its children are
// visited). The callback receives the node and the action, through which it reaches the action's
// parameters and results.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgIAction.h"

class sgIActionDepthFirst : public sgIAction
{
public:
    using Callback = bool (*)(sgINode& node, sgIActionDepthFirst& action);

    explicit sgIActionDepthFirst(int32_t maxClassId);

    // Runs the callback of the node's class id; true (descend) when there is none or the id lies
    // outside the table.
    bool Action(sgINode& node) override;
    void InheritCallback(int32_t childId, int32_t parentId) override; // never replaces a set entry

    void SetCallback(int32_t classId, Callback callback); // ids outside the table are ignored
    Callback GetCallback(int32_t classId) const;          // null outside the table

private:
    kxVector<Callback> m_callbacks;
};
