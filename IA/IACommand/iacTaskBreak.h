#pragma once
// "TskBreak": hits a target (a door, a window, an item) at a rate of life points per second, scaled
// by its HitDamageCoef, until its life points reach 0. The target is held by its UID and its damage
// state found again every step: a target that has gone counts as broken and ends the task.
//
// Arguments: target UID, damage rate (real), blocking word.
#include "IA/IACommand/iacTask.h"

class sacCoDamageState;

class iacTaskBreak : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;

    // The damage state of an entity; null when it has gone or has none.
    static sacCoDamageState* s_FindDamageState(uint32_t uid);

private:
    uint32_t m_target = 0;
    float m_rate = 0.0f;
};
