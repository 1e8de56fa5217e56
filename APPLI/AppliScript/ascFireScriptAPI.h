#pragma once
// The fire natives of the mission scripts ("FIR_"): hot points, smoke points and the wind.
//
// A point argument is the EntityID of a hot point (Type HOTPOINT; the "FIR_HP" natives), of a smoke
// point (Type SMOKEPOINT; the "FIR_SP" natives), or of a group, which stands for its own members of
// that Type (member groups are not entered). Anything else, 0 or an unknown id is silently nothing:
// getters answer 0, setters do nothing. Getters over a group add up its points' values.
//
//   f32 FIR_HPGetIntensity(s32 p)            f32 FIR_HPGetActiveIntensity(s32 p)  burning points only
//   s32 FIR_HPAddIntensity(s32 p, f32 a)     s32 FIR_HPIsEnable(s32 p)            points activated
//   s32 FIR_HPEnable(s32 p, s32 on)          f32 FIR_HPGetGrowthRate(s32 p)
//   s32 FIR_HPSetGrowthRate(s32 p, f32 r)    s32 FIR_HPMultGrowthRate(s32 p, f32 f)
//   f32 FIR_HPGetGrowthTime(s32 p)           s32 FIR_HPSetGrowthTime(s32 p, f32 t)
//   s32 FIR_WGetDirection(f32 x out, f32 y out, f32 z out)   unit vector; untouched without wind
//   s32 FIR_WSetDirection(f32 x, f32 y, f32 z)               the wind blows along it
//   f32 FIR_WGetSize()                       s32 FIR_WSetSize(f32 size)
//   s32 FIR_SPAddIntensity(s32 p, f32 a)     f32 FIR_SPGetIntensity(s32 p)
// A negative growth rate or time is reported ("The Growth rate is negative : %f") and kept.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascFireScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override;
};
