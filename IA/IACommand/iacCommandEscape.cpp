/*
 * Makes a unit flee towards a point and ends the flight at the first free cell it is found on.
 * Create picks the task by the actor's type, Start chooses the path's move mode from resistance,
 * heroism and load, Process tests the cell under the unit after the base step, and Stop puts the
 * move mode back for ordinary units.
 */
#include "IA/IACommand/iacCommandEscape.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

void iacCommandEscape::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    m_simu = context ? context->simu : nullptr;
    float x = 0.0f, y = 0.0f, heading = 0.0f;
    args.ReadReal(x);
    args.ReadReal(y);
    args.ReadReal(heading);
    ReadFeedback(args);
    if (!m_actor->GetComponent(weCOMP_IAP_NAVIGATOR))
    {
        SetError(ERROR_FAILED, "iacCommandMoveTo::Create - failed");
        return;
    }
    const char* task = m_actor->GetType() == sbENTITY_FIREVEHICLE ? "TskEscapeVehicle" : "TskMoveToPosition";
    AddTask(task, sbArgList::Make(m_actorUID, double(x), double(y), double(heading), 1));
}

void iacCommandEscape::Start()
{
    if (m_path && m_actor)
    {
        const auto* unit = static_cast<const sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
        const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(m_actor);
        const bool resistant = set && set->fireResistance > 0.0f;
        const bool carrying = unit && unit->GetCarriedEntity() != 0;
        // Resistance or heroism lifts a unit out of the ordinary modes, but a load still comes
        // first: a heroic unit that carries somebody gets spMOVE_CARRY, the same unit with free
        // hands spMOVE_FORCE. An actor with neither a unit component nor resistance gets
        // spMOVE_MOVE.
        if (!unit && !resistant)
            m_path->SetMoveMode(spMOVE_MOVE);
        else if (!(unit && unit->IsHeroic()) && !resistant)
            m_path->SetMoveMode(carrying ? spMOVE_CARRY : spMOVE_MOVE);
        else if (carrying)
            m_path->SetMoveMode(spMOVE_CARRY);
        else
        {
            m_path->SetMoveMode(spMOVE_FORCE);
            SetOrderFlag(1);
        }
    }
    iacCommand::Start();
}

void iacCommandEscape::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    if (!IsRunning() || !m_simu)
        return;
    const sbGridManager* grid = m_simu->GetCellManager();
    mmPnt3<float> at;
    // Negative positions are turned away because the conversion to int32_t below cuts towards
    // zero: -50 would become cell 0.
    if (!grid || !iacFireRules::s_Position(m_actor, at) || at.x < 0.0f || at.y < 0.0f)
        return;
    // Cells are 100 units wide, so x = 1250 lies in cell 12.
    if (grid->IsCellFree(m_actorUID, int32_t(at.x / 100.0f), int32_t(at.y / 100.0f), at, sbFREE_TEST_HEAT))
        Stop();
}

void iacCommandEscape::Stop()
{
    if (m_path && m_actor)
    {
        const auto* unit = static_cast<const sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
        const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(m_actor);
        // Resistant or heroic units, and actors without a capacities set, keep the mode they have.
        if (set && set->fireResistance == 0.0f && !(unit && unit->IsHeroic()))
            m_path->SetMoveMode(spMOVE_CLASSIC);
    }
    iacCommand::Stop();
}
