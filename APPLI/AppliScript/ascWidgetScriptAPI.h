#pragma once
// The native family of the interface widgets and panels ("WIDGET_", "WDG_", "PNL_", "PANEL_", "BUILDER_").
// Its natives come with their own work; until then it declares none and holds its place in the
// families' order.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascWidgetScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override {}
};
