/*
 * Runs the vital side of an entity: Update gathers what nearby fire and smoke take from it, spends
 * that against stamina, breathing reserve and life, then checks whether the actor must faint or
 * die. SetState is where a new state takes effect, whether it comes from that check or from a
 * civilian's observed property. Life and stamina live in sibling components found through
 * m_entity, so Init must come first, and Release must detach its observers before it forgets the
 * entity. Vehicles also carry passengers, listed by UID, with their count mirrored into the
 * capacity set.
 */
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "WORLD/WorldEntity/weComponentCast.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmSphere.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

namespace
{
constexpr int32_t ACTIVE_HEAT_DANGER = sacACTIVE_COUNTDOWN_2; // kind 4: the AI reads heat danger
constexpr intptr_t HEAT_DANGER_TICKS = 2;
constexpr float POSTURE_BLEND_MS = 250.0f;
constexpr const char* LIFTED_BODY_ANIM = "CharChar\\cc_lift_body_lifted"; // a body in a carrier's arms

sacCoCapacity* CapacityOf(weEntity* entity)
{
    return entity ? weComponentCast<sacCoCapacity>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
}

// The entity position component is preferred and the simple position is the fallback, so that
// Debark can place a passenger having either one.
sbCoSimplePosition* PositionOf(weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return weComponentCast<sbCoSimplePosition>(c);
}
} // namespace

sacCoSimuActor::~sacCoSimuActor() = default;

void sacCoSimuActor::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
}

void sacCoSimuActor::Release()
{
    // This must run while m_entity is still set: StopObservingLife finds the damage state through
    // it and would otherwise skip the removal, leaving a callback that holds this pointer.
    StopObservingLife();
    // A civilian's state property outlives the component: it must no longer call it.
    if (m_entity && m_entity->GetType() == sbENTITY_CIVIL)
        if (wpPropertySet* props = m_entity->GetPropertySet())
            props->RemoveObserver("UNIT", "State", &sacCoSimuActor::s_OnStateProperty, this);
    weComponent::Release();
    m_entity = nullptr;
    m_active = nullptr;
    m_heatPoints.clear();
    m_smokePoints.clear();
    m_lifeDamagePoints.clear();
    m_pointsHeld = false;
}

void sacCoSimuActor::Link(uint32_t ownerUID)
{
    weComponent::Link(ownerUID);
    ObserveLife();
}

void sacCoSimuActor::ObserveLife()
{
    sacCoDamageState* damage = DamageState();
    // The comparison also covers the case where both are null. When the entity has another damage
    // state than before, the observer is moved to it, and when it has none the old link is just
    // dropped.
    if (damage == m_observedLife)
        return; // one observer per actor, however often it is linked or loaded
    StopObservingLife();
    if (damage)
    {
        damage->AddLifeObserver(&sacCoSimuActor::s_OnLifeChanged, this);
        m_observedLife = damage;
    }
}

void sacCoSimuActor::StopObservingLife()
{
    // Only while the damage state is still the entity's: one already taken away may be gone.
    if (m_observedLife && DamageState() == m_observedLife)
        m_observedLife->RemoveLifeObserver(&sacCoSimuActor::s_OnLifeChanged, this);
    m_observedLife = nullptr;
}

void sacCoSimuActor::s_OnLifeChanged(sacCoDamageState*, bool, void* user)
{
    auto* self = static_cast<sacCoSimuActor*>(user);
    weEntity* entity = self ? self->m_entity : nullptr;
    // The explosion component is looked up at the time of the call, so one added or removed after
    // the observer was registered is handled without further bookkeeping.
    if (auto* explosion = entity ? static_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION)) : nullptr)
        explosion->CheckExplosion();
}

void sacCoSimuActor::Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active)
{
    Init(entity, props, typeId);
    // Set before the test on props, so an actor without a property set still makes its active
    // entries.
    m_active = active;
    if (!props)
        return;
    if (entity && entity->GetType() == sbENTITY_CIVIL)
    {
        // A civilian's state is the designer's and the scripts' to set: writing it runs SetState. The
        // property is kept so that it can carry the observer.
        props->DeclareU32("UNIT", "State", &m_vitalState, wpFLAG_KEPT, "Vital state");
        // Release must remove this observer with the same callback and user pointer, under the
        // same entity type test.
        props->AddObserver("UNIT", "State", &sacCoSimuActor::s_OnStateProperty, this);
    }
    else
        props->DeclareU32("UNIT", "State", &m_vitalState, wpFLAG_LABEL | wpFLAG_HIDDEN, "Vital state");
    props->DeclareU32("UNIT", "Type", &m_unitType, wpFLAG_LABEL, "Unit kind");
}

bool sacCoSimuActor::s_OnStateProperty(const kxString*, const kxString*, const void* value, void* user)
{
    // The value is read as a u32 because the property is declared with DeclareU32. Out-of-range
    // values need no check here, since SetState ignores them.
    static_cast<sacCoSimuActor*>(user)->SetState(*static_cast<const uint32_t*>(value));
    return true;
}

bool sacCoSimuActor::IsVehicle() const
{
    return m_entity && m_entity->GetType() == sbENTITY_FIREVEHICLE;
}

sacCoDamageState* sacCoSimuActor::DamageState() const
{
    return m_entity ? weComponentCast<sacCoDamageState>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
}

sacUnitCapacitiesSet* sacCoSimuActor::CapacitySet() const
{
    sacCoCapacity* capacity = CapacityOf(m_entity);
    return capacity ? capacity->GetUnitSet() : nullptr;
}

sanCoAnimPlayer* sacCoSimuActor::AnimPlayer() const
{
    return m_entity ? weComponentCast<sanCoAnimPlayer>(m_entity->GetComponent(weCOMP_SAN_ANIM_PLAYER)) : nullptr;
}

void sacCoSimuActor::PlayPosture(const char* tag) const
{
    if (sanCoAnimPlayer* player = AnimPlayer())
    {
        // The running animation is cancelled so that the posture takes over at once with its
        // blend. RestoreFaintPose does not go through here because it must not cancel.
        player->CancelAnim();
        player->PlayTag(tag, POSTURE_BLEND_MS);
    }
}

// ---------------------------------------------------------------------------------------------------
// Vital state

void sacCoSimuActor::Update(const cglSFrameInfo* step)
{
    if (m_vitalState == sacVITAL_DEAD || !step)
        return;
    // The order matters: the check comes after the losses, so an actor whose stamina or life
    // reaches zero in this step faints or dies in this same step.
    ApplyVitalEffects(GatherFireEffects(step->dt), step->dt);
    CheckVitalState();
}

sbCoEntityPosition* sacCoSimuActor::GridPosition() const
{
    return m_entity ? weComponentCast<sbCoEntityPosition>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
}

bool sacCoSimuActor::Reaches(const sfiCoPoint& point, float range, const mmPnt3<float>& centre, bool hot) const
{
    mmPnt3<float> at;
    mmMatrix44 matrix;
    // A point that cannot give both its position and its matrix reaches nobody.
    if (!point.GetPointPosition(at) || !point.GetPointMatrix(matrix))
        return false;
    if (IsVehicle())
    {
        // The sphere of the point's reach against the vehicle's box, placed by its node.
        const sbCoEntityPosition* position = GridPosition();
        sgINode* node = position ? position->GetNode() : nullptr;
        if (!node)
            return false;
        if (!geSphereTouchesBoxInFrame(position->GetNodeBoundingBox(), node->GetWorldMatrix(), mmSphere(at, range)))
            return false;
    }
    else if ((at - centre).SquaredLength() > range * range)
        return false;
    // The third row of the point's matrix serves as its up axis, so the source is raised along the
    // point's own orientation while the target is raised along the world's vertical. A centre at
    // height 100 gives a target at height 130.
    const mmPnt3<float> up(matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]);
    const mmPnt3<float> source = at + up * REACH_RAISE_CM;
    const mmPnt3<float> target = centre + mmPnt3<float>(0.0f, 0.0f, REACH_RAISE_CM);
    if (hot)
        return sbHookPickEntities(nullptr, source, target, range, true, true, nullptr, nullptr);
    return sbHookLineOfSight(source, target, 0.0f, false, nullptr, nullptr);
}

sacVitalLosses sacCoSimuActor::GatherFireEffects(float dt)
{
    sacVitalLosses losses;
    sbCoEntityPosition* position = GridPosition();
    sbGridManager* grid = position ? position->GetGrid() : nullptr;
    sacUnitCapacitiesSet* set = CapacitySet();
    const sacCoDamageState* damage = DamageState();

    // 1. The active points registered in the footprint's cells, each once, ordered by UID.
    sfiPointSet inReach;
    // Smoke is left out of a vehicle's mask, so a cell that holds only smoke is skipped and a
    // vehicle collects no smoke loss from it.
    const uint16_t mask = IsVehicle() ? HOT_POINT_HEAT_FLAG : uint16_t(HOT_POINT_HEAT_FLAG | SMOKE_POINT_HEAT_FLAG);
    const int32_t gx = position ? position->GetGridX() : 0;
    const int32_t gy = position ? position->GetGridY() : 0;
    // This test also protects the later steps: inReach can be filled only when both grid and set
    // exist, so once it is known not to be empty they are used without another check.
    if (grid && set)
        for (const sbFootprintCell& cell : position->GetFootprint())
        {
            const sbCellProperties* props = grid->GetCellProperties(gx + cell.dx, gy + cell.dy);
            const uint16_t flags = props ? props->GetCellFlags() : 0;
            // Most of the saving is here: a cell without a matching heat flag is passed over
            // before its entities are walked.
            if (!(flags & mask))
                continue;
            const sbCellEntities entities = props->GetEntities();
            const size_t walk = std::min<size_t>(entities.size(), CELL_ENTITY_WALK_MAX);
            for (size_t i = 0; i < walk; ++i)
            {
                weEntity* e = entities[i];
                if (!e || e == m_entity)
                    continue;
                // The cell must carry the flag of the point's own kind. A hot point in a cell
                // flagged for smoke alone is ignored, even though the cell passed the mask. The
                // entity type is what justifies the static cast below.
                if (e->GetType() == sbENTITY_HOTPOINT && (flags & HOT_POINT_HEAT_FLAG))
                {
                    auto* hot = static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT));
                    if (hot && hot->IsActivated() && !hot->IsSleeping())
                        inReach.insert(hot);
                }
                else if (e->GetType() == sbENTITY_SMOKEPOINT && (flags & SMOKE_POINT_HEAT_FLAG))
                {
                    auto* smoke = static_cast<sfiCoSmokePoint*>(e->GetComponent(weCOMP_SFI_SMOKE_POINT));
                    if (smoke && smoke->IsActivated())
                        inReach.insert(smoke);
                }
            }
        }

    // 2. The sets of the last step, emptied (most actors stand far from any fire: their sets stay
    // empty and untouched).
    if (m_pointsHeld)
    {
        m_heatPoints.clear();
        m_smokePoints.clear();
        m_lifeDamagePoints.clear();
        m_pointsHeld = false;
    }
    // Reset outside the block above, so the flag never carries over from an earlier step, even
    // when no point is in reach now.
    m_corrosiveSmoke = false;
    if (inReach.empty())
        return losses;
    m_pointsHeld = true;

    // 3. The centre of the actor's cell, at ground level.
    const sbCell* groundCell = grid->GetCell(gx, gy);
    // Distances are measured from the middle of the cell and not from the actor's exact position,
    // so two people in the same cell get the same centre. A missing cell counts as height 0.
    const mmPnt3<float> centre(sbCellCentre(gx), sbCellCentre(gy), groundCell ? groundCell->height : 0.0f);

    // 4.
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const sbMissionSettingsDifficulty K = settings ? settings->GetCurrentDifficulty() : sbMissionSettingsDifficulty{};
    // Without a damage state the coefficient is 0, so hot points cause no life loss and smoke
    // costs no oxygen.
    const float fireDamageCoef = damage ? damage->GetFireDamageCoef() : 0.0f;
    for (sfiCoPoint* point : inReach)
    {
        if (point->IsHot())
        {
            auto* hot = static_cast<sfiCoHotPoint*>(point);
            // Heat and life damage have separate ranges and are tested separately, so one hot
            // point can be in either set, in both or in neither.
            if (Reaches(*hot, hot->GetHeatRange(), centre, true))
            {
                // Points compete instead of adding up: two hot points worth 0.2 and 0.5 in this
                // step cost 0.5, not 0.7. With a unit damage of 10, a coefficient of 0.5, dt of
                // 0.04 and a difficulty factor of 1, one point is worth 0.2.
                losses.heatStamina = std::max(losses.heatStamina,
                                              hot->GetUnitHeatDamage() * set->heatStaminaCoef * dt * K.heatStamina);
                m_heatPoints.insert(hot);
            }
            if (Reaches(*hot, hot->GetLifeDamageRange(), centre, true))
            {
                losses.life = std::max(losses.life, hot->GetUnitLifeDamage() * fireDamageCoef * dt * K.fireDamage);
                m_lifeDamagePoints.insert(hot);
            }
            continue;
        }
        auto* smoke = static_cast<sfiCoSmokePoint*>(point);
        // The intensity must be strictly above the tolerance; smoke exactly at it has no effect.
        // The cheap comparison comes first so that the line of sight is tested only for smoke that
        // counts.
        if (!(smoke->GetIntensity() > set->smokePointThresholdTolerance) ||
            !Reaches(*smoke, smoke->GetHeatRange(), centre, false))
            continue;
        if (smoke->IsCorrosive())
        {
            // A resistant actor skips this smoke altogether, so it is not listed among the smoke
            // points either.
            if (set->corrosionResistancy)
                continue;
            // Corrosive smoke is computed with the stamina factors but charged to life, where it
            // competes with the hot points for the largest loss. The flag is raised only when the
            // smoke pushes that running maximum up.
            const float v = smoke->GetUnitHeatDamage() * set->smokeStaminaCoef * dt * K.smokeStamina;
            if (v > losses.life)
            {
                losses.life = v;
                m_corrosiveSmoke = true;
            }
        }
        else if (set->reserve.reservePoints > 0.0f)
            losses.oxygen = std::max(losses.oxygen, fireDamageCoef * smoke->GetUnitOxygenDamage() * dt);
        else
            losses.smokeStamina = std::max(losses.smokeStamina,
                                           smoke->GetUnitHeatDamage() * set->smokeStaminaCoef * dt * K.smokeStamina);
        m_smokePoints.insert(smoke);
    }
    return losses;
}

void sacCoSimuActor::ApplyVitalEffects(sacVitalLosses losses, float dt)
{
    sacUnitCapacitiesSet* set = CapacitySet();
    sacCoDamageState* damage = DamageState();
    // A damage state can be found only through m_entity, so passing this test also proves that
    // m_entity is set for the uses below.
    if (!set || !damage)
        return;
    float L = losses.life;
    float S = losses.smokeStamina;
    const float H = losses.heatStamina;
    const float O = losses.oxygen;
    const float life = damage->GetLifePoints();

    // Stamina at exactly zero does not regenerate, so a fainted actor does not recover by waiting;
    // SetState has to refill it.
    const float regen = (set->staminaPoints > 0.0f && set->staminaPoints < life) ? dt * set->staminaRegen : 0.0f;
    const float resistRegen = (set->fireResistance < set->fireResistanceMax && set->fireResistanceRegen != 0.0f)
                                  ? dt * set->fireResistanceRegen
                                  : 0.0f;

    // Breathing: the reserve pays the oxygen while it can; what it cannot pay half costs stamina.
    sacCapacityReserve& reserve = set->reserve;
    // With a reserve of 1 and 4 points of oxygen to pay, the reserve drops to 0 and S grows by 0.5
    // * (4 - 1) = 1.5. When both are equal, the shortfall is 0 and the reserve simply ends empty.
    if (reserve.reservePoints > O)
    {
        if (!reserve.infiniteReserve)
            reserve.reservePoints = std::clamp(reserve.reservePoints - O, 0.0f, std::max(reserve.reserveMax, 0.0f));
    }
    else
    {
        S += 0.5f * (O - reserve.reservePoints);
        reserve.reservePoints = 0.0f;
    }

    // Taken before regeneration, so lost is the net change over the step: smoke that eats no more
    // than what was regained does not mark the actor as hurt by stamina.
    const float before = set->staminaPoints;
    set->SetStaminaPoints(set->staminaPoints + regen);
    // ConsumeStamina returns what stamina could not cover, and half of that goes to life. If 6
    // points are asked and 2 are uncovered, L grows by 1.
    if (S > 0.0f)
        L += 0.5f * set->ConsumeStamina(S);
    if (H > 0.0f && !(set->fireResistance > 0.0f))
        L += 0.5f * set->ConsumeStamina(H);
    set->staminaPoints = std::min(set->staminaPoints, life);
    const float lost = std::max(before - set->staminaPoints, 0.0f);

    if (L > 0.0f)
    {
        // The loss is capped at the life the actor had when the step began: L of 12 against a life
        // of 10 becomes 10.
        L = std::min(L, life);
        damage->ApplyFireDamage(L, false);
        // Stamina was capped against the old life above; the damage has lowered that limit, so the
        // cap is applied again.
        set->staminaPoints = std::min(set->staminaPoints, damage->GetLifePoints());
    }
    else
        set->fireResistance = std::clamp(set->fireResistance + resistRegen, 0.0f, std::max(set->fireResistanceMax, 0.0f));

    if (lost > 0.0f || L > 0.0f)
    {
        if (m_active)
            m_active->Add(m_entity, sacACTIVE_HURT, 0);
        damage->SetHurtBySurroundings(1);
    }
    else
    {
        if (m_active)
            m_active->Remove(m_entity, sacACTIVE_HURT);
        damage->SetHurtBySurroundings(0);
    }
    // This depends on stamina alone, not on what was lost in this step. With 100 maximum life and
    // a percentage of 0.3, a fireman is flagged while his stamina is below 30. The entry is
    // renewed at each step for as long as that holds.
    if (m_active && m_entity->GetType() == sbENTITY_FIREMAN &&
        damage->GetMaxLifePoints() * set->heatAwareStaminaPercentMax > set->staminaPoints)
        m_active->Add(m_entity, ACTIVE_HEAT_DANGER, HEAT_DANGER_TICKS);
}

void sacCoSimuActor::CheckVitalState()
{
    sacUnitCapacitiesSet* set = CapacitySet();
    sacCoDamageState* damage = DamageState();
    if (!m_entity || !set || !damage)
        return;
    const uint16_t type = m_entity->GetType();
    if (type == sbENTITY_FIREMAN || type == sbENTITY_CIVIL)
    {
        // Death is tested before fainting, so an actor that runs out of both in one step dies
        // directly.
        if (m_vitalState != sacVITAL_DEAD && damage->GetLifePoints() <= 0.0f)
            SetState(sacVITAL_DEAD);
        else if (m_vitalState != sacVITAL_FAINTED && set->staminaPoints <= 0.0f)
            SetState(sacVITAL_FAINTED);
    }
    else if (type == sbENTITY_FIREVEHICLE)
    {
        if (m_vitalState != sacVITAL_DEAD && damage->GetLifePoints() <= 0.0f)
            SetState(sacVITAL_DEAD);
    }
}

void sacCoSimuActor::SetState(uint32_t state)
{
    // Dead to dead is let through, so setting the state again repeats the emptying and the
    // clean-up. SetVitalState bypasses this rule.
    if (m_vitalState == sacVITAL_DEAD && state != sacVITAL_DEAD)
        return;
    // The state is unsigned, so a negative value converted by a caller becomes very large and is
    // rejected here too.
    if (state > sacVITAL_DEAD || state == 2)
        return;
    sacUnitCapacitiesSet* set = CapacitySet();
    sacCoDamageState* damage = DamageState();
    const uint32_t previous = m_vitalState;
    const bool person = !IsVehicle();
    // Worked out from the previous state, so a fainted actor that dies does not play its fall a
    // second time.
    const bool lying = previous == sacVITAL_FAINTED || previous == sacVITAL_DEAD;

    if (state == sacVITAL_NORMAL || state == sacVITAL_SHOCKED)
    {
        // Life comes first because stamina is then copied from it. A fainted actor with 40 life
        // and no stamina wakes with 40 of both; values that are not exactly zero are kept.
        if (damage && damage->GetLifePoints() == 0.0f)
            damage->SetLifePoints(damage->GetMaxLifePoints());
        if (set && damage && set->staminaPoints == 0.0f)
            set->staminaPoints = damage->GetLifePoints();
        if (person)
        {
            if (set)
                set->actions.couldBeRescue = state == sacVITAL_SHOCKED;
            PlayPosture(state == sacVITAL_NORMAL ? "WAIT1" : "WAITSHOCKED");
        }
        m_vitalState = state;
        // Waking or being shocked ends here, so the active entries are kept, unlike for fainting
        // and dying.
        return;
    }

    if (state == sacVITAL_FAINTED)
    {
        // A fainted actor must have life left, otherwise the next CheckVitalState would turn the
        // faint into a death.
        if (damage && damage->GetLifePoints() == 0.0f)
            damage->SetLifePoints(damage->GetMaxLifePoints());
        if (set && set->staminaPoints > 0.0f)
            set->staminaPoints = 0.0f;
    }
    else // dead
    {
        if (set && set->staminaPoints > 0.0f)
            set->staminaPoints = 0.0f;
        if (damage && damage->GetLifePoints() > 0.0f)
            damage->SetLifePoints(0.0f);
    }
    m_vitalState = state;
    // A passenger for whom no free place is found stays listed aboard the dead vehicle.
    if (state == sacVITAL_DEAD && !person)
        DebarkAll();
    if (person)
    {
        // Only the fainted can be rescued; dying clears the flag that an earlier faint or shock
        // had set.
        if (set)
            set->actions.couldBeRescue = state == sacVITAL_FAINTED;
        if (!lying)
            PlayPosture("FAINT");
        LayBodyOnGround();
    }
    if (m_active && m_entity)
        m_active->RemoveAll(m_entity);
}

void sacCoSimuActor::LayBodyOnGround()
{
    sbCoEntityPosition* position = GridPosition();
    sbGridManager* grid = position ? position->GetGrid() : nullptr;
    sbScenePicker* picker = grid ? grid->GetGroundPicker() : nullptr;
    if (!picker)
        return;
    sbSPosition pose;
    position->GetPosition(pose);
    const mmAABB& box = position->GetNodeBoundingBox();
    const float height = box.max.z - box.min.z;
    const sbCell* cell = grid->GetCell(sbWorldToCell(pose.position.x), sbWorldToCell(pose.position.y));
    const float ground = cell ? cell->height : pose.position.z;
    // The normal starts as straight up, which leaves the body level if the pick writes nothing,
    // since the pick's result is ignored. The pick starts above the ground by 0.6 of the box
    // height: ground at 100 and a box of 180 give 208.
    mmPnt3<float> normal(0.0f, 0.0f, 1.0f);
    (void)picker->PickHeight(mmPnt3<float>(pose.position.x, pose.position.y, ground + 0.6f * height), normal,
                             sbPICK_CELL_HEIGHTS);
    const mmPnt3<float> angles = geVectorToAngles(normal);
    // Only the x and y angles follow the slope; the rotation about the vertical and the position
    // are handed back to Move as they were read.
    pose.rotation.x = angles.x;
    pose.rotation.y = angles.y;
    position->Move(pose, true);
}

void sacCoSimuActor::RestoreFaintPose()
{
    if (m_vitalState != sacVITAL_FAINTED && m_vitalState != sacVITAL_DEAD)
        return;
    sanCoAnimPlayer* player = AnimPlayer();
    if (!player)
        return;
    // Taken up at its last frame: the body is already lying (or lifted) where it was saved. No
    // cancel first: the jump applies to the player's pending request, which must be this one.
    if (m_vitalState == sacVITAL_FAINTED && IsCarried())
    {
        sanSAnimDscr lifted;
        lifted.file = LIFTED_BODY_ANIM;
        lifted.flags = 1; // held on its last frame: the body stays lifted until the carrier lays it down
        (void)player->PlayDescriptor(lifted);
    }
    else
    {
        sanSAnimDscr faint;
        // Leaving here when the tag is unknown also skips the jump below, which would otherwise
        // act on some other pending request.
        if (!player->FindAnimTag("FAINT", faint))
            return;
        (void)player->PlayTag("FAINT", POSTURE_BLEND_MS);
    }
    player->JumpPendingToEnd();
}

bool sacCoSimuActor::IsCarried() const
{
    if (!m_entity)
        return false;
    auto* position = GridPosition();
    if (!position)
        return false;
    // The carrier attaches the carried body to its own position.
    return position->GetParent() != 0;
}

// ---------------------------------------------------------------------------------------------------
// Passengers

bool sacCoSimuActor::IsPassenger(uint32_t uid) const
{
    return std::find(m_passengers.begin(), m_passengers.end(), uid) != m_passengers.end();
}

void sacCoSimuActor::RefreshEmbarkedCount() const
{
    // The count is stored in a byte, so it saturates: 300 passengers would be written as 255 and
    // not wrap round to 44.
    if (sacUnitCapacitiesSet* set = CapacitySet())
        set->nbEmbarkedEntities = static_cast<uint8_t>(std::min<size_t>(m_passengers.size(), 255));
}

bool sacCoSimuActor::Embark(weEntity* passenger)
{
    if (!IsVehicle() || !passenger || passenger == m_entity)
        return false;
    sacCoCapacity* riderCapacity = CapacityOf(passenger);
    if (!riderCapacity)
        return false;
    sacUnitCapacitiesSet* set = CapacitySet();
    if (!set)
        return false;
    const uint32_t uid = passenger->GetUID();
    // Tested before the capacity, so asking again for someone already aboard a full vehicle still
    // succeeds.
    if (IsPassenger(uid))
        return true;
    // Both the mirrored count and the list itself must be below the capacity, so a stale count
    // cannot let the list grow past it.
    if (set->nbEmbarkedEntities >= set->embarkCapacity || m_passengers.size() >= set->embarkCapacity)
        return false;
    if (m_active)
        m_active->Add(passenger, sacACTIVE_MOVE_OUT, 0);
    m_passengers.push_back(uid);
    RefreshEmbarkedCount();
    riderCapacity->SetEmbarked(true);
    return true;
}

bool sacCoSimuActor::Debark(weEntity* passenger)
{
    if (!IsVehicle() || !passenger)
        return false;
    const uint32_t uid = passenger->GetUID();
    if (!IsPassenger(uid))
    {
        // Nothing is removed, but the mirrored count is brought back in line with the list.
        RefreshEmbarkedCount();
        return true;
    }
    mmPnt3<float> free(0.0f, 0.0f, 0.0f);
    bool found = false;
    if (auto* commun = weComponentCast<sbCoCommunEntity>(m_entity->GetComponent(weCOMP_SB_COMMUN_ENTITY)))
    {
        kxVector<sbDummy*> dummies;
        commun->FindDummies(kxString("transport"), dummies);
        // The dummies are tried in the order FindDummies gives them, and the first one with a free
        // place nearby wins.
        for (sbDummy* dummy : dummies)
        {
            mmPnt3<float> at;
            dummy->GetWorldPosition(at);
            if (sbHookFindFreePosition(&free, at, DEBARK_DUMMY_RADIUS_CM, passenger))
            {
                found = true;
                break;
            }
        }
    }
    sbCoSimplePosition* vehiclePosition = PositionOf(m_entity);
    if (!found && vehiclePosition)
    {
        sbSPosition pose;
        vehiclePosition->GetPosition(pose);
        found = sbHookFindFreePosition(&free, pose.position, DEBARK_VEHICLE_RADIUS_CM, passenger);
    }
    if (!found)
    {
        kxERROR(kxERR_TRACE, "There is no way out for the passager");
        // Up to here nothing has been changed, so the passenger is still listed and marked
        // embarked, and Debark can simply be called again later.
        return false;
    }
    if (m_active)
        m_active->Add(passenger, sacACTIVE_SHOW, 0);
    // IsPassenger was true above, so the search finds an entry and the erase is valid. The others
    // keep their boarding order.
    m_passengers.erase(std::find(m_passengers.begin(), m_passengers.end(), uid));
    if (sbCoSimplePosition* position = PositionOf(passenger))
    {
        sbSPosition pose;
        position->GetPosition(pose);
        // The pose carries the place both as x and y and as a position, and both are written so
        // that they agree.
        pose.x = free.x;
        pose.y = free.y;
        pose.position = free;
        position->Place(pose);
    }
    RefreshEmbarkedCount();
    if (sacCoCapacity* capacity = CapacityOf(passenger))
        capacity->SetEmbarked(false);
    return true;
}

void sacCoSimuActor::DebarkAll()
{
    // Debark erases from m_passengers, so the loop runs over a copy. UIDs that no longer name an
    // entity are skipped and remain in the list.
    const kxVector<uint32_t> aboard = m_passengers;
    for (uint32_t uid : aboard)
        if (weEntity* passenger = sacCoUnit::s_FindEntity(uid))
            Debark(passenger);
}

// ---------------------------------------------------------------------------------------------------
// Record

bool sacCoSimuActor::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (version < FIRST_BLOCK_LEVEL)
        return weComponent::Serialize(stream, version);
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    // A block stored with version 0 has no unit type, and the current value is then kept.
    if (stored >= 1 && !stream.Move(m_unitType))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint32_t count = static_cast<uint32_t>(m_passengers.size());
    // The same call serves both directions: when writing, it stores the list size, and when
    // reading, it replaces that size with the recorded one.
    if (!stream.Move(count))
        return false;
    if (!reading)
    {
        for (uint32_t uid : m_passengers)
            if (!stream.Move(uid))
                return false;
        return wbSerializeTag(stream, wbTAG_END);
    }
    // Checked before the loop so that a damaged count cannot drive it: 1000 passengers need 4000
    // bytes left in the stream.
    if (!stream.CanRead(sizeof(uint32_t), count, "passengers"))
        return false;
    // The passengers are kept within the embark capacity, each once and only while in the level: the
    // embarked count is a byte, and a passenger listed twice or gone would be debarked twice or as
    // nothing.
    const sacUnitCapacitiesSet* set = CapacitySet();
    // The embark capacity must be in place before this read: without a capacity set the limit is 0
    // and all the recorded passengers are dropped.
    const uint32_t capacity = set ? set->embarkCapacity : 0;
    if (count > capacity)
        kxERROR(kxERR_FAILED, "Too many passengers (%u) for an embark capacity of %u", count, capacity);
    m_passengers.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t uid = 0;
        // The UID is read before deciding whether to keep it, so the surplus ones are consumed too
        // and the stream stands at the end tag afterwards.
        if (!stream.Move(uid))
            return false;
        if (m_passengers.size() >= capacity || IsPassenger(uid))
            continue;
        // The lookup happens during the read, so passengers must already be in the level when
        // their vehicle is loaded.
        if (!sacCoUnit::s_FindEntity(uid))
        {
            kxERROR(kxERR_FAILED, "Passenger %u is not in the level", uid);
            continue;
        }
        m_passengers.push_back(uid);
    }
    RefreshEmbarkedCount();
    ObserveLife(); // after a load as after a link, and still only once
    return wbSerializeTag(stream, wbTAG_END);
}
