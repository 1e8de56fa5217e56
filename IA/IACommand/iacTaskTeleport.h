#pragma once
// "TskTeleport": puts an entity at a pose at once and ends.
//
// Arguments: entity UID, destination (pose), node follows (int, low byte), blocking word.
#include "IA/IACommand/iacTask.h"
#include "SIMU/SimuBase/sbSPosition.h"

class sbCoSimplePosition;

class iacTaskTeleport : public iacTask
{
public:
    iacTaskTeleport() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    sbCoSimplePosition* m_position = nullptr;
    sbSPosition m_destination;
    bool m_follow = false;
};
