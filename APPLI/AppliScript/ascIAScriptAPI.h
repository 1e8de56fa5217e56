#pragma once
// The native family of the orders to units ("IA_").
// Its natives come with their own work; until then it declares none and holds its place in the
// families' order.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascIAScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override {}
};
