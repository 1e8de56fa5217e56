#pragma once
// The concrete base node: name, parent, owned children, local and world matrices with a lazy world
// update, the node word, the user word and a motion controller. Destroying a node detaches it from its
// parent and destroys its whole subtree, each node once.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneObject/sgINode.h"

#include <memory>

class sgNode : public sgINode
{
public:
    sgNode(); // no name, no parent, identity matrices, world dirty, user word 0, motion enabled
    ~sgNode() override;
    sgNode(const sgNode&) = delete;
    sgNode& operator=(const sgNode&) = delete;

    int32_t GetClassId() const override { return sgCLASS_NODE; }
    const char* GetClassName() const override { return "sgNode"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_NODE; }
    void SetName(const kxString& name) override { m_name = name; }
    const kxString& GetName() const override { return m_name; }
    uint32_t GetNodeFlags() const override { return m_nodeFlags; }
    void SetLocalMatrix(const mmMatrix44& matrix) override;
    const mmMatrix44& GetLocalMatrix() const override { return m_local; }
    void SetWorldMatrix(const mmMatrix44& matrix, bool updateLocal) override;
    const mmMatrix44& GetWorldMatrix() override;
    mmPnt3<float> GetWorldPosition() override;
    void SetLocalPosition(const mmPnt3<float>& position) override;
    mmPnt3<float> GetLocalPosition() const override;
    bool IsWorldDirty() const override;
    void UpdateWorldMatrix() override;
    bool Invalidate() override;
    int32_t InvalidateChildren() override;
    sgINode* GetParent() const override { return m_parent; }
    void SetParent(sgINode* parent) override;
    void AddChild(sgINode* child) override { m_children.emplace_back(child); } // owned from here
    void RemoveChild(sgINode* child) override;
    int32_t GetChildCount() const override { return static_cast<int32_t>(m_children.size()); }
    sgINode* GetChild(int32_t index) const override { return m_children[static_cast<size_t>(index)].get(); }
    void SetUserData(uintptr_t data) override { m_userData = data; }
    uintptr_t GetUserData() const override { return m_userData; }
    // Kind 0 only: the controller drives the local matrix.
    void SetController(const std::shared_ptr<motController>& controller) override;
    // With a controller and motion enabled: local matrix = the controller's current transform.
    void EvalController() override;
    void ClearController() override { m_controller.reset(); }
    bool Serialize(kxStreamIO& stream) override;

    const std::shared_ptr<motController>& GetController() const { return m_controller; }
    // Off: EvalController leaves the local matrix alone.
    void SetMotionEnabled(bool enabled) { m_motionEnabled = enabled ? 1 : 0; }
    bool IsMotionEnabled() const { return m_motionEnabled != 0; }

protected:
    uintptr_t m_userData;
    sgINode* m_parent; // not owned
    kxVector<std::unique_ptr<sgINode>> m_children; // in order; each goes with this node
    kxString m_name;
    uint32_t m_nodeFlags;
    mmMatrix44 m_local;
    mmMatrix44 m_world;
    uint8_t m_worldDirty;
    std::shared_ptr<motController> m_controller;
    uint8_t m_motionEnabled;
};
