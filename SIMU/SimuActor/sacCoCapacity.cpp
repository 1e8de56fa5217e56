/*
 * Gives an entity its capacity set and answers from it which commands the entity can carry out and
 * which can be aimed at it. Init picks the set by entity type, declares it and observes the
 * stamina property; Release takes the observer away before it deletes the set. The accessors view
 * the one owned set by its kind and give null for the other kind. CanDoCommand asks about the
 * entity that acts, CanBeCommandTarget about the one acted upon, and both leave the set unchanged.
 * Stamina changes come in through the observer, which may also set the unit's vital state.
 */
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "WORLD/WorldEntity/weComponentCast.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cstring>
#include <strings.h>

namespace
{
bool Is(const char* name, const char* command)
{
    return strcasecmp(name, command) == 0; // ASCII letters only
}

// Null for a null entity, and also when the component stored there is not a sacCoUnit, so results
// must be checked.
sacCoUnit* UnitOf(weEntity* entity)
{
    return entity ? weComponentCast<sacCoUnit>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
}

// Without a point there is nothing to test and the answer is true. With a point, the entity needs
// a unit component whose pick box of the given number contains it.
bool Reach(weEntity* entity, const mmPnt3<float>* point, int32_t box)
{
    if (!point)
        return true;
    const sacCoUnit* unit = UnitOf(entity);
    return unit && unit->IsPointInPickBox(*point, box);
}
} // namespace

sacCoCapacity::~sacCoCapacity()
{
    delete m_set;
}

void sacCoCapacity::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    // A repeated Init replaces the set, so the old one is deleted first.
    delete m_set;
    m_set = nullptr;
    const uint16_t type = entity ? entity->GetType() : 0;
    if (type == sbENTITY_ITEM)
        m_set = new sacItemCapacitiesSet();
    else if (type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL)
        m_set = new sacUnitCapacitiesSet();
    else
    {
        // An entity of another type ends up without a set. The accessors then return null and both
        // command gates answer false.
        kxERROR(kxERR_FAILED, "sacCoCapacity::Create : Unknown entity type");
        return; // no set to declare
    }
    m_set->Declare(entity, props, typeId);
    // This must follow Declare, because GetPropertySet is null until Declare has stored the
    // property set. Only unit sets are observed.
    if (m_set->IsUnitSet() && m_set->GetPropertySet())
        m_set->GetPropertySet()->AddObserver("CAPACITIES_PROPS", "StaminaPoints", &s_OnStaminaPoints, this);
    weComponent* position = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    if (!position && entity)
        position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    m_position = static_cast<sbCoSimplePosition*>(position);
}

void sacCoCapacity::Release()
{
    // The property set is reached through m_set, so the observer must go before the set is
    // deleted. The arguments repeat those of Init.
    if (m_set && m_set->IsUnitSet() && m_set->GetPropertySet())
        m_set->GetPropertySet()->RemoveObserver("CAPACITIES_PROPS", "StaminaPoints", &s_OnStaminaPoints, this);
    delete m_set;
    // Clearing the pointer keeps the destructor from deleting the set a second time.
    m_set = nullptr;
    m_position = nullptr;
    weComponent::Release();
}

bool sacCoCapacity::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    // Only a version 0 record holds the capacity set inside the block of the component; later ones
    // go straight to the END tag.
    if (stored == 0 && m_set && !m_set->Serialize(stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

// Called with a float in value and, in user, the component that Init registered. The value may be
// altered before it reaches the unit set.
bool sacCoCapacity::s_OnStaminaPoints(const kxString*, const kxString*, const void* value, void* user)
{
    auto* self = static_cast<sacCoCapacity*>(user);
    sacUnitCapacitiesSet* set = self->GetUnitSet();
    if (!set)
        return true;
    float v = *static_cast<const float*>(value);
    const uint16_t type = self->m_entity ? self->m_entity->GetType() : 0;
    // Only a positive value for a fireman or civilian can change the vital state. A vehicle's
    // value, or one of 0 or less, is passed on as it came.
    if (v > 0.0f && (type == sbENTITY_FIREMAN || type == sbENTITY_CIVIL))
    {
        const auto* damage =
            static_cast<const sacCoDamageState*>(self->m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        // With 30 life points, a new stamina of 50 sets the unit to normal and is kept; with 0
        // life points it becomes 0. An entity without a damage component is treated like a dead
        // one.
        if (damage && damage->GetLifePoints() > 0.0f)
        {
            if (sacCoUnit* unit = UnitOf(self->m_entity))
                unit->SetVitalState(sacVITAL_NORMAL);
        }
        else
            v = 0.0f; // the dead do not get up
    }
    set->SetStaminaPoints(v);
    return true;
}

// The cast relies on the kind stored in the set: Init creates the unit class for one kind and the
// item class for the other.
sacUnitCapacitiesSet* sacCoCapacity::GetUnitSet() const
{
    return m_set && m_set->IsUnitSet() ? static_cast<sacUnitCapacitiesSet*>(m_set) : nullptr;
}

sacItemCapacitiesSet* sacCoCapacity::GetItemSet() const
{
    return m_set && !m_set->IsUnitSet() ? static_cast<sacItemCapacitiesSet*>(m_set) : nullptr;
}

sacCapacityReserve* sacCoCapacity::GetReserve() const
{
    if (sacUnitCapacitiesSet* unit = GetUnitSet())
        return &unit->reserve;
    if (sacItemCapacitiesSet* item = GetItemSet())
        return &item->reserve;
    return nullptr;
}

bool sacCoCapacity::IsEmbarked() const
{
    const sacUnitCapacitiesSet* set = GetUnitSet();
    return set && set->embarked;
}

void sacCoCapacity::SetEmbarked(bool on)
{
    if (sacUnitCapacitiesSet* set = GetUnitSet())
        set->embarked = on;
}

// Without a reserve the answer is 0, which is also the code for water, so the result alone cannot
// tell the two apart.
int32_t sacCoCapacity::GetFireAgent() const
{
    const sacCapacityReserve* reserve = GetReserve();
    return reserve ? reserve->fireAgent : 0;
}

void sacCoCapacity::SetFireAgent(int32_t agent)
{
    if (sacCapacityReserve* reserve = GetReserve())
        reserve->fireAgent = agent;
}

// Null unless the table is complete, so a caller holding the pointer can read EFFICIENCY_COUNT
// entries. The memory stays with the reserve.
const float* sacCoCapacity::GetEfficiencyTable() const
{
    const sacCapacityReserve* reserve = GetReserve();
    return reserve && reserve->efficiencies.size() >= EFFICIENCY_COUNT ? reserve->efficiencies.data() : nullptr;
}

void sacCoCapacity::SetEfficiency(uint32_t index, float value)
{
    sacCapacityReserve* reserve = GetReserve();
    // An index past the table is ignored; the table does not grow, so a reserve with an empty one
    // takes no values.
    if (reserve && index < reserve->efficiencies.size())
        reserve->efficiencies[index] = value;
}

// ---------------------------------------------------------------------------------------------------
// Gates
// ---------------------------------------------------------------------------------------------------

bool sacCoCapacity::CanDoCommand(const char* name) const
{
    const sacUnitCapacitiesSet* set = GetUnitSet();
    if (!name || !set)
        return false;
    const sacCapacityActions& a = set->actions;
    const uint16_t type = m_entity ? m_entity->GetType() : 0;
    const sacCoUnit* unit = UnitOf(m_entity);
    // Without a unit component kind is -1 and unit is null. The kind tests below therefore stand
    // ahead of the calls on unit, and that order must stay.
    const int32_t kind = unit ? unit->GetKind() : -1;
    if (Is(name, "CmdMoveTo") && a.canMove)
        return true;
    if (kind == sacUNIT_KIND_WATER_TOWER && Is(name, "CmdStopWaterTower"))
        return true;
    if (Is(name, "CmdDeployCanon") && kind == sacUNIT_KIND_WATER_CANON)
        return unit->HasWaterCanon();
    // Needs a canon that is already deployed, while CmdDeployCanon above needs only the canon.
    if (Is(name, "CmdDeployWaterWall") && kind == sacUNIT_KIND_WATER_CANON)
        return unit->HasWaterCanon() && unit->IsWaterCanonDeployed();
    if (Is(name, "CmdEscape"))
        return true;
    if (Is(name, "CmdMoveToAmbulance"))
        return type != sbENTITY_FIREVEHICLE;
    if (Is(name, "CmdDeployLadder") && type == sbENTITY_FIREVEHICLE && kind == sacUNIT_KIND_LADDER_VEHICLE && unit->HasLadder())
        return true;
    if ((Is(name, "CmdTeleport") || Is(name, "CmdLadder") || Is(name, "CmdStaticLadder")) && a.canLadder)
        return true;
    // A fireman carrying something may do nothing beyond this point except drop it. Moving,
    // escaping, going to the ambulance and the ladder commands are tested above and so stay open
    // to him; moving this test up would block them.
    const bool carrying = type == sbENTITY_FIREMAN && unit && unit->GetCarriedEntity() != 0;
    if (carrying)
        return Is(name, "CmdDrop");
    if ((type == sbENTITY_FIREMAN && Is(name, "CmdEmbark")) || (type == sbENTITY_FIREVEHICLE && Is(name, "CmdDebark")))
        return true;
    // The commands left need their own flag, and some also the right type. One flag, canResupply,
    // allows CmdResupply to a fireman and CmdResupplyVehicle to a vehicle. CmdHeal stays refused
    // to a vehicle even when canHeal is set.
    return (Is(name, "CmdUse") && a.canUse) || (Is(name, "CmdRepair") && a.canRepair) ||
           (Is(name, "CmdSenseVictim") && a.canSenseVictim) || (Is(name, "CmdDemolish") && a.canDemolish) ||
           (Is(name, "CmdDetoxify") && a.canDetoxify) || (Is(name, "CmdExtricate") && a.canExtricate) ||
           (Is(name, "CmdGrapplin") && a.canGrapplin) || (Is(name, "CmdBreak") && a.canBreak) ||
           (Is(name, "CmdCarry") && a.canCarry) ||
           ((Is(name, "CmdForceWatering") || Is(name, "CmdAttackFire")) && a.canAttackFire) ||
           (Is(name, "CmdResupply") && a.canResupply && type == sbENTITY_FIREMAN) ||
           (Is(name, "CmdResupplyVehicle") && a.canResupply && type == sbENTITY_FIREVEHICLE) ||
           (Is(name, "CmdRescue") && a.canRescue) || (Is(name, "CmdHeal") && type == sbENTITY_FIREMAN && a.canHeal);
}

bool sacCoCapacity::CanBeCommandTarget(const char* name, const mmPnt3<float>* point) const
{
    if (!name || !m_set)
        return false;
    // Case matters here, unlike in CanDoCommand: "cmduse" matches no command.
    auto is = [name](const char* command) { return std::strcmp(name, command) == 0; };
    if (const sacItemCapacitiesSet* item = GetItemSet())
    {
        const sacCapacityReserve& r = item->reserve;
        if (is("CmdUse"))
            return item->couldBeUse;
        // The radius separates the two kinds of supplier: a power of 20 with radius 500 serves
        // vehicles, and the same power with radius 0 answers CmdResupply instead.
        if (is("CmdResupplyVehicle"))
            return r.resupplyRadius != 0.0f && r.resupplyPower != 0.0f;
        if (is("CmdResupply"))
            return r.resupplyPower != 0.0f && r.resupplyRadius == 0.0f;
        if (is("CmdCarry"))
            return item->couldBeCarry;
        if (is("CmdDeployLadder"))
            return item->couldBeLadder;
        if (is("CmdBreak"))
            return item->couldBeBreak;
        if (is("CmdRepair"))
            return item->couldBeRepair;
        if (is("CmdExtricate"))
            return item->couldBeExtricate;
        if (is("CmdDemolish"))
            return item->couldBeDemolish;
        if (is("CmdDetoxify"))
            return item->couldBeDetoxify;
        if (is("CmdRescue"))
            return item->couldBeRescue;
        if (is("CmdHeal"))
            return item->couldBeHeal;
        if (is("CmdStaticLadder"))
            return item->couldBeClimb;
        // The item must be climbable, and either it or its parent must have a teleport component.
        // A parent id of 0 means there is no parent to look up.
        if (is("CmdTeleport"))
        {
            if (!item->couldBeClimb || !m_entity)
                return false;
            if (m_entity->GetComponent(weCOMP_SAC_TELEPORT))
                return true;
            const auto* position =
                dynamic_cast<const sbCoEntityPosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
            weEntity* parent = position && position->GetParent() ? sacCoUnit::s_FindEntity(position->GetParent())
                                                                 : nullptr;
            return parent && parent->GetComponent(weCOMP_SAC_TELEPORT);
        }
        return false;
    }
    // The set cannot be null here: m_set was checked above, and GetItemSet returned null, which
    // leaves only the unit kind.
    const sacUnitCapacitiesSet* set = GetUnitSet();
    const sacCapacityReserve& r = set->reserve;
    const uint16_t type = m_entity ? m_entity->GetType() : 0;
    const sacCoUnit* unit = UnitOf(m_entity);
    if (is("CmdResupplyVehicle") && r.resupplyPower != 0.0f && r.resupplyRadius != 0.0f)
        return Reach(m_entity, point, 0);
    if (is("CmdResupply") && r.resupplyPower != 0.0f && r.resupplyRadius == 0.0f)
        return Reach(m_entity, point, 0);
    if (is("CmdLadder") && type == sbENTITY_FIREVEHICLE)
        return unit && unit->GetKind() == sacUNIT_KIND_LADDER_VEHICLE && unit->HasLadder() && unit->IsLadderDeployed() &&
               Reach(m_entity, point, 2);
    // A rescue target must not be a vehicle, must have no parent and must still have life points.
    // A civilian then qualifies at any stamina, a fireman only at 0 or less: 40 life and 0 stamina
    // pass, 40 life and 10 stamina do not.
    if (is("CmdRescue") && set->actions.couldBeRescue)
    {
        if (type == sbENTITY_FIREVEHICLE || !m_entity)
            return false;
        const auto* position =
            dynamic_cast<const sbCoEntityPosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
        if (position && position->GetParent() != 0)
            return false;
        const auto* damage = static_cast<const sacCoDamageState*>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        if (!damage || damage->GetLifePoints() <= 0.0f)
            return false;
        return type == sbENTITY_CIVIL || set->staminaPoints <= 0.0f;
    }
    // The point is not looked at for healing, so it does not matter where on the unit it lies.
    if ((type == sbENTITY_FIREMAN || type == sbENTITY_CIVIL) && is("CmdHeal") && set->actions.couldBeHeal)
        return true;
    // For a vehicle, canHeal marks it as a place to bring people to, not as one that can carry out
    // CmdHeal.
    if (type == sbENTITY_FIREVEHICLE && is("CmdMoveToAmbulance") && set->actions.canHeal)
        return Reach(m_entity, point, 0);
    if (type == sbENTITY_FIREMAN && is("CmdDrop"))
        return unit && unit->GetCarriedEntity() != 0 && Reach(m_entity, point, 1);
    if (type == sbENTITY_FIREMAN && is("CmdDeployCanon"))
        return unit && unit->GetKind() == sacUNIT_KIND_WATER_CANON;
    // A vehicle with 3 of 4 places taken can still be boarded; a full one falls through to false.
    // This returns for every command name, so a further vehicle command has to be tested above it.
    if (type == sbENTITY_FIREVEHICLE && set->nbEmbarkedEntities < set->embarkCapacity)
        return is("CmdEmbark") && !(unit && unit->IsFakeUnit()) && Reach(m_entity, point, 1);
    return false;
}
