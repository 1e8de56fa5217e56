/*
 * Holds a task's running, finished and error state; the base Process does nothing, so a derived
 * task ends itself through Stop or SetError.
 */
#include "SIMU/SimuBase/sbTask.h"

#include "KXLIB/Core/kxStreamIO.h"

void sbTask::Reset()
{
    m_running = false;
    m_finished = false;
    m_error = 0;
}

void sbTask::Start()
{
    m_running = true;
}

void sbTask::Process(const cglSFrameInfo* /*frame*/)
{
}

void sbTask::Stop()
{
    m_finished = true;
    m_running = false;
}

void sbTask::Interrupt()
{
    // Stop is virtual, so a derived class's own ending runs here too.
    Stop();
}

void sbTask::SetError(int32_t code, const char* /*text*/)
{
    m_finished = true;
    m_error = code;
    m_running = false;
}

bool sbTask::SerializeState(kxStreamIO& stream)
{
    return stream.MoveBool(m_running) && stream.MoveBool(m_finished) && stream.Move(m_error) && stream.Move(m_flags);
}
