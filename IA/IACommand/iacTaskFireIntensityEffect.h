#pragma once
// "TskFireIntensityEffect": changes the intensity of a hot point (else of a smoke point) at a rate
// per second through the point's own AddIntensity, so that the point's clamping applies; the limit
// bounds the intensity, stop flag 1 ends the task when it is reached, stop flag 2 once the duration
// has passed. A point that is not enabled, or whose entity has gone, ends the task at its next step
// without change. The point is found again from its entity's UID every step.
//
// Arguments: fire point entity UID, rate (real), stop flags (int), limit (real), duration (real,
// seconds), blocking word.
#include "IA/IACommand/iacTask.h"

class sfiCoPoint;

class iacTaskFireIntensityEffect : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;
    [[nodiscard]] bool SerializeOwnState(kxStreamIO& stream) override; // the progress and the rates
    bool SavesOwnState() const override { return true; }

    uint32_t GetPoint() const { return m_point; }
    float GetRate() const { return m_rate; }
    // The rate can follow the unit's current attack power while the task runs.
    void SetRate(float rate) { m_rate = rate; }

    // The hot point (0xFE00), else the smoke point (0xFE01), of an entity; null when it has neither.
    static sfiCoPoint* s_FindPoint(uint32_t uid);

private:
    uint32_t m_point = 0;
    float m_rate = 0.0f;
    int32_t m_stopFlags = 0;
    float m_limit = 0.0f;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
};
