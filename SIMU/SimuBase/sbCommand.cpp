#include "SIMU/SimuBase/sbCommand.h"

sbCommand::sbCommand()
    : m_current(-1), m_runFlag(0)
{
    m_tasks.reserve(TASK_ROOM);
}

sbCommand::~sbCommand()
{
    for (sbTaskOwner& task : m_tasks) // in list order
        task.reset();
}

void sbCommand::Reset()
{
    m_current = -1;
    if (!m_tasks.empty())
    {
        for (const sbTaskOwner& task : m_tasks)
            task->Reset();
        m_current = 0;
    }
    sbTask::Reset();
}

void sbCommand::Start()
{
    sbTask::Start();
    StartGroup(0);
}

void sbCommand::StartGroup(uint32_t from)
{
    for (uint32_t i = from; i < m_tasks.size(); ++i)
    {
        m_tasks[i]->Start();
        m_current = static_cast<int32_t>(i);
        if (m_tasks[i]->IsBlocking())
            break;
    }
}

bool sbCommand::AnyTaskError() const
{
    for (const sbTaskOwner& task : m_tasks)
        if (task->HasError())
            return true;
    return false;
}

void sbCommand::Process(const cglSFrameInfo* frame)
{
    if (m_finished && !m_running)
        return;
    if (AnyTaskError())
    {
        Stop();
        return;
    }
    for (const sbTaskOwner& task : m_tasks)
        if (task->IsRunning())
            task->Process(frame);
    if (AnyTaskError())
    {
        Stop();
        return;
    }
    if (m_tasks.empty() || m_current < 0)
        return;
    const uint32_t current = static_cast<uint32_t>(m_current);
    if (!m_tasks[current]->IsFinished())
        return;
    for (uint32_t i = 0; i < current; ++i)
        if (!m_tasks[i]->IsFinished())
            m_tasks[i]->Stop();
    if (current + 1 >= m_tasks.size())
    {
        Stop();
        return;
    }
    StartGroup(current + 1);
}

void sbCommand::TakeTaskError(const sbTask* task)
{
    // Only a real error is taken: SetError with 0 would change nothing but is a virtual call.
    if (m_error == 0 && task->GetError() != 0)
        SetError(task->GetError(), nullptr);
}

void sbCommand::Stop()
{
    m_finished = true;
    m_running = false;
    for (const sbTaskOwner& task : m_tasks)
    {
        if (!task->IsFinished())
            task->Stop();
        TakeTaskError(task.get());
    }
}

void sbCommand::Interrupt()
{
    bool done = true;
    for (const sbTaskOwner& task : m_tasks)
    {
        if (task->IsFinished())
            continue;
        task->Interrupt();
        if (task->IsFinished())
            TakeTaskError(task.get());
        else
            done = false; // it needs more steps to end
    }
    if (done)
    {
        m_finished = true;
        m_running = false;
    }
}

bool sbCommand::IsUninterruptible() const
{
    for (const sbTaskOwner& task : m_tasks)
        if (task->IsUninterruptible())
            return true;
    return (m_flags & sbTASK_UNINTERRUPTIBLE) != 0 && m_running;
}

void sbCommand::SetName(const char* name)
{
    if (name)
        m_name = name;
    else
        m_name.Clear();
}

void sbCommand::AddTask(sbTaskOwner task)
{
    if (!task)
        return;
    m_tasks.push_back(std::move(task));
    if (m_current == -1)
        m_current = 0;
}
