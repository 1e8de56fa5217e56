#pragma once
// The animation natives of the mission scripts: an entity's animation player plays or stops an
// animation; a GROUP entity passes the call to each of its members, groups within groups included
// (each group visited once, so a group that holds itself ends). A missing entity or a member
// without an animation player is skipped without a report.
//
//   ANM_Play(s32 entity, kxString animation, kxString mode, s32 cancel)
//       animation: a file below "Data\Gfx\Anim\" without ".anim"; a name that climbs out of the
//       working folder, or is absolute, is refused (reported). mode, any case: "hold", "hold_reverse",
//       "loop", "loop_reverse"; any other mode does nothing. cancel not 0: the current animation is
//       cancelled first.
//   ANM_Stop(s32 entity)                      the current animation cancelled
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascAnimScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override;
};
