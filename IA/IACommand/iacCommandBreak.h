#pragma once
// "CmdBreak": a unit breaks a door or a window, or cuts a victim out of a wreck (extricate). It goes
// to the target's "use" dummy (a window that an aerial ladder is set against is reached by climbing
// to the ladder's top first: when the window is broken already by then, the command ends there); a
// fireman plays the introduction animation when one is given, then the action animation ("BREAKDOOR",
// "BREAKWINDOW" on a window, unless given) with the sound "BREAK" ("EXTRICATE") except on a window,
// and the target loses BreakPower (ExtricatePower) life points a second until it breaks. While it is
// being hit the target stays listed as damaged (its gauge shows).
//
// Arguments: actor UID, target UID, introduction tag (string or null), action tag (string or null),
// extricate (int, non-zero: extrication), feedback, -1.
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class sacActiveEntityList;

class iacCommandBreak : public iacCommand
{
public:
    static constexpr intptr_t GAUGE_STEPS = 2; // countdown of the target's damaged entry

    // The actor needs a unit set and a damage state, the target an item component; otherwise
    // "iacCommandBreak::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    const kxString& GetActionTag() const { return m_actionTag; }
    bool ClimbsLadder() const { return m_condition != nullptr; }

private:
    sbTask* m_move = nullptr;
    sbTask* m_condition = nullptr; // the ladder-top check of a laddered window
    sacActiveEntityList* m_active = nullptr;
    kxString m_actionTag;
};
