#include "SIMU/SimuBase/sbCommand.h"

#include "KXLIB/Core/kxStreamBin.h"

#include <utility>

namespace
{
// A task's own state as a u32 byte count and the bytes, in the stream's direction; reading into no
// task passes the bytes over (into `read` when given).
bool MoveOwnState(kxStreamIO& stream, sbTask* task, kxVector<uint8_t>* read = nullptr)
{
    if (stream.GetDirection() != kxSTREAM_READ)
    {
        kxStreamBin own;
        own.SetDirection(kxSTREAM_WRITE);
        if (task && !task->SerializeOwnState(own))
            return false;
        uint32_t size = own.GetSize();
        return stream.Move(size) && (size == 0 || stream.Serialize(own.GetBuffer(), 1, size) == size);
    }
    uint32_t size = 0;
    if (!stream.Move(size) || !stream.CanRead(1, size, "task state"))
        return false;
    if (size == 0)
        return true;
    kxVector<uint8_t> bytes(size);
    if (stream.Serialize(bytes.data(), 1, size) != size)
        return false;
    if (read)
        *read = bytes;
    if (!task)
        return true;
    kxStreamBin own;
    return own.Attach(bytes.data(), size, size) && task->SerializeOwnState(own) && own.GetRemaining() == 0;
}
} // namespace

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
    m_passedOver = 0; // started afresh: the command is its own tasks only
    m_passedOverStates.clear();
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

void sbCommand::KeepCreation(const char* name, const sbArgList& args)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    m_saveable = name != nullptr && args.Save(out);
    m_creationName = name ? name : "";
    m_creationArgs.clear();
    if (m_saveable)
        m_creationArgs.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

bool sbCommand::SerializeProgress(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!reading)
    {
        // Finished tasks passed over at a load are written back in front of the command's own, so that
        // the game saved again after a load stores what the game that was loaded stored.
        uint32_t count = GetTaskCount() + m_passedOver;
        int32_t current = m_current < 0 ? m_current : m_current + static_cast<int32_t>(m_passedOver);
        if (!SerializeState(stream) || !stream.Move(current) || !stream.Move(m_runFlag) || !stream.Move(count))
            return false;
        const uint32_t kept = static_cast<uint32_t>(m_passedOverStates.size());
        if (kept > 0 && stream.Serialize(m_passedOverStates.data(), 1, kept) != kept)
            return false;
        for (const sbTaskOwner& task : m_tasks)
            if (!task->SerializeState(stream) || !MoveOwnState(stream, task.get()))
                return false;
        return true;
    }
    // The command's own state goes through a stand-in, so that a foreign record changes nothing.
    sbTask own;
    int32_t current = -1;
    uint8_t runFlag = 0;
    uint32_t count = 0;
    if (!own.SerializeState(stream) || !stream.Move(current) || !stream.Move(runFlag) || !stream.Move(count) ||
        count < GetTaskCount() || current < -1 || current >= static_cast<int32_t>(count))
        return false;
    // Tasks at the front that the command made again no longer has must have finished.
    // Their records are kept as they were read, to be written again with the command.
    const uint32_t skipped = count - GetTaskCount();
    kxStreamBin passedOver;
    passedOver.SetDirection(kxSTREAM_WRITE);
    for (uint32_t i = 0; i < skipped; ++i)
    {
        sbTask gone;
        kxVector<uint8_t> own;
        if (!gone.SerializeState(stream) || !MoveOwnState(stream, nullptr, &own) || !gone.IsFinished() ||
            gone.HasError())
            return false;
        uint32_t size = static_cast<uint32_t>(own.size());
        if (!gone.SerializeState(passedOver) || !passedOver.Move(size) ||
            (size > 0 && passedOver.Serialize(own.data(), 1, size) != size))
            return false;
    }
    if (skipped > 0 && current < static_cast<int32_t>(skipped))
        return false;
    m_passedOver = skipped;
    m_passedOverStates.assign(passedOver.GetBuffer(), passedOver.GetBuffer() + passedOver.GetSize());
    m_running = own.IsRunning();
    m_finished = own.IsFinished();
    m_error = own.GetError();
    m_flags = own.GetFlags();
    m_current = current < 0 ? current : current - static_cast<int32_t>(skipped);
    m_runFlag = runFlag;
    for (const sbTaskOwner& task : m_tasks)
        if (!task->SerializeState(stream) || !MoveOwnState(stream, task.get()))
            return false;
    return true;
}

void sbCommand::ResumeAfterLoad()
{
    if (!m_running || m_finished || m_tasks.empty() || m_current < 0)
        return;
    // The running tasks of the current group whose own state was not saved start again.
    uint32_t from = static_cast<uint32_t>(m_current);
    while (from > 0 && !m_tasks[from - 1]->IsBlocking())
        --from;
    for (uint32_t i = from; i <= static_cast<uint32_t>(m_current); ++i)
    {
        sbTask* task = m_tasks[i].get();
        if (task->IsRunning() && !task->SavesOwnState())
        {
            task->Reset();
            task->Start();
        }
    }
}
