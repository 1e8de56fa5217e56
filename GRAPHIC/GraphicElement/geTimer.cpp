/*
 * Reports the scheduler's game time, or 0 without a scheduler.
 */
#include "GRAPHIC/GraphicElement/geTimer.h"

#include "CORE/CoreGameLoop/cglScheduler.h"

double geTimer::GetTime()
{
    return m_scheduler ? static_cast<double>(m_scheduler->GetGameTime()) : 0.0;
}
