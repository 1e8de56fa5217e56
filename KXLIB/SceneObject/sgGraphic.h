#pragma once
// The drawable base node: bounding volumes (a local sphere and a local box, the world sphere kept
// with the world matrix) and the hidden flag. A hidden graphic is skipped, with its subtree, by
// every traversal action.
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmSphere.h"

class sgGraphic : public sgNode
{
public:
    sgGraphic(); // visible; local sphere at the origin enclosing everything (radius sqrt(FLT_MAX)); box 0

    int32_t GetClassId() const override { return sgCLASS_GRAPHIC; }
    const char* GetClassName() const override { return "sgGraphic"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_GRAPHIC || sgNode::IsKindOf(classId); }
    // After the node's own update, the world sphere follows the world matrix.
    void UpdateWorldMatrix() override;

    virtual bool IsRenderable() const { return false; } // true for classes that enter the render list
    virtual void Hide() { m_hidden = 1; }
    virtual void Show() { m_hidden = 0; }
    bool IsHidden() const { return m_hidden != 0; }

    virtual void SetBoundingSphere(const mmSphere& sphere);
    virtual const mmSphere& GetBoundingSphere() const { return m_sphere; }
    virtual const mmSphere& GetWorldBoundingSphere();
    virtual const mmAABB& GetBoundingBox() const { return m_box; } // local box, cm
    void SetBoundingBox(const mmAABB& box) { m_box = box; }          // set by the node's loader

    // The local box's min and max corners, each transformed by the world matrix as a point.
    void GetWorldBoxMinMax(mmPnt3<float>& min, mmPnt3<float>& max);
    // The eight corners of the local box transformed by the world matrix, in mmAABB::GetCorners order.
    void GetWorldBoxCorners(mmPnt3<float> out[8]);

protected:
    uint8_t m_hidden;
    mmSphere m_sphere;
    mmSphere m_worldSphere;
    mmAABB m_box;
};
