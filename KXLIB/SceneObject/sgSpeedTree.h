#pragma once
// The scene node of one tree (class id 23): owns a tree instance of the level's tree controller, and
// in the opaque and shadow-caster passes hands it to the controller, which draws every collected tree
// after the pass.
#include "KXLIB/SceneObject/sgGraphic.h"

#include <memory>

class stCtrl;
class stTree;

class sgSpeedTree : public sgGraphic
{
public:
    // A tree of the file (size in cm, seed) from the controller, whose bounds the node takes.
    sgSpeedTree(stCtrl* controller, const kxString& treePath, float size, int32_t seed);
    ~sgSpeedTree() override;

    int32_t GetClassId() const override { return sgCLASS_SPEED_TREE; }
    const char* GetClassName() const override { return "sgSpeedTree"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_SPEED_TREE || classId == sgCLASS_GRAPHIC || sgNode::IsKindOf(classId);
    }
    bool IsRenderable() const override { return true; }
    // Passes 1 and 8, in view: the tree takes the node's world position and joins its slot list.
    void Draw(dispPluginList& context) override;

    // The culling step of trees: with the controller's trees hidden the node leaves the view and true
    // is answered (the graphic culling is skipped); otherwise false.
    bool CullHidden();

    void SetBurn(float burn); // clamped to [0, 1]
    const std::shared_ptr<stTree>& GetTree() const { return m_tree; }

private:
    stCtrl* m_controller;
    std::shared_ptr<stTree> m_tree;
};
