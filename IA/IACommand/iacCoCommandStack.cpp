#include "IA/IACommand/iacCoCommandStack.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdio>

#include <new>
#include <utility>

iacCoCommandStack::iacCoCommandStack()
{
    m_names.resize(CAPACITY);
    m_commands.reserve(CAPACITY);
}

iacCoCommandStack::~iacCoCommandStack()
{
    for (iacCommandOwner& command : m_history)
        s_Discard(std::move(command));
    m_history.clear();
    for (iacCommandOwner& command : m_commands)
        s_Discard(std::move(command));
    m_commands.clear();
}

void iacCoCommandStack::s_Discard(iacCommandOwner command)
{
    if (command && command->IsRunning())
    {
        // Cleared, not completed: its tasks give back path slots, cells, animation requests and
        // sounds, and no end-of-command script runs.
        command->SetError(iacERROR_CLEARED, nullptr);
        command->Stop();
    }
} // the owner deletes it here

void iacCoCommandStack::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    InitStack(entity, props, typeId, "COMMAND_STACK");
}

void iacCoCommandStack::InitStack(weEntity* entity, wpPropertySet* props, uint16_t typeId, const char* group)
{
    m_names.resize(CAPACITY);
    for (kxString& name : m_names)
        name.Clear();
    if (props)
        for (uint32_t i = 0; i < CAPACITY; ++i)
        {
            char key[16];
            std::snprintf(key, sizeof key, "Command%u", i);
            props->DeclareString(group, key, &m_names[i], wpFLAG_LABEL,
                                 "IA Commands currenly played or to be played");
        }
    weComponent::Init(entity, props, typeId);
}

bool iacCoCommandStack::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (version < 2)
        return true;
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool iacCoCommandStack::Refuses() const
{
    return m_commands.size() >= CAPACITY || (!m_commands.empty() && m_commands[0]->IsUninterruptible());
}

void iacCoCommandStack::Process(const cglSFrameInfo* step)
{
    sbCommand* head = GetCurrent();
    if (!head)
        return;
    if (!head->IsFinished())
    {
        if (head->IsRunning())
            head->Process(step);
        else
            head->Start();
        return;
    }
    iacCommandOwner finished = Remove(head);
    if (finished)
        ToHistory(std::move(finished));
}

bool iacCoCommandStack::PushBack(iacCommandOwner command)
{
    if (!command)
        return false;
    if (Refuses())
        return false; // never started: nothing to give back; the owner deletes it
    m_names[m_commands.size()] = command->GetName();
    m_commands.push_back(std::move(command));
    return true;
}

bool iacCoCommandStack::InsertAt(iacCommandOwner command, uint32_t index)
{
    if (!command)
        return false;
    if (index == m_commands.size())
        return PushBack(std::move(command));
    if (Refuses() || index > m_commands.size())
        return false; // the owner deletes it
    if (index == 0)
    {
        sbCommand* head = m_commands[0].get();
        if (head->IsRunning() && !head->IsFinished())
        {
            head->SetError(iacERROR_PUSHED_BACK, nullptr);
            head->Stop();
            head->Reset();
        }
    }
    for (uint32_t i = CAPACITY - 1; i > index; --i)
        m_names[i] = m_names[i - 1];
    m_names[index] = command->GetName();
    m_commands.insert(m_commands.begin() + index, std::move(command));
    return true;
}

void iacCoCommandStack::RemoveName(uint32_t index)
{
    for (uint32_t i = index; i + 1 < CAPACITY; ++i)
        m_names[i] = m_names[i + 1];
    m_names[CAPACITY - 1].Clear();
}

iacCommandOwner iacCoCommandStack::Remove(const sbCommand* command)
{
    for (uint32_t i = 0; i < m_commands.size(); ++i)
        if (m_commands[i].get() == command)
        {
            if (command->IsUninterruptible())
                return nullptr;
            RemoveName(i);
            iacCommandOwner taken = std::move(m_commands[i]);
            m_commands.erase(m_commands.begin() + i);
            return taken;
        }
    return nullptr;
}

void iacCoCommandStack::ToHistory(iacCommandOwner command)
{
    m_history.push_front(std::move(command));
    while (m_history.size() > HISTORY_SIZE)
    {
        iacCommandOwner oldest = std::move(m_history.back());
        m_history.pop_back();
        s_Discard(std::move(oldest));
    }
}

void iacCoCommandStack::Clear()
{
    uint32_t i = 0;
    while (i < m_commands.size())
    {
        if (m_commands[i]->IsUninterruptible())
        {
            ++i;
            continue;
        }
        RemoveName(i);
        iacCommandOwner command = std::move(m_commands[i]);
        m_commands.erase(m_commands.begin() + i);
        if (command->IsRunning())
        {
            command->SetError(iacERROR_CLEARED, nullptr);
            command->Stop();
        }
        ToHistory(std::move(command));
    }
}
