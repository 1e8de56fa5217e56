#pragma once
// "TskSave" (uninterruptible): once its delay has run out, completes the rescue of a victim that
// still exists: the interface shows a saved civilian, the victim leaves the level through the simulation events and the mission's
// "CmdSaveCivilian" command callback is called with it; then ends.
//
// Arguments: victim UID, delay (real, seconds), blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskSave : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;

private:
    uint32_t m_victim = 0;
    float m_delay = 0.0f;
};
