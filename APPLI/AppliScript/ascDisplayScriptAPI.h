#pragma once
// The native family of the display parts ("DSP_").
// Its natives come with their own work; until then it declares none and holds its place in the
// families' order.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascDisplayScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override {}
};
