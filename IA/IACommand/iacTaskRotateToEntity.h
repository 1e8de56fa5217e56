#pragma once
// "TskRotateToEntity": turns the actor about the vertical axis to face another entity (a hot point's
// aim point for a fire; heading 0 faces -y) and ends. A target right above or below the actor leaves
// the heading as it was.
//
// Arguments: actor UID, target UID, blocking word.
#include "IA/IACommand/iacTask.h"

#include <cstdint>

class sbCoSimplePosition;

class iacTaskRotateToEntity : public iacTask
{
public:
    iacTaskRotateToEntity() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    // A target that is gone or has no position fails the task ("iacTaskRotateToEntity::Start - failed").
    void Start() override;

private:
    sbCoSimplePosition* m_position = nullptr;
    uint32_t m_target = 0;
};
