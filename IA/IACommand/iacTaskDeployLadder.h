#pragma once
// "TskDeployLadder": raises a vehicle's aerial ladder onto a cell (a window) or folds it, and ends
// when the ladder stops moving. A ladder that a climber has locked refuses ("Aerial ladder is
// locked"), as does a cell the ladder cannot reach ("Deploy ladder : Point is not reachable"), both
// reported on the trace channel. Raising a deployed ladder first takes its strap out of the route
// graph; once deployed, the strap from the vehicle's "ladder_climbup" dummy to the window's high
// cell is registered, the dummy read with the ladder settled on its target.
//
// Arguments: vehicle UID, target entity UID, cell x (int), cell y (int), blocking word; a negative
// cell coordinate folds the ladder (the target entity then is the ladder's current one).
#include "IA/IACommand/iacTask.h"

class sacCoUnit;
class sbGridManager;
class spPathCalculator;

class iacTaskDeployLadder : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

    bool IsDeploying() const { return m_deploy; }
    uint32_t GetTargetEntity() const { return m_targetEntity; }
    const mmPnt3<float>& GetTargetPoint() const { return m_point; }

private:
    sacCoUnit* Unit() const;

    uint32_t m_vehicle = 0;
    uint32_t m_targetEntity = 0;
    int32_t m_cellX = -1;
    int32_t m_cellY = -1;
    bool m_deploy = false;
    mmPnt3<float> m_point;
    sbGridManager* m_grid = nullptr;         // not owned
    spPathCalculator* m_calculator = nullptr; // not owned
};
