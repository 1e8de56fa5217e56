#pragma once
// "CmdUse": a unit operates a door or another usable item. It goes to the item's "use" dummy and
// switches the item to its next state (a door opens); the command cannot be cleared from then on.
// A door is watched for three steps after the switch: a backdraft bursting through it meanwhile
// throws the unit back ("SingleChar\sc_open_door_backdraft") and, when it survives, it gets up
// again ("SingleChar\sc_wakeup_civil"). In teleport mode the unit is put at once at the item's "use"
// dummy nearest by path and the item switches to "OPEN".
//
// The door is held by its UID: the watch is given up whichever way the command ends (stopped,
// cleared, deleted), and a door destroyed first is never called into.
//
// Arguments: actor UID, target UID, teleport mode (int, non-zero: pass at once), feedback, -1.
#include "IA/IACommand/iacCommand.h"

#include <cstdint>

class sacCoUnit;

class iacCommandUse : public iacCommand
{
public:
    static constexpr uint32_t WATCHED_STEPS = 2; // the step count at which the door's watch ends

    ~iacCommandUse() override;

    // Without the actor's unit component or the target: "iacCommandUse::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    bool IsWatchingDoor() const { return m_doorObserver != 0; }
    bool IsDone() const { return m_done != 0; }

    // The door's backdraft call (user: the command).
    static void s_OnBackdraft(uint32_t hotPointUID, void* user);

private:
    void WatchDoor();
    void UnwatchDoor(); // nothing when not watching; a door that has gone is not called
    void OnBackdraft();

    sacCoUnit* m_unit = nullptr;
    sbTask* m_move = nullptr;
    uint32_t m_teleport = 0;
    uint32_t m_doorUID = 0; // the watched door, while m_doorObserver is set
    uint8_t m_doorObserver = 0; // watched by the closing condition
    uint8_t m_done = 0;         // watched by the arrival condition
    uint32_t m_steps = 0;
};
