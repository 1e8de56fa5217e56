/*
 * Holds a unit's orders in a queue of owners and lets Process advance the front one. Commands
 * enter through PushBack, InsertAt or RebuildSavedCommands and leave through Remove or Clear, and
 * finished or cleared ones pass into a short history that deletes the oldest. The name list runs
 * parallel to the queue, so each change of the queue changes the names at the same index. Loading
 * takes two stages: Serialize only stores records, and RebuildSavedCommands later turns them into
 * commands.
 */
#include "IA/IACommand/iacCoCommandStack.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdio>
#include <deque>

#include <new>
#include <utility>

iacCoCommandStack::iacCoCommandStack()
{
    // The list keeps this length for good: InitStack gives the address of each element to a
    // property, so later code shifts texts between elements and never adds or removes one.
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

namespace
{
// A u32 byte count and the bytes, in the stream's direction.
bool MoveBytes(kxStreamIO& stream, kxVector<uint8_t>& bytes, const char* name)
{
    uint32_t size = static_cast<uint32_t>(bytes.size());
    // On reading, the count just read is checked against the stream before it sizes the buffer, so
    // a damaged count does not cause a huge allocation.
    if (!stream.Move(size) || !stream.CanRead(1, size, name))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
        bytes.resize(size);
    // An empty array succeeds without a transfer, since its data pointer may be null.
    return size == 0 || stream.Serialize(bytes.data(), 1, size) == size;
}
} // namespace

bool iacCoCommandStack::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (version < 2)
        return true;
    const uint8_t written = SavesCommands() ? VERSION : 1;
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, written, &stored))
        return false;
    if (stream.GetDirection() != kxSTREAM_READ)
    {
        if (written >= 2)
        {
            // Records loaded but not made again yet come first: they were queued before the others.
            uint32_t count = static_cast<uint32_t>(m_saved.size());
            // This test must stay the same as the one in the writing loop below, or the count
            // would disagree with the records that follow it.
            for (const iacCommandOwner& command : m_commands)
                count += command->IsSaveable() ? 1u : 0u;
            if (!stream.Move(count))
                return false;
            for (SavedCommand& record : m_saved)
                if (!stream.MoveText(record.name, NAME_LIMIT, "command name") ||
                    !MoveBytes(stream, record.args, "command arguments") ||
                    !MoveBytes(stream, record.progress, "command progress"))
                    return false;
            for (const iacCommandOwner& command : m_commands)
            {
                if (!command->IsSaveable())
                    continue;
                kxString name = command->GetCreationName();
                kxVector<uint8_t> args = command->GetCreationArgs();
                // Progress goes through a stream of its own first, so that its byte count can be
                // written ahead of it. A reader can then keep the bytes without having the command
                // that understands them.
                kxStreamBin progress;
                progress.SetDirection(kxSTREAM_WRITE);
                if (!command->SerializeProgress(progress))
                    return false;
                kxVector<uint8_t> bytes(progress.GetBuffer(), progress.GetBuffer() + progress.GetSize());
                if (!stream.MoveText(name, NAME_LIMIT, "command name") || !MoveBytes(stream, args, "command arguments") ||
                    !MoveBytes(stream, bytes, "command progress"))
                    return false;
            }
        }
    }
    else if (stored >= 2)
    {
        uint32_t count = 0;
        // The check asks for 12 bytes per record before the loop starts: a count of 5 needs 60
        // bytes.
        if (!stream.Move(count) || !stream.CanRead(12, count, "command stack"))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            SavedCommand record;
            if (!stream.MoveText(record.name, NAME_LIMIT, "command name") ||
                !MoveBytes(stream, record.args, "command arguments") ||
                !MoveBytes(stream, record.progress, "command progress"))
                return false;
            m_saved.push_back(std::move(record));
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}

uint32_t iacCoCommandStack::RebuildSavedCommands(const sbCommandFactory* factory)
{
    kxVector<SavedCommand> saved;
    // The swap empties m_saved at once, so a second call finds nothing to queue and no command is
    // made twice.
    saved.swap(m_saved);
    uint32_t queued = 0;
    for (SavedCommand& record : saved)
    {
        sbArgList args;
        std::deque<kxString> texts; // the text slots point here while the command is made
        kxStreamBin in;
        const uint32_t size = static_cast<uint32_t>(record.args.size());
        const bool read = size > 0 && in.Attach(record.args.data(), size, size) && args.Load(in, texts);
        sbCommandOwner command = read && factory ? factory->Create(record.name.GetText(), args) : nullptr;
        // The capacity is tested for each record, because commands may already be queued: with 8
        // present, only the first 2 usable records fit.
        if (!command || command->GetError() != 0 || m_commands.size() >= CAPACITY)
        {
            kxERROR(kxERR_STREAM, "Command stack of entity %u: the saved command \"%s\" could not be made again",
                    GetOwnerUID(), record.name.GetText());
            continue;
        }
        kxStreamBin progress;
        const uint32_t length = static_cast<uint32_t>(record.progress.size());
        if (length > 0 && progress.Attach(record.progress.data(), length, length) &&
            command->SerializeProgress(progress))
            command->ResumeAfterLoad();
        else
            command->Reset(); // its tasks differ from the saved ones: it starts afresh
        // The size before the append is the index the command is about to get, so its name lands
        // in the matching element.
        m_names[m_commands.size()] = command->GetName();
        m_commands.push_back(std::move(command));
        ++queued;
    }
    return queued;
}

// An uninterruptible head blocks appending as well as inserting, even when there is room behind
// it.
bool iacCoCommandStack::Refuses() const
{
    return m_commands.size() >= CAPACITY || (!m_commands.empty() && m_commands[0]->IsUninterruptible());
}

// Each call makes one move. A head that starts in call 1 is processed from call 2; the call that
// finds it finished only retires it, and the next command starts in the call after that.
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
    // Remove hands back nothing while the head is uninterruptible, so a finished head leaves the
    // front only once that no longer holds.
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
    // Appending is split off here, which also covers the empty queue: past the next check index
    // lies below the size, so m_commands[0] exists.
    if (index == m_commands.size())
        return PushBack(std::move(command));
    if (Refuses() || index > m_commands.size())
        return false; // the owner deletes it
    if (index == 0)
    {
        sbCommand* head = m_commands[0].get();
        // A finished head is not reset, so when it reaches the front again Process retires it
        // instead of running it a second time.
        if (head->IsRunning() && !head->IsFinished())
        {
            head->SetError(iacERROR_PUSHED_BACK, nullptr);
            head->Stop();
            head->Reset();
        }
    }
    // Names move from the end backwards so that none is overwritten before it is copied. For index
    // 2, element 8 goes to 9 first and 2 to 3 last. Refuses has left at most nine commands, so the
    // last element holds no queued name.
    for (uint32_t i = CAPACITY - 1; i > index; --i)
        m_names[i] = m_names[i - 1];
    m_names[index] = command->GetName();
    m_commands.insert(m_commands.begin() + index, std::move(command));
    return true;
}

// Closes the gap by moving the later names forward one place; the last element is then cleared, as
// it would otherwise repeat its neighbour.
void iacCoCommandStack::RemoveName(uint32_t index)
{
    for (uint32_t i = index; i + 1 < CAPACITY; ++i)
        m_names[i] = m_names[i + 1];
    m_names[CAPACITY - 1].Clear();
}

// Finds the command by address. It is not stopped here, so a running command reaches the caller
// still running.
iacCommandOwner iacCoCommandStack::Remove(const sbCommand* command)
{
    for (uint32_t i = 0; i < m_commands.size(); ++i)
        if (m_commands[i].get() == command)
        {
            if (command->IsUninterruptible())
                return nullptr;
            RemoveName(i);
            // Ownership is moved out before the erase, which would otherwise delete the command.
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
        // The oldest entry goes through s_Discard rather than a plain pop, so that a command still
        // running is stopped before it is deleted.
        iacCommandOwner oldest = std::move(m_history.back());
        m_history.pop_back();
        s_Discard(std::move(oldest));
    }
}

void iacCoCommandStack::Clear()
{
    uint32_t i = 0;
    // The index advances only past commands that stay, because an erase brings the next one to the
    // same place. With A uninterruptible in A, B, C, index 0 is passed, then B and C are both
    // taken from index 1.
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
            // The error is set before the stop, so the command already carries it while its tasks
            // wind down.
            command->SetError(iacERROR_CLEARED, nullptr);
            command->Stop();
        }
        ToHistory(std::move(command));
    }
}
