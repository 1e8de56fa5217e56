#pragma once
// "TskRepair": heals a target at a rate of life points per second until it is back at its maximum.
// The target is held by its UID and its damage state found again every step: a target that has gone
// fails the task (nothing was repaired).
//
// Arguments: target UID, repair rate (real), blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskRepair : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;

private:
    uint32_t m_target = 0;
    float m_rate = 0.0f;
};
