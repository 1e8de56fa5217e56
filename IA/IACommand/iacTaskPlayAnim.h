#pragma once
// "TskPlayAnim": plays a tag of an entity's animation table on the actor's animation player and ends
// once the animation has had its time: its motion's duration (frames x 1000 / 30 ms) in whole
// simulation steps, plus one. A looping animation never ends by itself. A tag the tag owner does not
// have is not an error: the task simply finishes. Stopping the task cancels its animation when it is
// still the player's current request.
//
// Arguments: actor UID, tag-owner UID (whose tag table defines the tag; usually the actor), tag
// (string), cancel current (int: cancel what plays before), blocking word.
#include "IA/IACommand/iacTask.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"

#include <cstdint>

class sanCoAnimPlayer;

class iacTaskPlayAnim : public iacTask
{
public:
    iacTaskPlayAnim() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;
    // The steps left, the animation request and the cancel word.
    [[nodiscard]] bool SerializeOwnState(kxStreamIO& stream) override;
    bool SavesOwnState() const override { return true; }

    // The step length the step counts are made for (seconds); the AI keeps it equal to its fixed
    // step. 0.04 s until set.
    static void s_SetStepLength(float seconds) { s_stepLength = seconds > 0.0f ? seconds : s_stepLength; }
    static float s_GetStepLength() { return s_stepLength; }

    // Steps between the task's start and the animation's: with n, the animation is asked for in the
    // n-th Process after Start (and counts its steps from there). 0, the default, plays it in Start.
    // Each Start waits again. Not saved: only the walk sets it, and walks are not saved.
    void SetStartDelay(int32_t steps) { m_startDelay = steps > 0 ? steps : 0; }
    int32_t GetStartDelay() const { return m_startDelay; }

    const sanSAnimDscr& GetDescriptor() const { return m_descriptor; }
    int32_t GetRemainingSteps() const { return m_remaining; }
    int32_t GetRequest() const { return m_request; }

protected:
    sanCoAnimPlayer* m_player = nullptr; // the actor's, not owned
    sanSAnimDscr m_descriptor;
    bool m_cancel = false;
    int32_t m_remaining = 0; // -1: never ends by itself
    int32_t m_request = 0;   // 0 until the animation is asked for

private:
    void Play(); // counts the animation's steps and asks the player for it

    int32_t m_startDelay = 0; // steps from Start to the animation
    int32_t m_delayLeft = 0;  // steps still to wait before it
    static inline float s_stepLength = 0.04f;
};
