#pragma once
// The native family of the triggers ("TRG_").
// Its natives come with their own work; until then it declares none and holds its place in the
// families' order.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascTriggerScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override {}
};
