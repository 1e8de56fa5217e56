#pragma once
// "CmdGrapplin" (scout UID, cell x, cell y, snap, force, feedback, -1): a scout climbs a wall up or
// down with his grappling hook and rope, between the low and the high cell of the grapnel edge at the
// given cell (flagged sbCELL_GRAPPLIN). Force 0 lets the command choose (up when the scout reaches the
// low cell without another link), 1 up, any other value down; a forced command resumes a climb the
// scout is already on and builds no approach. While the climb runs the navigator is on the grapnel;
// the flag is cleared once the command's last task has finished.
#include "IA/IACommand/iacCommand.h"

class iacNavigator;

class iacCommandGrapplin : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    bool IsUp() const { return m_up; }
    sbTask* GetClimbTask() const { return m_climb; }
    const int32_t* GetLowCell() const { return m_low; }
    const int32_t* GetHighCell() const { return m_high; }

private:
    void Refuse(const char* text); // reported on channel -1; stopped without error

    sbTask* m_climb = nullptr;
    sbTask* m_last = nullptr;
    iacNavigator* m_navigator = nullptr;
    bool m_up = true;
    int32_t m_low[2] = {0, 0};
    int32_t m_high[2] = {0, 0};
};
