/*
 * Stateless helpers that bring together what the simulation, the actor manager, the mission's
 * difficulty and a unit's capacities say about attacking a fire. FindWaterTowerStand takes the
 * start of its search from s_Position and the height of its result from s_GroundHeight, and its
 * cells have the flat x, y layout that s_SetApproachCells reads. A missing object leads to a plain
 * fallback, such as false, a code of 0, a factor of 1 or the point's own height.
 */
#include "IA/IACommand/iacFireRules.h"

#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

int32_t iacFireRules::EvaluateFirePosition(swSimuManager* simu, weEntity* unit, kxString& profile,
                                           const mmPnt3<float>& target, const mmPnt3<float>& standing, float rangeMin,
                                           float rangeMax, weEntity* hotPoint, mmPnt3<float>* out, int32_t* posture)
{
    // Set before the null checks, so the caller reads "none" even when nothing was evaluated; out
    // is left untouched in that case.
    if (posture)
        *posture = -1;
    if (!simu || !unit)
        return 0;
    // The hot point's attack zone chooses a fireman's postures; the chosen posture's tag comes
    // back as the profile.
    const auto* hot =
        hotPoint ? static_cast<const sfiCoHotPoint*>(hotPoint->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    const char* tag = profile.GetText();
    const int32_t code = simu->EvaluateFirePosition(unit, tag, target, standing, rangeMin, rangeMax, hot, out, posture);
    // tag starts as the profile's own text and the evaluation may point it elsewhere. Comparing
    // the pointers, not the letters, shows whether it did, and keeps the string from being
    // assigned from its own buffer.
    if (tag && tag != profile.GetText())
        profile = tag;
    return code;
}

bool iacFireRules::FindWaterTowerStand(swSimuManager* simu, sacActorManager* actors, weEntity* actor,
                                       const sacCoUnit& unit, const mmPnt3<float>& aim, kxVector<int32_t>& cells,
                                       mmPnt3<float>& stand)
{
    // Emptied before the first check, so an early return cannot leave the cells of an earlier
    // search behind.
    cells.clear();
    mmPnt3<float> here;
    if (!actors || !actor || !s_Position(actor, here))
        return false;
    const sacUnitProps& props = unit.GetProps();
    if (!actors->FindLadderCells(actor->GetUID(), cells, here, 0.0f, props.ladderMaxLength + props.distFromNacelToFire,
                                 aim) ||
        cells.size() < 2)
        return false;
    // Cell (12, 7) gives the point (1200, 700). The height of 0 stands only when s_GroundHeight
    // finds no cell, since it then hands back the point's own z.
    stand = mmPnt3<float>(float(cells[0]) * 100.0f, float(cells[1]) * 100.0f, 0.0f);
    stand.z = s_GroundHeight(simu, stand);
    return true;
}

void iacFireRules::s_SetApproachCells(spCoPath* path, const kxVector<int32_t>& cells)
{
    if (!path)
        return;
    kxVector<mmPnt3<int32_t>>& approach = path->GetApproachPoints();
    approach.clear();
    // Takes whole pairs only: 4, 9, 5, 9, 6 gives (4, 9) and (5, 9), and the odd last value is
    // dropped. An empty list leaves no approach points. The points stay in cells, while the
    // distance set below is in cm.
    for (size_t i = 0; i + 1 < cells.size(); i += 2)
        approach.push_back(mmPnt3<int32_t>(cells[i], cells[i + 1], 0));
    path->SetApproachDistance(APPROACH_DISTANCE);
}

float iacFireRules::GetFireAttackPower(const sacCoUnit* unit, const sacUnitCapacitiesSet* set,
                                       const sfiCoHotPoint& point)
{
    if (unit)
        return unit->GetFireAttackPower(&point);
    if (!set)
        return 1.0f;
    const sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    const float difficulty = mission ? mission->GetCurrentDifficulty().fireAttackPower : 1.0f;
    // A power of 2, an efficiency of 0.5 and a difficulty factor of 1.5 give 1.5. Without mission
    // settings the difficulty counts as 1.
    return set->fireAttack.fireAttackPower * set->reserve.GetEfficiency(set->reserve.fireAgent, point.GetFireType()) *
           difficulty;
}

float iacFireRules::s_DifficultyCost()
{
    const sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    return mission ? mission->GetCurrentDifficulty().fireAttackCost : 1.0f;
}

bool iacFireRules::IsBestAgent(int32_t agent, int32_t fireType)
{
    switch (fireType)
    {
    case 0: return agent == sacAGENT_WATER;
    case 1: return agent == sacAGENT_FOAM;
    case 2: return agent == sacAGENT_POWDER;
    case 3: return agent == sacAGENT_METAL;
    // A fire type outside 0 to 3 has no best agent.
    default: return false;
    }
}

void iacFireRules::SwitchSprinkler(sacCoUnit* unit, bool on)
{
    if (unit)
        unit->SwitchSprinkler(on);
}

sacUnitCapacitiesSet* iacFireRules::s_UnitSet(const weEntity* entity)
{
    const auto* capacity = entity ? static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    return capacity ? capacity->GetUnitSet() : nullptr;
}

// out and heading are written only on success, so a caller can preset them and ignore the result,
// as iacCommandUse::Create does with its heading of 0.
bool iacFireRules::s_Position(const weEntity* entity, mmPnt3<float>& out, float* heading)
{
    if (!entity)
        return false;
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    if (!c)
        return false;
    sbSPosition pose;
    // Either component is read through sbCoSimplePosition without a check at run time, so the
    // entity position component has to remain derived from it.
    static_cast<sbCoSimplePosition*>(c)->GetPosition(pose);
    out = pose.position;
    if (heading)
        *heading = pose.heading;
    return true;
}

float iacFireRules::s_GroundHeight(swSimuManager* simu, const mmPnt3<float>& point)
{
    const sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    // Negative coordinates are refused before the division, because the conversion cuts towards
    // zero: -50 cm would become cell 0 instead of lying outside the grid. A point at x 250 falls
    // in cell 2.
    const sbCell* cell = grid && point.x >= 0.0f && point.y >= 0.0f
                             ? grid->GetCell(int32_t(point.x / 100.0f), int32_t(point.y / 100.0f))
                             : nullptr;
    return cell ? cell->height : point.z;
}
