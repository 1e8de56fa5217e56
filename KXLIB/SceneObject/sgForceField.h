#pragma once
// A node that owns a particle force (class id 14) and keeps its direction in step with the node.
#include "KXLIB/SceneObject/sgNode.h"

#include <memory>

class sysForceMdl;

class sgForceField : public sgNode
{
public:
    sgForceField();
    ~sgForceField() override;

    int32_t GetClassId() const override { return sgCLASS_FORCE_FIELD; }
    const char* GetClassName() const override { return "sgForceField"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_FORCE_FIELD || sgNode::IsKindOf(classId);
    }

    sysForceMdl* GetForce() const { return m_force.get(); } // null until created or loaded

protected:
    std::unique_ptr<sysForceMdl> m_force;
};
