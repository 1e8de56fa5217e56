#pragma once
// The scene timer of the level scene: the scheduler's game time in milliseconds, so that motions
// and particles of the level stop with the game clock and follow its speed.
#include "KXLIB/SceneObject/sgTimer.h"

class cglScheduler;

class geTimer : public sgTimer
{
public:
    explicit geTimer(const cglScheduler* scheduler) : m_scheduler(scheduler) {} // not owned
    // Game seconds x 1000 (the game time the scheduler read at its last frame); 0 without scheduler.
    double GetTime() override;

private:
    const cglScheduler* m_scheduler;
};
