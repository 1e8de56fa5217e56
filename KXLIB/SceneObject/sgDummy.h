#pragma once
// A placeholder node (class id 24), drawn as a box with its three axes while the dummy display is on.
#include "KXLIB/SceneObject/sgNode.h"

class dispPluginList;
class mgDraw3D;

class sgDummy : public sgNode
{
public:
    int32_t GetClassId() const override { return sgCLASS_DUMMY; }
    const char* GetClassName() const override { return "sgDummy"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_DUMMY || sgNode::IsKindOf(classId); }

    // In pass 1 with the dummy display plug-in (id 4) on, of size s: the box (-s, -s, -s)-(s, s, s)
    // under the world matrix and the X, Y and Z axes, 2 s long, in red, green and blue.
    void Draw(const dispPluginList& context, mgDraw3D& draw);
};
