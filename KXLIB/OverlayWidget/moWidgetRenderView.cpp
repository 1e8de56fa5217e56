#include "KXLIB/OverlayWidget/moWidgetRenderView.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgIRenderStates.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>
#include <cmath>

void moWidgetRenderView::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (const auto* view = dynamic_cast<const moWidgetRenderView*>(&other))
        SetDepthRange(view->m_zMin, view->m_zMax);
}

void moWidgetRenderView::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    m_zMin = ini.GetFloat(section, "RV_ZMIN", 0.0f);
    m_zMax = ini.GetFloat(section, "RV_ZMAX", 1.0f);
    if (ini.FindValue(section, "RV_SCENEGRAPH"))
    {
        ini.GetValue(section, "RV_SCENEGRAPH", "");
        m_sceneGraph = ini.GetLastValue();
    }
}

void moWidgetRenderView::Resize(float width, float height)
{
    moWidget::Resize(width, height);
    Changed();
}

void moWidgetRenderView::Render()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice())
    {
        DrawCustom(); // no device: the callbacks have nothing to draw into but still run
        Draw();
        return;
    }
    // What lies below the view is drawn before the view's viewport is set: every quad and text queued
    // so far. Quads left queued would be drawn by the next batch, and a scene drawn in the callbacks
    // draws the batch inside the view's viewport, where the quads of the widgets before the view
    // (beside it on the screen) are cut away.
    moWidgetManager* manager = moWidgetManager::s_Get();
    if (moGraphicCtrl* catalogue = manager ? manager->GetGraphicCtrl() : nullptr; catalogue && catalogue->IsInFrame())
        catalogue->Flush();
    const mgViewport before = engine->GetViewport();
    // The device refuses a viewport that leaves the target, and the callbacks would then draw over
    // the whole of it: the view keeps to the part of its rectangle inside the viewport before.
    const double left = std::max(std::trunc(double(GetX())), double(before.X));
    const double top = std::max(std::trunc(double(GetY())), double(before.Y));
    const double right = std::min(std::trunc(double(GetX())) + std::trunc(double(GetWidth())),
                                  double(before.X) + double(before.Width));
    const double bottom = std::min(std::trunc(double(GetY())) + std::trunc(double(GetHeight())),
                                   double(before.Y) + double(before.Height));
    // Depths the device takes: each in 0 .. 1, near not above far.
    const float zMin = std::clamp(m_zMin, 0.0f, 1.0f);
    const float zMax = std::clamp(m_zMax, zMin, 1.0f);
    if (right > left && bottom > top)
    {
        mgIRenderStates* states = engine->GetRenderStates();
        if (states)
            states->PushViewport(nullptr);
        m_viewport.Set(float(left), float(top), float(right - left), float(bottom - top), zMin, zMax);
        m_viewport.Apply();
        DrawCustom();
        if (states)
            states->PopViewport();
        else
            before.Apply();
    }
    Draw();
}
