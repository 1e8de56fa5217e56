#pragma once
// The display native of the mission scripts: a named particle part of an entity's display started
// or stopped. A GROUP entity passes the call to each of its members, groups within groups included
// (each group visited once); a report for one member does not stop the others.
//
//   DSP_PartEnable(s32 entity, kxString part, s32 enable)   part name in any case; reports
//       "DSP_PartEnable: Invalid entity", "DSP_PartEnable: No particles component" and
//       "DSP_PartEnable: Particle not found"
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascDisplayScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override;
};
