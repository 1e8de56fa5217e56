/*
 * Script natives that read and change fire points, smoke points and the wind. Arguments are read
 * from stack slot -2 downwards, and a native with a result writes it to slot -1. The point natives
 * turn an entity id into one point or a group's points, apply a small callback to each, and hand
 * back sums or counts. The wind natives go through the current world's fire manager to the wind
 * waypoint, whose orientation carries the direction, while the size is kept by the fire manager.
 * No state is held here, so each call looks its objects up again.
 */
#include "APPLI/AppliScript/ascFireScriptAPI.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliScript/ascGameAccess.h"
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/script/mscWrapValue.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>

namespace
{
// The points of the argument: the point itself, or a group's direct members of the point's Type, in
// the group's order. An entity of that Type without its point component counts as absent.
template <class Point, class Apply>
void ForEachPoint(int32_t id, uint16_t type, uint16_t component, Apply apply)
{
    // An id that resolves to no entity just means the callback never runs, so setters do nothing
    // and sums stay 0.
    aenEntity* entity = ascGame::Entity(id);
    if (!entity)
        return;
    auto visit = [&](aenEntity* member) {
        // The type test also drops nested groups, since a group's own type differs from the point
        // type; only one level is searched.
        if (member && member->GetType() == type)
            if (auto* point = dynamic_cast<Point*>(member->GetComponent(component)))
                apply(*point);
    };
    if (entity->GetType() != sbENTITY_GROUP)
    {
        visit(entity);
        return;
    }
    if (auto* group = dynamic_cast<aenEntityGroup*>(entity))
        for (const auto& member : group->GetMembers())
            visit(member.second);
}

template <class Apply>
void ForEachHotPoint(int32_t id, Apply apply)
{
    ForEachPoint<sfiCoHotPoint>(id, sbENTITY_HOTPOINT, weCOMP_SFI_HOT_POINT, apply);
}

template <class Apply>
void ForEachSmokePoint(int32_t id, Apply apply)
{
    ForEachPoint<sfiCoSmokePoint>(id, sbENTITY_SMOKEPOINT, weCOMP_SFI_SMOKE_POINT, apply);
}

template <class Get>
float SumHotPoints(int32_t id, Get get)
{
    // Starting from 0 makes "no points" and "points whose values add up to 0" look the same to the
    // script.
    float sum = 0.0f;
    ForEachHotPoint(id, [&](sfiCoHotPoint& point) { sum += get(point); });
    return sum;
}

// Shared by the set and multiply natives so both report a negative rate. The check runs once per
// point: a group of three gives three reports, an unknown id none. Nothing here clamps the value
// before it is passed on.
void StoreGrowthRate(sfiCoHotPoint& point, float rate)
{
    if (rate < 0.0f)
        kxERROR(kxERR_FAILED, "The Growth rate is negative : %f", static_cast<double>(rate));
    point.SetGrowthRate(rate);
}

void HPGetIntensity(void** top)
{
    mscArg<float>(top, -1) =
        SumHotPoints(mscArg<int32_t>(top, -2), [](const sfiCoHotPoint& p) { return p.GetIntensity(); });
}

void HPGetActiveIntensity(void** top)
{
    mscArg<float>(top, -1) = SumHotPoints(mscArg<int32_t>(top, -2), [](const sfiCoHotPoint& p) {
        // A point counts only when it passes all four tests. With one burning point at 0.5 and a
        // sleeping one at 0.3, this native returns 0.5 while HPGetIntensity returns 0.8.
        const bool burning = p.IsActivated() && !p.IsSleeping() && p.IsEnabled() && p.GetIntensity() > 0.0f;
        return burning ? p.GetIntensity() : 0.0f;
    });
}

void HPAddIntensity(void** top)
{
    const float amount = mscArg<float>(top, -3);
    // Each point receives the full amount; it is not shared out over the group. Slot -1 is left
    // unwritten, although the native is declared with an s32 result.
    ForEachHotPoint(mscArg<int32_t>(top, -2), [amount](sfiCoHotPoint& p) { p.AddIntensity(amount); });
}

void HPIsEnable(void** top)
{
    // The result is a count, not a flag: a group with three activated points gives 3, so scripts
    // should test for non-zero.
    int32_t count = 0;
    ForEachHotPoint(mscArg<int32_t>(top, -2), [&count](const sfiCoHotPoint& p) { count += p.IsActivated() ? 1 : 0; });
    mscArg<int32_t>(top, -1) = count;
}

void HPEnable(void** top)
{
    const bool enable = mscArg<int32_t>(top, -3) != 0;
    ForEachHotPoint(mscArg<int32_t>(top, -2), [enable](sfiCoHotPoint& p) { p.SetEnabled(enable); });
}

void HPGetGrowthRate(void** top)
{
    mscArg<float>(top, -1) =
        SumHotPoints(mscArg<int32_t>(top, -2), [](const sfiCoHotPoint& p) { return p.GetGrowthRate(); });
}

void HPSetGrowthRate(void** top)
{
    const float rate = mscArg<float>(top, -3);
    ForEachHotPoint(mscArg<int32_t>(top, -2), [rate](sfiCoHotPoint& p) { StoreGrowthRate(p, rate); });
}

void HPMultGrowthRate(void** top)
{
    const float factor = mscArg<float>(top, -3);
    // Each point is scaled from its own rate, so differences within a group survive: rates 2 and 4
    // with factor 0.5 become 1 and 2.
    ForEachHotPoint(mscArg<int32_t>(top, -2),
                    [factor](sfiCoHotPoint& p) { StoreGrowthRate(p, p.GetGrowthRate() * factor); });
}

void HPGetGrowthTime(void** top)
{
    // For a group this is the sum, not an average: two points of 30 give 60.
    mscArg<float>(top, -1) =
        SumHotPoints(mscArg<int32_t>(top, -2), [](const sfiCoHotPoint& p) { return p.GetGrowthTime(); });
}

void HPSetGrowthTime(void** top)
{
    const float time = mscArg<float>(top, -3);
    ForEachHotPoint(mscArg<int32_t>(top, -2), [time](sfiCoHotPoint& p) {
        if (time < 0.0f)
            kxERROR(kxERR_FAILED, "The Growth time is negative : %f", static_cast<double>(time));
        p.SetGrowthTime(time);
    });
}

void SPAddIntensity(void** top)
{
    const float amount = mscArg<float>(top, -3);
    ForEachSmokePoint(mscArg<int32_t>(top, -2), [amount](sfiCoSmokePoint& p) { p.AddIntensity(amount); });
}

void SPGetIntensity(void** top)
{
    float sum = 0.0f;
    ForEachSmokePoint(mscArg<int32_t>(top, -2), [&sum](const sfiCoSmokePoint& p) { sum += p.GetIntensity(); });
    mscArg<float>(top, -1) = sum;
}

sfiFireManager* FireManager()
{
    // Any link of the chain may be null, for instance when no world is current, and callers must
    // handle the null result.
    awdWorldManager* world = ascScriptAPIManager::s_GetWorld();
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    return simu ? simu->GetFireManager() : nullptr;
}

// The position component of the wind waypoint; null without wind.
sbCoSimplePosition* WindPosition()
{
    const sfiFireManager* fire = FireManager();
    weEntity* wind = fire ? fire->GetWind() : nullptr;
    if (!wind)
        return nullptr;
    // The entity position is preferred and the simple one is the fallback; both are used through
    // the same sbCoSimplePosition interface.
    if (auto* position = dynamic_cast<sbCoSimplePosition*>(wind->GetComponent(weCOMP_SB_ENTITY_POSITION)))
        return position;
    return dynamic_cast<sbCoSimplePosition*>(wind->GetComponent(weCOMP_SB_SIMPLE_POSITION));
}

void WGetDirection(void** top)
{
    const sbCoSimplePosition* position = WindPosition();
    // Without wind the three slots keep what they held, so the script sees no change in its
    // variables.
    if (!position)
        return;
    // The wind blows along the negated Y axis of the waypoint's stored orientation.
    sbSPosition pose;
    position->GetPosition(pose);
    mmMatrix44 matrix;
    sbCoSimplePosition::s_BuildNodeMatrix(matrix, pose.position, pose.rotation);
    mmPnt3<float> direction;
    matrix.GetYAxisNegated(direction);
    // Only the direction is returned, at length 1; the strength is read separately through
    // WGetSize.
    direction = mmNormalize(direction);
    // The outputs go back through the argument slots, which is why the native is declared with
    // three f32 parameters.
    mscArg<float>(top, -2) = direction.x;
    mscArg<float>(top, -3) = direction.y;
    mscArg<float>(top, -4) = direction.z;
}

// Operand order matters: swapping a and b flips the sign and would mirror the axes built in
// WSetDirection.
mmPnt3<float> Cross(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    return mmPnt3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The stored orientation turns so that its negated Y axis lies along the direction, keeping its Z
// axis as near the vertical as it can; the scene node follows the stored pose, so every peer's fire
// step reads the same wind, with or without a display.
void WSetDirection(void** top)
{
    sbCoSimplePosition* position = WindPosition();
    const mmPnt3<float> given(mscArg<float>(top, -2), mscArg<float>(top, -3), mscArg<float>(top, -4));
    const float length = std::sqrt(given.x * given.x + given.y * given.y + given.z * given.z);
    // Written as a negated comparison so that a NaN length is refused too. The finite test catches
    // infinite input and squares that overflow, such as a component of 1e20.
    if (!position || !(length > 0.0f) || !std::isfinite(length))
        return;
    // The Y axis points against the wind. For (0, 5, 0) it is (0, -1, 0), which leads to X (-1, 0,
    // 0) and Z (0, 0, 1).
    const mmPnt3<float> yAxis(-given.x / length, -given.y / length, -given.z / length);
    mmPnt3<float> up(0.0f, 0.0f, 1.0f);
    // Within about 2.6 degrees of the vertical, the cross product with Z shrinks towards zero and
    // could not be normalised reliably, so X serves as the helper axis.
    if (std::fabs(yAxis.z) > 0.999f)
        up = mmPnt3<float>(1.0f, 0.0f, 0.0f);
    const mmPnt3<float> xAxis = mmNormalize(Cross(yAxis, up));
    const mmPnt3<float> zAxis = Cross(xAxis, yAxis);
    mmMatrix44 matrix;
    matrix.SetIdentity();
    matrix.SetXAxis(xAxis);
    // The setter takes the negated axis, so this passes the unit wind direction itself.
    matrix.SetYAxisNegated(mmPnt3<float>(-yAxis.x, -yAxis.y, -yAxis.z));
    matrix.SetZAxis(zAxis);
    sbSPosition pose;
    // The current pose is read first so that only the rotation changes and the waypoint stays
    // where it is.
    position->GetPosition(pose);
    pose.rotation = geMatrixToAngles(matrix);
    position->Move(pose, true);
}

void WGetSize(void** top)
{
    const sfiFireManager* fire = FireManager();
    mscArg<float>(top, -1) = fire ? fire->GetWindSize() : 0.0f;
}

void WSetSize(void** top)
{
    if (sfiFireManager* fire = FireManager())
        fire->SetWindSize(mscArg<float>(top, -2));
}
} // namespace

// Readers use DeclareNative, while natives that change points or wind use DeclareSimulationNative.
// The type strings must match the slots and types each function reads through mscArg.
void ascFireScriptAPI::RegisterNatives()
{
    // The family's natives in their fixed order (it fixes their function indices).
    DeclareNative("FIR_HPGetIntensity", "f32", {"s32"}, &HPGetIntensity);
    DeclareNative("FIR_HPGetActiveIntensity", "f32", {"s32"}, &HPGetActiveIntensity);
    DeclareSimulationNative<&HPAddIntensity>("FIR_HPAddIntensity", "s32", {"s32", "f32"});
    DeclareNative("FIR_HPIsEnable", "s32", {"s32"}, &HPIsEnable);
    DeclareSimulationNative<&HPEnable>("FIR_HPEnable", "s32", {"s32", "s32"});
    DeclareNative("FIR_HPGetGrowthRate", "f32", {"s32"}, &HPGetGrowthRate);
    DeclareSimulationNative<&HPSetGrowthRate>("FIR_HPSetGrowthRate", "s32", {"s32", "f32"});
    DeclareSimulationNative<&HPMultGrowthRate>("FIR_HPMultGrowthRate", "s32", {"s32", "f32"});
    DeclareNative("FIR_HPGetGrowthTime", "f32", {"s32"}, &HPGetGrowthTime);
    DeclareSimulationNative<&HPSetGrowthTime>("FIR_HPSetGrowthTime", "s32", {"s32", "f32"});
    DeclareNative("FIR_WGetDirection", "s32", {"f32", "f32", "f32"}, &WGetDirection);
    DeclareSimulationNative<&WSetDirection>("FIR_WSetDirection", "s32", {"f32", "f32", "f32"});
    DeclareNative("FIR_WGetSize", "f32", {}, &WGetSize);
    DeclareSimulationNative<&WSetSize>("FIR_WSetSize", "s32", {"f32"});
    DeclareSimulationNative<&SPAddIntensity>("FIR_SPAddIntensity", "s32", {"s32", "f32"});
    DeclareNative("FIR_SPGetIntensity", "f32", {"s32"}, &SPGetIntensity);
}
