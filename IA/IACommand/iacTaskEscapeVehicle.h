#pragma once
// "TskEscapeVehicle": a fire vehicle's escape to a point: the navigator drives there without a
// connectivity test, without feedback and without reserving a cell, its path taking the cells of the
// waiting behaviour's last firing-cell search as approach points (a vehicle without that behaviour
// fails at Start); the walk's end is watched as by "TskMoveToPosition" (a stop without arrival is
// error 1).
//
// Arguments: actor UID, x, y, heading (reals), blocking word.
#include "IA/IACommand/iacTaskMoveToPosition.h"

class iacTaskEscapeVehicle : public iacTaskMoveToPosition
{
public:
    iacTaskEscapeVehicle() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
};
