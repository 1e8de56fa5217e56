#pragma once
// Shared pieces of the AI tests: a task that counts its steps and logs what happens to it, a command
// built from such tasks, and step records.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbTask.h"

#include <string>
#include <vector>

inline cglSFrameInfo iacTestStep(float dt)
{
    cglSFrameInfo step{};
    step.dt = dt;
    step.step = dt;
    step.clockScale = 1.0f;
    return step;
}

// Logs "<label>:start", "<label>:step", "<label>:stop" and "<label>:gone"; finishes by itself after
// `steps` steps (never with 0).
class iacTestTask : public sbTask
{
public:
    iacTestTask(std::vector<std::string>* log, std::string label, int32_t steps, uint8_t flags = 0)
        : m_log(log), m_label(std::move(label)), m_steps(steps)
    {
        SetFlags(flags);
    }
    ~iacTestTask() override { Log("gone"); }
    void Start() override
    {
        sbTask::Start();
        m_done = 0;
        Log("start");
    }
    void Process(const cglSFrameInfo*) override
    {
        Log("step");
        if (m_steps > 0 && ++m_done >= m_steps)
            Stop();
    }
    void Stop() override
    {
        Log("stop");
        sbTask::Stop();
    }
    void Fail() { SetError(1, nullptr); }

private:
    void Log(const char* what)
    {
        if (m_log)
            m_log->push_back(m_label + ":" + what);
    }
    std::vector<std::string>* m_log;
    std::string m_label;
    int32_t m_steps;
    int32_t m_done = 0;
};

// A command named `name` with one task labelled by the name that ends after `steps` steps.
inline iacCommandOwner iacTestCommand(std::vector<std::string>* log, const std::string& name, int32_t steps,
                                      uint8_t taskFlags = 0)
{
    iacCommandOwner command(new sbCommand);
    command->SetName(name.c_str());
    command->AddTask(sbTaskOwner(new iacTestTask(log, name, steps, taskFlags)));
    return command;
}
