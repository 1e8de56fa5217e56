/*
 * Answers the clock, random, trigonometry and remainder calls of scripts by writing the result
 * into slot -1. Time comes from the scheduler held by the API manager, fetched on each call, while
 * random draws advance the simulation's shared seed.
 */
#include "APPLI/AppliScript/ascUtilsScriptAPI.h"

#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/script/mscWrapValue.h"
#include "SIMU/SimuBase/sbSimUtil.h"

#include <cmath>

namespace
{
void GetGameTime(void** top)
{
    const cglScheduler* scheduler = ascScriptAPIManager::s_GetScheduler();
    // Without a scheduler the script reads 0 instead of an unwritten slot.
    mscArg<float>(top, -1) = scheduler ? scheduler->GetSimulatedTime() : 0.0f;
}

void GetDeltaGameTime(void** top)
{
    const cglScheduler* scheduler = ascScriptAPIManager::s_GetScheduler();
    mscArg<float>(top, -1) = scheduler ? scheduler->GetStep() : 0.0f;
}

void GetRandom(void** top)
{
    // The shared seed, never a generator of our own: the simulation's next draws move with it.
    mscArg<float>(top, -1) = static_cast<float>(sbSimUtil::s_Rand()) * ascUtilsScriptAPI::RANDOM_SCALE;
}

void Cos(void** top)
{
    mscArg<float>(top, -1) = std::cos(mscArg<float>(top, -2));
}

void Sin(void** top)
{
    mscArg<float>(top, -1) = std::sin(mscArg<float>(top, -2));
}

void Tan(void** top)
{
    mscArg<float>(top, -1) = std::tan(mscArg<float>(top, -2));
}
} // namespace

ascUtilsScriptAPI::~ascUtilsScriptAPI()
{
    // Cleared only if it still points here, so destroying an old instance leaves a newer one
    // registered.
    if (s_instance == this)
        s_instance = nullptr;
}

// b = -1 is answered 0 without dividing: INT_MIN % -1 overflows.
void ascUtilsScriptAPI::s_Mod(void** top)
{
    // mod(-7, 3) gives -1, mod(7, 0) gives 7 and mod(5, -1) gives 0.
    mscArg<int32_t>(top, -1) = s_ModValue(mscArg<int32_t>(top, -2), mscArg<int32_t>(top, -3));
}

void ascUtilsScriptAPI::RegisterNatives()
{
    DeclareNative("UTL_GetGameTime", "f32", {}, &GetGameTime);
    DeclareNative("UTL_GetDeltaGameTime", "f32", {}, &GetDeltaGameTime);
    // The only native here that changes simulation state, and the only one declared through
    // DeclareSimulationNative.
    DeclareSimulationNative<&GetRandom>("UTL_GetRandom", "f32", {});
    DeclareNative("cos", "f32", {"f32"}, &Cos);
    DeclareNative("sin", "f32", {"f32"}, &Sin);
    DeclareNative("tan", "f32", {"f32"}, &Tan);
    DeclareNative("mod", "s32", {"s32", "s32"}, &s_Mod);
}
