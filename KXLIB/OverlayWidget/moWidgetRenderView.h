#pragma once
// A view on the widget's rectangle in which the application's drawing callbacks (callback entries 5
// and 6 and the process-wide draw hook) render 3D content, such as a minimap: while they run, the
// device's viewport is the widget's rectangle with the view's depth range, and the viewport before
// comes back afterwards. The name of a scene graph of the graphics catalogue is kept for the
// callback.
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetRenderView : public moWidget
{
public:
    moWidgetRenderView() { SetType(TYPE_RENDER); }

    float GetNearDepth() const { return m_zMin; }
    float GetFarDepth() const { return m_zMax; }
    // The depth range of the view's viewport (0 .. 1 each, near not above far).
    void SetDepthRange(float zMin, float zMax) { m_zMin = zMin, m_zMax = zMax; }
    const kxString& GetSceneGraphName() const { return m_sceneGraph; }
    // The viewport of the last render (the rectangle as the device took it).
    const mgViewport& GetViewport() const { return m_viewport; }

    // The widget part and the two depths.
    void CopyFrom(const moWidget& other) override;
    // The keys of every widget, then RV_ZMIN (0), RV_ZMAX (1) and RV_SCENEGRAPH (when present).
    void LoadProperties(kxINI& ini, const char* section) override;
    // Resize, then Changed.
    void Resize(float width, float height) override;
    // The drawing callbacks inside the view's viewport (the part of the rectangle inside the viewport
    // current before, which comes back; nothing when that part is empty), then the widget's 2D parts
    // and its children.
    void Render() override;

private:
    mgViewport m_viewport;
    float m_zMin = 0.0f;
    float m_zMax = 1.0f;
    kxString m_sceneGraph;
};
