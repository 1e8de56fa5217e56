#pragma once
// A plain node (class id 7) that cameras and spot lights aim at.
#include "KXLIB/SceneObject/sgNode.h"

class sgTarget : public sgNode
{
public:
    int32_t GetClassId() const override { return sgCLASS_TARGET; }
    const char* GetClassName() const override { return "sgTarget"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_TARGET || sgNode::IsKindOf(classId); }
};
