#include "KXLIB/OverlayWidget/moWidgetRenderView.h"

#include "KXLIB/Core/kxINI.h"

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
