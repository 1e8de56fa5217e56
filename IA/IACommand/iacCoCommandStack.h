#pragma once
// The per-unit command stack (component 0x0C08): the queue of at most ten commands of a fireman, fire
// vehicle or civilian, owned by the stack. Index 0 is the head, the command the unit carries out; the
// others wait their turn. The unit's AI actor processes the stack once per simulation step: a head is
// started in one step and processed from the next, and a finished head moves to the history of the
// ten most recent finished or cleared commands. The names of the queued commands are published as
// the properties COMMAND_STACK.Command0 to Command9 for the debug and editor displays.
//
// A command handed to the stack belongs to it from then on, also when the stack refuses it (it is
// deleted at once): the queue and the history hold their commands through owners. A command that is
// still running when it is deleted (cleared out of the history, or with the stack) is stopped first,
// so that its tasks give back what they hold. Main thread only.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstddef>
#include <cstdint>
#include <deque>

#include "SIMU/SimuBase/sbCommand.h"

struct cglSFrameInfo;
class sbCommandFactory;

// The owner of a command (the AI's commands go back to the AI's heap through their class).
using iacCommandOwner = kxOwner<sbCommand>;

// Error codes the stack gives to commands.
enum iacECommandStackError : int32_t
{
    iacERROR_PUSHED_BACK = 127, // the running head was pushed back by a command inserted in front
    iacERROR_CLEARED = 128,     // the running command was cleared from the queue
};

class iacCoCommandStack : public weComponent, public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr uint32_t CAPACITY = 10;       // queued commands at most
    static constexpr uint32_t HISTORY_SIZE = 10;   // finished or cleared commands kept
    static constexpr uint8_t VERSION = 2;          // block version written
    static constexpr uint32_t NAME_LIMIT = 256;    // bytes of a saved command name, terminator included

    iacCoCommandStack(); // ten empty names, storage for ten commands
    ~iacCoCommandStack() override; // deletes the history, then the queue (running ones stopped first)

    // The component's initialisation; every name empty and the ten properties declared in the
    // group "COMMAND_STACK" of the property set (when there is one).
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // Stream versions below 2: nothing moves. Otherwise a block: BEGIN, the version, END (a newer
    // version and bad tags are reported, reading goes on). Version 2 holds, between them, the queued
    // commands that can be saved (sbCommand::IsSaveable), head first: a u32 count, then for each its
    // creation name (text), its creation arguments and its progress (sbCommand::SerializeProgress),
    // each as a u32 byte count and the bytes. Version 1 blocks are empty (saves of earlier builds load
    // with an empty queue). Saving the queue is this engine's own: a game loaded from a save goes on
    // as the uninterrupted game would, where an empty block dropped every order the player had given.
    // The history is not saved. Reading keeps the records: the commands are made
    // again by RebuildSavedCommands once the whole game has loaded, since their arguments name other
    // entities (records not made again yet are written again, ahead of the queue). False when the
    // stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // Makes the commands of the records read by Serialize again through the factory, appends them to
    // the queue in their saved order and restores their progress: a running head goes on with the
    // group of its current task (sbCommand::ResumeAfterLoad). A command whose progress does not fit
    // the one made again (its tasks differ) starts afresh; one that cannot be made again (unknown
    // name, bad arguments, failed creation) is reported and dropped. The records go; answers how
    // many commands were queued.
    uint32_t RebuildSavedCommands(const sbCommandFactory* factory);
    uint32_t GetSavedRecordCount() const { return static_cast<uint32_t>(m_saved.size()); }

    // One step of the head: started when it has not run, else processed; a finished head moves to
    // the history and the next one starts at the next call.
    void Process(const cglSFrameInfo* step);
    // Appends. Refused (the command deleted, false) with ten queued, or while the head is
    // uninterruptible; null is refused.
    bool PushBack(iacCommandOwner command);
    // Inserts before position index (0 to the queue's size; the size appends). Refused as PushBack,
    // and for an index beyond the size. At 0 over a running head, the head gets error 127, is
    // stopped and reset: it runs again from its first task when its turn comes back.
    bool InsertAt(iacCommandOwner command, uint32_t index);
    // Takes a queued command out of the queue without deleting it and hands it back to the caller;
    // empty when it is not queued or is uninterruptible.
    iacCommandOwner Remove(const sbCommand* command);
    // Removes every interruptible command: a running one gets error 128 and is stopped; all go to
    // the history. Uninterruptible commands stay in their order.
    void Clear();
    bool IsEmpty() const { return m_commands.empty(); }
    sbCommand* GetCurrent() const { return m_commands.empty() ? nullptr : m_commands[0].get(); }

    uint32_t GetCount() const { return static_cast<uint32_t>(m_commands.size()); }
    const kxVector<iacCommandOwner>& GetCommands() const { return m_commands; }
    const kxVString& GetNames() const { return m_names; }
    // Newest first.
    const std::deque<iacCommandOwner>& GetHistory() const { return m_history; }

    // Deletes a command the stack no longer keeps: a running one is stopped first.
    static void s_Discard(iacCommandOwner command);

protected:
    // False for a stack whose commands are not saved: it writes an empty block of version 1.
    virtual bool SavesCommands() const { return true; }
    // Init with the properties declared in the given group.
    void InitStack(weEntity* entity, wpPropertySet* props, uint16_t typeId, const char* group);

private:
    bool Refuses() const; // full, or an uninterruptible head
    void RemoveName(uint32_t index);
    void ToHistory(iacCommandOwner command);

    kxVString m_names;                      // exactly ten; bound to Command0..Command9
    // A queued command as a save game holds it, until it is made again.
    struct SavedCommand
    {
        kxString name;
        kxVector<uint8_t> args;     // sbArgList::Save form
        kxVector<uint8_t> progress; // sbCommand::SerializeProgress form
    };

    kxVector<iacCommandOwner> m_commands;
    std::deque<iacCommandOwner> m_history;  // newest first
    kxVector<SavedCommand> m_saved;         // read, not yet made again
};
