#pragma once
// "CmdStaticLadder" (climber UID, ladder item UID, snap, force, feedback, -1): climbs a fixed ladder
// item up or down between its "climbup", "climbdown" and "climbout" dummies. Force 0 lets the command
// choose (up when the climber reaches the ladder's foot without another link), 1 up, any other value
// down; a forced command resumes a climb the climber is already on and builds no approach. While the
// climb runs the navigator is on the static ladder with the ladder as its link; a climb that ends
// without error takes it off, a cut one leaves it there.
#include "IA/IACommand/iacCommand.h"

class iacNavigator;

class iacCommandStaticLadder : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    bool IsUp() const { return m_up; }
    sbTask* GetClimbTask() const { return m_climb; }

private:
    void Refuse(const char* text); // reported on channel -1; stopped without error

    iacNavigator* m_navigator = nullptr;
    sbTask* m_climb = nullptr;
    uint32_t m_ladder = 0;
    bool m_up = true;
};
