#include "SIMU/SimuBase/sbTask.h"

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
    Stop();
}

void sbTask::SetError(int32_t code, const char* /*text*/)
{
    m_finished = true;
    m_error = code;
    m_running = false;
}
