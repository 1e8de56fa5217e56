#pragma once
// "TskGrapplin": drives the scout's grappling rope by step: 0 throws the hook at the point, 1
// anchors the rope there and stretches it from the hook dummy to the hand dummy, 2 pulls it back,
// 3 hides it. Steps 0 and 2 last the rope's flight, timed from simulated points: the distance from
// the anchor to the rest offset of "dum_corde2" (throw) or "dum_corde1" (retract) placed by the
// scout's simulated pose, over the rope's throw or retract speed. The drawn rope is left to move on
// its own. Step 1 runs until its command stops it; step 3 ends at once.
//
// Arguments: scout UID, step (int), point (three floats), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/math/mmPnt3.h"

class geRope;
class sacUnitScout;
class sbCoSimplePosition;
class sbDummy;

class iacTaskGrapplin : public iacTask
{
  public:
    enum Step
    {
        STEP_THROW = 0,
        STEP_ANCHOR = 1,
        STEP_RETRACT = 2,
        STEP_HIDE = 3,
    };

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;

    float GetRemainingTime() const { return m_remaining; }
    // Where a rope dummy stands in the world: its rest offset in the unit's frame carried by the
    // unit's simulated pose.
    mmPnt3<float> DummyPoint(int which) const;

  private:
    sacUnitScout* m_scout = nullptr;          // not owned
    sbCoSimplePosition* m_position = nullptr; // the scout's position component, not owned
    sbDummy* m_hand = nullptr;                // "dum_corde1", not owned
    sbDummy* m_hook = nullptr;                // "dum_corde2", not owned
    int32_t m_step = 0;
    mmPnt3<float> m_point;
    float m_remaining = 0.0f; // seconds left of a rope move
};
