#pragma once
// "TskDestroy": once its delay has run out, destroys the target through the simulation events (type
// 1, at the next step) when it still exists, then ends.
//
// Arguments: target UID, delay (real, seconds), blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskDestroy : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;

    // Pushes the destroy event of an entity (nothing without the event stack).
    static void s_PushDestroy(uint32_t uid);

private:
    uint32_t m_target = 0;
    float m_delay = 0.0f;
};
