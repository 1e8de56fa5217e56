#pragma once
// "CmdDeployWaterWall" (actor UID, wall point (a point slot, or x, y, z in three float slots), switch,
// feedback, -1): a canon unit turns towards the point and raises (switch 1) or drops (0) its water
// wall. The command stays at the head of the unit's stack while the wall stands and ends once it is
// down (the canon drops it when its supply fails); stopping the command drops a wall still up.
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/math/mmPnt3.h"

class sacUnitCanon;

class iacCommandDeployWaterWall : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    uint8_t GetWallState() const { return m_wallState; }
    const mmPnt3<float>& GetWallPoint() const { return m_point; }

private:
    void Refresh();

    mmPnt3<float> m_point;
    uint8_t m_switch = 0;
    uint8_t m_wallState = 0; // watched by the condition task: 1 while the wall stands
    sacUnitCanon* m_canon = nullptr; // the unit's, not owned
    sbTask* m_wallTask = nullptr;
};
