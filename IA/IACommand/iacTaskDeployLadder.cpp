/*
 * Drives a vehicle's aerial ladder and keeps the route graph in step with it. Create turns the
 * cell into a world point and chooses between raising and folding, Start checks the ladder and
 * sets it moving, and Process waits until it rests. Stop then adds the strap that lets routes use
 * the raised ladder. The vehicle is kept as a UID and looked up in each phase, since it may go
 * while the ladder moves.
 */
#include "IA/IACommand/iacTaskDeployLadder.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

sacCoUnit* iacTaskDeployLadder::Unit() const
{
    weEntity* entity = s_FindEntity(m_vehicle);
    return entity ? dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
}

void iacTaskDeployLadder::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_vehicle);
    args.ReadUID(m_targetEntity);
    args.ReadInt(m_cellX);
    args.ReadInt(m_cellY);
    ReadBlocking(args);
    // Both pointers may stay null: without a grid no cell is found and raising fails below, and
    // without a calculator the strap work is skipped.
    if (context && context->simu)
    {
        m_grid = context->simu->GetCellManager();
        if (spPathManager* path = context->simu->GetPathManager())
            m_calculator = path->GetCalculator();
    }
    sacCoUnit* unit = Unit();
    if (args.HasFailed() || !unit || !unit->HasLadder())
    {
        SetError(ERROR_FAILED, "iacTaskDeployLadder::Create - failed");
        return;
    }
    // One negative coordinate is enough to fold: (12, -1) folds, (0, 0) raises.
    m_deploy = m_cellX >= 0 && m_cellY >= 0;
    if (!m_deploy)
    {
        m_targetEntity = unit->GetLadderTargetEntity();
        return;
    }
    const sbCell* cell = m_grid ? m_grid->GetCell(m_cellX, m_cellY) : nullptr;
    if (!cell)
    {
        SetError(ERROR_FAILED, "iacTaskDeployLadder::Create - no such cell");
        return;
    }
    // The ladder aims at the middle of the cell, at the cell's own height.
    m_point = mmPnt3<float>(sbCellCentre(m_cellX), sbCellCentre(m_cellY), cell->height);
}

void iacTaskDeployLadder::Start()
{
    iacTask::Start();
    sacCoUnit* unit = Unit();
    if (!unit)
    {
        SetError(ERROR_FAILED, "iacTaskDeployLadder::Start - vehicle gone");
        return;
    }
    // The lock is tested before anything changes, for folding as well as raising, so a refused
    // order leaves the ladder and its strap as they were.
    if (unit->IsLadderInUse())
    {
        kxERROR(kxERR_TRACE, "Aerial ladder is locked");
        SetError(ERROR_FAILED, "Aerial ladder is locked");
        return;
    }
    if (m_deploy && !unit->CanLadderReach(unit->GetPose(), m_point))
    {
        kxERROR(kxERR_TRACE, "Deploy ladder : Point is not reachable");
        SetError(ERROR_FAILED, "Deploy ladder : Point is not reachable");
        return;
    }
    // The old strap describes the ladder's present position, so it goes before the ladder moves,
    // whether the ladder is then folded or raised elsewhere.
    if (unit->IsLadderDeployed() && m_calculator)
        m_calculator->InvalidateStrapRoutes(m_vehicle);
    if (m_deploy)
        unit->DeployLadderTo(m_point, m_targetEntity);
    else
        unit->FoldLadder();
}

void iacTaskDeployLadder::Process(const cglSFrameInfo*)
{
    sacCoUnit* unit = Unit();
    if (!unit)
        SetError(ERROR_FAILED, "iacTaskDeployLadder::Process - vehicle gone");
    else if (!unit->IsLadderMoving())
        Stop();
}

void iacTaskDeployLadder::Stop()
{
    iacTask::Stop();
    sacCoUnit* unit = Unit();
    // A strap is added only for a raised ladder: a fold, an error, a lost vehicle or a ladder that
    // is not deployed leaves the route graph alone.
    if (!unit || !unit->IsLadderDeployed() || HasError() || !m_deploy)
        return;
    weEntity* entity = unit->GetEntity();
    auto* commun = entity ? dynamic_cast<sbCoCommunEntity*>(entity->GetComponent(weCOMP_SB_COMMUN_ENTITY)) : nullptr;
    sbDummy* dummy = commun ? commun->FindDummy(kxString("ladder_climbup")) : nullptr;
    int32_t low[2] = {0, 0}, high[2] = {0, 0};
    // The target cell must belong to a slope; the strap ends on the slope's high cell, which may
    // differ from the cell that was ordered.
    if (!m_grid || !iacNavigator::s_FindSlopeCells(m_grid, m_cellX, m_cellY, low, high))
    {
        kxERROR(kxERR_FAILED, "Failed to deploy ladder : windows cell not found");
        return;
    }
    const sbCell* window = m_grid->GetCell(high[0], high[1]);
    // Without the dummy, the high cell or the calculator the ladder stays raised but gets no
    // strap, and nothing is logged.
    if (!dummy || !window || !m_calculator)
        return;
    const mmPnt3<float> from = unit->DummyPositionAtLadderTarget(*dummy);
    m_calculator->AddAerialLadderStrap(m_vehicle, from,
                                       mmPnt3<float>(sbCellCentre(high[0]), sbCellCentre(high[1]), window->height));
}
