#include "SIMU/SimuActor/sacCoSimuActor.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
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

sacCoCapacity* CapacityOf(weEntity* entity)
{
    return entity ? dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
}

sbCoSimplePosition* PositionOf(weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return dynamic_cast<sbCoSimplePosition*>(c);
}
} // namespace

void sacCoSimuActor::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
}

void sacCoSimuActor::Release()
{
    weComponent::Release();
    m_entity = nullptr;
    m_active = nullptr;
}

void sacCoSimuActor::Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active)
{
    Init(entity, props, typeId);
    m_active = active;
    if (!props)
        return;
    props->DeclareU32("UNIT", "State", &m_vitalState, 0x09, "Vital state");
    props->DeclareU32("UNIT", "Type", &m_unitType, 0x01, "Unit kind");
}

bool sacCoSimuActor::IsVehicle() const
{
    return m_entity && m_entity->GetType() == sbENTITY_FIREVEHICLE;
}

sacCoDamageState* sacCoSimuActor::DamageState() const
{
    return m_entity ? dynamic_cast<sacCoDamageState*>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
}

sacUnitCapacitiesSet* sacCoSimuActor::CapacitySet() const
{
    sacCoCapacity* capacity = CapacityOf(m_entity);
    return capacity ? capacity->GetUnitSet() : nullptr;
}

sanCoAnimPlayer* sacCoSimuActor::AnimPlayer() const
{
    return m_entity ? dynamic_cast<sanCoAnimPlayer*>(m_entity->GetComponent(weCOMP_SAN_ANIM_PLAYER)) : nullptr;
}

void sacCoSimuActor::PlayPosture(const char* tag) const
{
    if (sanCoAnimPlayer* player = AnimPlayer())
    {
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
    // The fire and smoke in reach are gathered here once the actors see the cells they stand in;
    // until then a step only regenerates.
    ApplyVitalEffects(sacVitalLosses{}, step->dt);
    CheckVitalState();
}

void sacCoSimuActor::ApplyVitalEffects(sacVitalLosses losses, float dt)
{
    sacUnitCapacitiesSet* set = CapacitySet();
    sacCoDamageState* damage = DamageState();
    if (!set || !damage)
        return;
    float L = losses.life;
    float S = losses.smokeStamina;
    const float H = losses.heatStamina;
    const float O = losses.oxygen;
    const float life = damage->GetLifePoints();

    const float regen = (set->staminaPoints > 0.0f && set->staminaPoints < life) ? dt * set->staminaRegen : 0.0f;
    const float resistRegen = (set->fireResistance < set->fireResistanceMax && set->fireResistanceRegen != 0.0f)
                                  ? dt * set->fireResistanceRegen
                                  : 0.0f;

    // Breathing: the reserve pays the oxygen while it can; what it cannot pay half costs stamina.
    sacCapacityReserve& reserve = set->reserve;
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

    const float before = set->staminaPoints;
    set->SetStaminaPoints(set->staminaPoints + regen);
    if (S > 0.0f)
        L += 0.5f * set->ConsumeStamina(S);
    if (H > 0.0f && !(set->fireResistance > 0.0f))
        L += 0.5f * set->ConsumeStamina(H);
    set->staminaPoints = std::min(set->staminaPoints, life);
    const float lost = std::max(before - set->staminaPoints, 0.0f);

    if (L > 0.0f)
    {
        L = std::min(L, life);
        damage->ApplyFireDamage(L, false);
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
    if (m_vitalState == sacVITAL_DEAD && state != sacVITAL_DEAD)
        return;
    if (state > sacVITAL_DEAD || state == 2)
        return;
    sacUnitCapacitiesSet* set = CapacitySet();
    sacCoDamageState* damage = DamageState();
    const uint32_t previous = m_vitalState;
    const bool person = !IsVehicle();
    const bool lying = previous == sacVITAL_FAINTED || previous == sacVITAL_DEAD;

    if (state == sacVITAL_NORMAL || state == sacVITAL_SHOCKED)
    {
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
        return;
    }

    if (state == sacVITAL_FAINTED)
    {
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
    if (state == sacVITAL_DEAD && !person)
        DebarkAll();
    if (person)
    {
        if (set)
            set->actions.couldBeRescue = state == sacVITAL_FAINTED;
        if (!lying)
            PlayPosture("FAINT");
    }
    if (m_active && m_entity)
        m_active->RemoveAll(m_entity);
}

// ---------------------------------------------------------------------------------------------------
// Passengers

bool sacCoSimuActor::IsPassenger(uint32_t uid) const
{
    return std::find(m_passengers.begin(), m_passengers.end(), uid) != m_passengers.end();
}

void sacCoSimuActor::RefreshEmbarkedCount() const
{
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
    if (IsPassenger(uid))
        return true;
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
        RefreshEmbarkedCount();
        return true;
    }
    mmPnt3<float> free(0.0f, 0.0f, 0.0f);
    bool found = false;
    if (auto* commun = dynamic_cast<sbCoCommunEntity*>(m_entity->GetComponent(weCOMP_SB_COMMUN_ENTITY)))
    {
        kxVector<sbDummy*> dummies;
        commun->FindDummies(kxString("transport"), dummies);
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
        return false;
    }
    if (m_active)
        m_active->Add(passenger, sacACTIVE_SHOW, 0);
    m_passengers.erase(std::find(m_passengers.begin(), m_passengers.end(), uid));
    if (sbCoSimplePosition* position = PositionOf(passenger))
    {
        sbSPosition pose;
        position->GetPosition(pose);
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
    if (stored >= 1 && !stream.Move(m_unitType))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint32_t count = static_cast<uint32_t>(m_passengers.size());
    if (!stream.Move(count))
        return false;
    if (!reading)
    {
        for (uint32_t uid : m_passengers)
            if (!stream.Move(uid))
                return false;
        return wbSerializeTag(stream, wbTAG_END);
    }
    if (!stream.CanRead(sizeof(uint32_t), count, "passengers"))
        return false;
    const sacUnitCapacitiesSet* set = CapacitySet();
    const uint32_t capacity = set ? set->embarkCapacity : 0;
    if (count > capacity)
        kxERROR(kxERR_FAILED, "Too many passengers (%u) for an embark capacity of %u", count, capacity);
    m_passengers.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t uid = 0;
        if (!stream.Move(uid))
            return false;
        if (m_passengers.size() >= capacity || IsPassenger(uid))
            continue;
        if (!sacCoUnit::s_FindEntity(uid))
        {
            kxERROR(kxERR_FAILED, "Passenger %u is not in the level", uid);
            continue;
        }
        m_passengers.push_back(uid);
    }
    RefreshEmbarkedCount();
    return wbSerializeTag(stream, wbTAG_END);
}
