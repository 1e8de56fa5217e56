#pragma once
// "CmdDeployLadder" (vehicle UID, target entity UID (0: found in the cell), cell x, cell y (both 0 or
// less: no cell), feedback, -1): raises a ladder vehicle's aerial ladder against a window or a cell.
// A target point the ladder cannot reach from where the vehicle stands, or that the static scene
// hides, first sends the vehicle to the nearest cell the ladder reaches it from.
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/math/mmPnt3.h"

class iacCommandDeployLadder : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;

    const mmPnt3<float>& GetTargetPoint() const { return m_point; }
    bool IsDriving() const { return m_driving; }

private:
    void Fail(const char* text);

    int32_t m_cellX = 0;
    int32_t m_cellY = 0;
    mmPnt3<float> m_point;
    bool m_driving = false;
};
