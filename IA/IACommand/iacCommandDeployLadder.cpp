/*
 * Raises a vehicle's ladder against a target, first driving the vehicle closer when the point is
 * out of reach or hidden. All decisions fall in Create: it turns the cell into a world point,
 * looks for a target entity there if none was given, shifts the point on a slope, and tests reach
 * and sight from the present pose. What remains is an optional drive task followed by the ladder
 * task.
 */
#include "IA/IACommand/iacCommandDeployLadder.h"
#include "IA/IACommand/iacFireRules.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacCommandDeployLadder::Fail(const char* text)
{
    SetError(ERROR_FAILED, text);
    sbCommand::Stop();
}

void iacCommandDeployLadder::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t target = 0;
    int32_t feedback = 0;
    args.ReadUID(target);
    args.ReadInt(m_cellX);
    args.ReadInt(m_cellY);
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    auto* unit = dynamic_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    if (!unit || !unit->HasLadder())
        return Fail("iacCommandDeployLadder::Create - no ladder");
    swSimuManager* simu = context ? context->simu : nullptr;
    sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    // One positive coordinate is enough: (0, 5) counts as a cell, (0, 0) does not. Without a cell
    // the reach test and the drive are skipped too, and the ladder task is queued straight away.
    if (m_cellX > 0 || m_cellY > 0)
    {
        const sbCell* cell = grid ? grid->GetCell(m_cellX, m_cellY) : nullptr;
        if (!cell)
            return Fail("iacCommandDeployLadder::Create - no such cell");
        // Cells are 100 units wide and the point is the centre: cell (12, 7) gives (1250, 750) at
        // the cell's own height.
        m_point = mmPnt3<float>((m_cellX + 0.5f) * 100.0f, (m_cellY + 0.5f) * 100.0f, cell->height);
        if (target == 0)
        {
            sbEntitySet entities;
            grid->CollectEntities(m_cellX, m_cellY, m_cellX, m_cellY, entities, 0xFFFF);
            // The first entity that accepts the command for this point is taken; if none does, the
            // target stays 0 and the ladder task gets the cell alone.
            for (weEntity* entity : entities)
            {
                auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
                if (capacity && capacity->CanBeCommandTarget("CmdDeployLadder", &m_point))
                {
                    target = entity->GetUID();
                    break;
                }
            }
        }
        // On a slope the ladder leans half a cell further up the slope.
        int32_t low[2], high[2];
        if (iacNavigator::s_FindSlopeCells(grid, m_cellX, m_cellY, low, high))
        {
            // With high[0] one above m_cellX, x moves from 1250 to 1300, the border between the
            // two cells; an equal coordinate leaves its axis as it is.
            m_point.x += (high[0] - m_cellX) * 50.0f;
            m_point.y += (high[1] - m_cellY) * 50.0f;
        }
        const mmPnt3<float> from = unit->GetPose().position;
        const bool hidden = simu && simu->PickStaticScene(from, m_point, nullptr, nullptr);
        if (!unit->CanLadderReach(unit->GetPose(), m_point) || hidden)
        {
            auto* path = dynamic_cast<spCoPath*>(m_actor->GetComponent(weCOMP_SP_PATH));
            if (!path)
                return Fail("iacCommandDeployLadder::Create - no path");
            const float range = unit->GetProps().ladderMaxLength - path->GetFrontWheelDistance() -
                                path->GetBackWheelDistance() - path->GetWheelToFrontOffset();
            kxVector<int32_t> cells;
            sacActorManager* actors = context ? context->actors : nullptr;
            // The list holds x and y in turn, so fewer than two numbers means no cell. The first
            // pair is where the vehicle drives.
            if (!actors || !actors->FindLadderCells(m_actorUID, cells, from, 0.0f, range, m_point) || cells.size() < 2)
                return Fail("iacCommandDeployLadder::Create - no cell in reach");
            iacFireRules::s_SetApproachCells(path, cells);
            sbTask* drive = AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, double(cells[0] * 100),
                                                                         double(cells[1] * 100), 0.0, 1));
            // Without the drive the ladder task is not queued either, and m_driving stays false.
            if (!drive)
                return;
            if (IsPlayerFeedback())
                drive->SetFlags(sbTASK_PLAYER_FEEDBACK);
            m_driving = true;
        }
    }
    SetTargetUID(target);
    AddTask("TskDeployLadder", sbArgList::Make(m_actorUID, target, m_cellX, m_cellY, 1));
}
