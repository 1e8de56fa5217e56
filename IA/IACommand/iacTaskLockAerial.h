#pragma once
// "TskLockAerial": a climber locks a vehicle's aerial ladder (the ladder's user count goes up, so
// that it is neither moved nor redeployed) or unlocks it (the count goes down, not below 0). The
// climber's navigator is on the aerial ladder, linked to the vehicle, from the lock to the unlock.
// Ends in Start.
//
// Arguments: vehicle UID, climber UID, lock (int: 1 locks, anything else unlocks), blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskLockAerial : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    uint32_t m_vehicle = 0;
    uint32_t m_climber = 0;
    bool m_lock = false;
};
