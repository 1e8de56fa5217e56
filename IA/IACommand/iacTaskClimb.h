#pragma once
// "TskClimb": slides the actor along a straight line at a given speed (a ladder, a rope, a facade):
// straight up or down in vertical mode, else towards the target. Each step moves speed x dt; the step
// that would reach or pass the target places the actor exactly on it and ends the task. A climb
// stopped before it reached its target fails (error 1), so an interrupted climb fails its command.
//
// Arguments: actor UID, target x, y, z (reals, cm), speed (real, cm/s), up (int, 1 = up), vertical
// (int, 1 = vertical only), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/math/mmPnt3.h"

class sbCoSimplePosition;

class iacTaskClimb : public iacTask
{
public:
    iacTaskClimb() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

    bool HasReached() const { return m_reached; }

private:
    sbCoSimplePosition* m_position = nullptr;
    mmPnt3<float> m_target;
    float m_speed = 0.0f;
    bool m_up = false;
    bool m_vertical = false;
    bool m_reached = false;
};
