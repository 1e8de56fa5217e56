#pragma once
// The root node of a graph (class id 2): a plain node that the graph owns.
#include "KXLIB/SceneObject/sgNode.h"

class sgRoot : public sgNode
{
public:
    int32_t GetClassId() const override { return sgCLASS_ROOT; }
    const char* GetClassName() const override { return "sgRoot"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_ROOT || sgNode::IsKindOf(classId); }
};
