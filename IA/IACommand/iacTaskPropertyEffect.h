#pragma once
// "TskPropertyEffect": drains or fills a float property of an entity over time (rate units per
// second), bounded by a limit; stop flag 1 ends the task when the limit is reached, stop flag 2 once
// the duration has passed. The entity is held by its UID and its property found again every step: an
// entity or property that has gone ends the task.
//
// Arguments: target UID, group (string), property name (string), rate (real), stop flags (int),
// limit (real), duration (real, seconds), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxStringBasic.h"

class wbF32Property;

class iacTaskPropertyEffect : public iacTask
{
public:
    static constexpr int32_t STOP_AT_LIMIT = 1;
    static constexpr int32_t STOP_AFTER_DURATION = 2;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;
    [[nodiscard]] bool SerializeOwnState(kxStreamIO& stream) override; // the progress and the rates
    bool SavesOwnState() const override { return true; }

    float GetElapsed() const { return m_elapsed; }

private:
    // The property of the target; null when the target or the property has gone or is not a float.
    wbF32Property* FindProperty() const;

    uint32_t m_target = 0;
    kxString m_group;
    kxString m_name;
    float m_rate = 0.0f;
    int32_t m_stopFlags = 0;
    float m_limit = 0.0f;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
};
