#pragma once
// The native family of the level, the mission, its objectives and reinforcements ("LEV_").
// Its natives come with their own work; until then it declares none and holds its place in the
// families' order.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascLevelScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override {}
};
