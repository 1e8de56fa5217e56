#pragma once
// Base of the value-producing actions (the render list's distance): a table of callbacks indexed by
// class id, as the depth-first actions have. A plain visit does nothing; Evaluate runs the callback of
// the node's class, which writes the node's value and answers whether its children are evaluated.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgIAction.h"

class sgIActionPriority : public sgIAction
{
public:
    using Callback = bool (*)(float& value, sgINode& node, sgIActionPriority& action);

    explicit sgIActionPriority(int32_t maxClassId); // maxClassId + 1 empty entries

    bool Action(sgINode& node) override { (void)node; return true; }
    void InheritCallback(int32_t childId, int32_t parentId) override; // never replaces a set entry
    // The callback's answer; without one (or for an id outside the table) value = -1 and true.
    virtual bool Evaluate(float& value, sgINode& node);

    void SetCallback(int32_t classId, Callback callback); // ids outside the table are ignored
    Callback GetCallback(int32_t classId) const;          // null outside the table

private:
    kxVector<Callback> m_callbacks;
};
