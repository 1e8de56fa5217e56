#pragma once
// "TskMoveToHotPoint": walks to a point near a fire (the hot point's position, or the given point
// when it differs). A fireman's destination cell is reserved (sbCELL_WALKER) from the task's creation
// until it stops or is deleted, so the walk itself reserves nothing more. The actor's waiting
// behaviour is required at Start; when its last firing-cell search was for this hot point, the cells
// it accepted become the approach points of the actor's path. A hot point that is gone ends the task
// without error; a walk that stopped without arriving fails it (error 1, feedback 4 when asked).
//
// Arguments: actor UID, hot point UID, x, y (reals), blocking word.
#include "IA/IACommand/iacTaskMoveToPosition.h"

class sbCellManager;

class iacTaskMoveToHotPoint : public iacTaskMoveToPosition
{
public:
    iacTaskMoveToHotPoint() = default;
    ~iacTaskMoveToHotPoint() override; // gives back a reservation still held

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Stop() override;

    bool IsReserved() const { return m_reserved; }
    // A new standing point (a better firing cell found during the walk): a fireman's reservation
    // moves to its cell, and a running walk is sent there.
    void SetDestination(float x, float y);

private:
    void ReleaseCell();
    void ReserveCell();

    uint32_t m_hotPoint = 0;
    bool m_reserved = false;
    int32_t m_cell[2] = {0, 0};
    sbCellManager* m_grid = nullptr;
};
