#pragma once
// The drawable base node: bounding volumes (a local sphere and a local box, the world sphere kept
// with the world matrix), the in-view byte culling writes, the hidden bytes, the shadow bytes and a
// visibility controller. A graphic counts as hidden for every action when it was hidden (Hide) or its
// visibility controller hides it; the actions then skip it with its subtree.
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmSphere.h"

class dispPluginList;
class mgDraw3D;
class shdModifyPlugin;

// What a debug draw is asked to show, and the drawer it draws with.
struct sgDebugDrawParams
{
    int32_t mode = 0;      // only mode 1 draws
    uint8_t spheres = 0;   // world bounding spheres
    uint8_t boxes = 0;     // the local boxes of meshes
    uint8_t lights = 0;    // lights with their targets or ranges
    mgDraw3D* draw = nullptr; // not owned; nothing is drawn without one
    // The frame's render context, for the lights a mesh's debug view is drawn with; not owned. Without
    // one a mesh sends no lights.
    dispPluginList* context = nullptr;
};

class sgGraphic : public sgNode
{
public:
    sgGraphic(); // visible, not in view; local sphere at the origin enclosing everything (radius
                 // sqrt(FLT_MAX)); box 0; casts and receives shadows

    int32_t GetClassId() const override { return sgCLASS_GRAPHIC; }
    const char* GetClassName() const override { return "sgGraphic"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_GRAPHIC || sgNode::IsKindOf(classId); }
    // After the node's own update, the world sphere follows the world matrix.
    void UpdateWorldMatrix() override;
    // Kind 6 becomes the visibility controller; other kinds go to the node.
    void SetController(const std::shared_ptr<motController>& controller) override;
    // The node's step, then hidden by controller = a visibility controller's value is <= 0.5.
    void EvalController() override;
    // Refreshes hidden by controller as EvalController does, then drops both controllers.
    void ClearController() override;

    virtual bool IsRenderable() const { return false; } // true for classes that enter the render list
    virtual void Hide() { m_hidden = 1; }
    virtual void Show() { m_hidden = 0; }
    virtual void SetBoundingSphere(const mmSphere& sphere);
    virtual const mmSphere& GetBoundingSphere() const { return m_sphere; }
    virtual const mmSphere& GetWorldBoundingSphere();
    virtual const mmAABB& GetBoundingBox() const { return m_box; } // local box, cm
    virtual void SetShaderParameter(const shdModifyPlugin&) {}     // meshes pass it to their shaders
    virtual void PreRender() {}                                    // per-frame hooks of meshes and actors
    virtual void UpdateSkin() {}
    virtual void Animate() {}
    // Plug-in 3 of the context (the current graphic object) receives this node, plug-in 0 (shadows)
    // its shadow bytes; leaf classes draw after this step.
    virtual void Draw(dispPluginList& context);
    // Mode 1 only: the world sphere in (128, 32, 32, 255) when spheres are asked for, a mesh's local
    // box under the world matrix in (32, 128, 32, 255) when boxes are (bytes in the member order of
    // the drawer's colour record).
    virtual void DebugDraw(sgDebugDrawParams& params);

    void SetBoundingBox(const mmAABB& box) { m_box = box; } // set by the node's loader
    // Hidden for the actions: by Hide or by the visibility controller.
    bool IsHidden() const { return m_hidden != 0 || m_hiddenByController != 0; }
    bool IsHiddenByController() const { return m_hiddenByController != 0; }
    bool IsInView() const { return m_inView != 0; }
    void SetInView(bool inView) { m_inView = inView ? 1 : 0; } // written by culling
    void SetCastShadow(bool on) { m_castShadow = on ? 1 : 0; }
    void SetReceiveShadow(bool on) { m_receiveShadow = on ? 1 : 0; }
    bool GetCastShadow() const { return m_castShadow != 0; }
    bool GetReceiveShadow() const { return m_receiveShadow != 0; }
    const std::shared_ptr<motController>& GetVisibilityController() const { return m_visibility; }

    // The local box's min and max corners, each transformed by the world matrix as a point.
    void GetWorldBoxMinMax(mmPnt3<float>& min, mmPnt3<float>& max);
    // The eight corners of the local box transformed by the world matrix, in mmAABB::GetCorners order.
    void GetWorldBoxCorners(mmPnt3<float> out[8]);

protected:
    void RefreshHiddenByController();

    uint8_t m_inView;
    uint8_t m_hidden;
    uint8_t m_hiddenByController;
    mmSphere m_sphere;
    mmSphere m_worldSphere;
    mmAABB m_box;
    std::shared_ptr<motController> m_visibility;
    uint8_t m_castShadow;
    uint8_t m_receiveShadow;
};
