#pragma once
// The native family of the fires ("FIR_").
// Its natives come with their own work; until then it declares none and holds its place in the
// families' order.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascFireScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override {}
};
