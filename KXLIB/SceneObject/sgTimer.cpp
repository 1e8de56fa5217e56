/*
 * Reads the scene time from the engine's clock, answering 0 while engine or clock is absent.
 */
#include "KXLIB/SceneObject/sgTimer.h"

#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

double sgTimer::GetTime()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    kxClock* clock = engine ? engine->GetClock() : nullptr;
    return clock ? static_cast<double>(clock->GetTime()) : 0.0;
}
