#pragma once
// "TskWaiting": ends once more than its duration has passed (the step that takes the elapsed time
// strictly past it). The elapsed time starts at creation and is not reset when the task is reset or
// started again; stopping sets it to the duration.
//
// Arguments: entity UID (int, unused), duration (real, seconds), blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskWaiting : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

    float GetDuration() const { return m_duration; }
    float GetElapsed() const { return m_elapsed; }

private:
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
};
