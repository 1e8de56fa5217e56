#pragma once
// The trigger native of the mission scripts ("TRG_"): what stands in a trigger zone made a group, so
// that the group natives of the other families act on it.
//
//   s32 TRG_FillGroupWithContent(s32 trigger, s32 group)
//       adds to the group (GROUP entity) each entity inside the trigger zone (an entity with a trigger
//       component), in ascending UID order; members already there stay, and none is added twice. A UID
//       of the zone that no longer names a level entity adds nothing.
// The group is checked first; each failure is reported on channel -1 and adds nothing.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascTriggerScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override;
};
