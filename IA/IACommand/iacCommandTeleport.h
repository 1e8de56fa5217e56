#pragma once
// "CmdTeleport" (actor UID, target UID, already at the entry (int), feedback, -1): takes a unit
// through a teleport item (the target, or the teleport the target's position is attached to): a
// walk to the entry end (the lower end when the unit reaches it without another link, else the
// higher end), the enter script, a stay out of the level for the teleport's transit time, the exit
// end and the leave script. While it runs the navigator is inside the teleport and the unit accepts
// no ladder or teleport order.
#include "IA/IACommand/iacCommand.h"

class iacNavigator;
class sacUnitCapacitiesSet;

class iacCommandTeleport : public iacCommand
{
public:
    // Where a unit waits, out of the level, during a transit.
    static constexpr float PARK_X = -100.0f;
    static constexpr float PARK_Y = -100.0f;
    static constexpr float PARK_Z = -1000000.0f;

    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    // The navigator enters the teleport and CanLadder is saved and cleared, then the base start.
    void Start() override;
    // The base stop; the navigator leaves the teleport and CanLadder comes back.
    void Stop() override;

private:
    void Fail(const char* text);

    iacNavigator* m_navigator = nullptr;
    sacUnitCapacitiesSet* m_set = nullptr;
    bool m_savedCanLadder = false;
    bool m_inTransit = false;
};
