#pragma once
// "TskRotateSprinkler": aims a vehicle's sprinkler at a point and switches it on once the turret
// (and a water tower's ladder) has stopped moving; in stop mode the aim elevation returns to 0 and
// the ladder folds. A point the vehicle cannot water fails the task at Start.
//
// Arguments: vehicle UID, target x, y, z (reals), stop (int: non-zero stops the sprinkler),
// blocking word.
#include "IA/IACommand/iacTask.h"

class sacCoUnit;

class iacTaskRotateSprinkler : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

private:
    sacCoUnit* Unit() const;

    uint32_t m_vehicle = 0;
    mmPnt3<float> m_target;
    bool m_stop = false;
};
