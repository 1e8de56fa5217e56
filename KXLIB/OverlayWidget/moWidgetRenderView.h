#pragma once
// A view on the widget's rectangle in which the application's drawing callback renders 3D content
// (a minimap, a unit's portrait). This form keeps the depth range and the name of the scene graph of
// the graphics catalogue that the callback shows.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetRenderView : public moWidget
{
public:
    moWidgetRenderView() { SetType(TYPE_RENDER); }

    float GetNearDepth() const { return m_zMin; }
    float GetFarDepth() const { return m_zMax; }
    void SetDepthRange(float zMin, float zMax) { m_zMin = zMin, m_zMax = zMax; }
    const kxString& GetSceneGraphName() const { return m_sceneGraph; }

    // The keys of every widget, then RV_ZMIN (0), RV_ZMAX (1) and RV_SCENEGRAPH (when present).
    void LoadProperties(kxINI& ini, const char* section) override;

private:
    float m_zMin = 0.0f;
    float m_zMax = 1.0f;
    kxString m_sceneGraph;
};
