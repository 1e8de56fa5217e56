/*
 * Adds up step times and ends the task once they exceed the duration.
 */
#include "IA/IACommand/iacTaskWaiting.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"

void iacTaskWaiting::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    int32_t unused = 0;
    // Read only to move the reader on to the duration.
    args.ReadInt(unused);
    args.ReadReal(m_duration);
    ReadBlocking(args);
    if (args.HasFailed())
        SetError(ERROR_FAILED, "iacTaskWaiting::Create - failed");
}

void iacTaskWaiting::Process(const cglSFrameInfo* step)
{
    m_elapsed += step ? step->dt : 0.0f;
    // Strict: with duration 1.0 and steps of 0.5, the third step ends it, not the second.
    if (m_elapsed > m_duration)
        Stop();
}

void iacTaskWaiting::Stop()
{
    m_elapsed = m_duration;
    iacTask::Stop();
}
