/*
 * Damage calls scale an amount by their coefficient, pass the resulting life points to
 * SetLifePoints and then count the loss; a change of the "LifePoints" property reaches the same
 * function through an observer. SetLifePoints compares the clamped value with the flags left by
 * its previous call, so a message or script goes out when a level is crossed and not again while
 * the entity stays beyond it. Serialize fills the fields directly and redoes just the damage step
 * and occupation, so loading life points runs no script.
 */
#include "SIMU/SimuActor/sacCoDamageState.h"

#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCapacitiesSet.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiActorCalls.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr uint32_t kScriptNameBytes = 256; // a script name with its terminator

// Items are left out: they can lose points and run their scripts, but send no injury, critical or
// killed message.
bool IsActor(uint16_t type)
{
    return type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
}

// One entity can hold entries of several kinds, such as damaged and countdown, so the kind must
// match too. The result points into the list itself.
sacActiveEntity* FindEntry(sacActiveEntityList* list, weEntity* entity, int32_t kind)
{
    if (!list || !entity)
        return nullptr;
    for (sacActiveEntity& e : list->GetEntries())
        if (e.object == entity && e.kind == kind)
            return &e;
    return nullptr;
}

// The fire's calls on damage states, filled whenever this component is linked in.
[[maybe_unused]] const bool s_fireCallsInstalled = [] {
    // The fire reaches damage states through this table, filled during static initialisation.
    // damageOf casts without a check, so its argument must be null or a damage state.
    sfiActorCalls& c = sfiGetActorCalls();
    c.damageOf = [](weComponent* component) { return static_cast<sacCoDamageState*>(component); };
    c.lifePoints = [](const sacCoDamageState* damage) { return damage->GetLifePoints(); };
    c.maxLifePoints = [](const sacCoDamageState* damage) { return damage->GetMaxLifePoints(); };
    c.applyHit = [](sacCoDamageState* damage, float amount, bool useCoefficient) {
        damage->ApplyHit(amount, useCoefficient);
    };
    c.applyFireDamage = [](sacCoDamageState* damage, float amount, bool useCoefficient) {
        damage->ApplyFireDamage(amount, useCoefficient);
    };
    return true;
}();
} // namespace

sacCoDamageState::sacCoDamageState()
{
    // The four elements must exist before Init, which hands their addresses to the property set;
    // resizing the vector later would leave those addresses dangling.
    m_thresholds.assign(THRESHOLD_COUNT, 0.0f);
}

void sacCoDamageState::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    if (props)
    {
        const char* G = "DAMAGE";
        props->DeclareF32(G, "LifePoints", &m_lifePoints, 0x10, "Life points");
        props->DeclareString(G, "On_LifePoints0_Script", &m_onLifePoints0Script, 0x10,
                             "Script launched when entity has reached 0 life points\nPrototype : void "
                             "Script_Name(EntityID)");
        props->DeclareString(G, "On_First_Damage_Script", &m_onFirstDamageScript, 0x10,
                             "Script launched when entity received first damage\nPrototype : void "
                             "Script_Name(EntityID)");
        props->DeclareBool(G, "AutoOccupation", &m_autoOccupation, 0,
                           "Wheter occupation should be unactivated when entity has reached 0 life points");
        props->DeclareF32(G, "MaxLifePoints", &m_maxLifePoints, 0, "Max life points");
        props->DeclareF32(G, "HitDamageCoef", &m_hitDamageCoef, 0, "Damage coef when hit");
        props->DeclareF32(G, "FireDamageCoef", &m_fireDamageCoef, 0, "Damage coef when is burn");
        props->DeclareF32(G, "ElectricDamageCoef", &m_electricDamageCoef, 0, "Damage coef when electrocuted");
        props->DeclareU32(G, "NbDamageSteps", &m_nbDamageSteps, 0, "Number of damage steps");
        props->DeclareU32(G, "CurrentDamageStep", &m_currentDamageStep, 0x01, "Current damage step");
        props->DeclareBool(G, "Carbonisable", &m_carbonisable, 0, "Carbonisable capability (vertex burning)");
        props->DeclareEnum(G, "DisplayDamageStatus", reinterpret_cast<uint32_t*>(&m_displayDamageStatus), 0,
                           "Display life points status :\nNever, when damaged, always");
        props->DeclareF32(G, "GaugeSizeMultiplier", &m_gaugeSizeMultiplier, 0,
                          "Multiplier used to compute gauge size on screen");
        props->DeclareU32(G, "ConfigFlags", &m_configFlags, 0x08, "Notify Config flags");
        for (uint32_t i = 0; i < THRESHOLD_COUNT; ++i)
        {
            char key[32];
            // Gives the keys DamageTresholdStep0 to DamageTresholdStep3. The spelling is part of
            // the property's name, so changing it would change the key.
            std::snprintf(key, sizeof key, "DamageTresholdStep%u", i);
            props->DeclareF32(G, key, &m_thresholds[i], 0, "Lifepoint threshold under which model have to switched");
        }
        props->AddObserver(G, "LifePoints", &s_OnLifePoints, this);
        props->AddObserver(G, "DisplayDamageStatus", &s_OnDisplayDamageStatus, this);
    }
    UpdateDamageStep();
    m_position = entity ? dynamic_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
}

void sacCoDamageState::Release()
{
    // The observers were added with this component as their user pointer, so they must be taken
    // off with the same callback and user, or a later property change would still call into it.
    if (wpPropertySet* props = GetPropertySet())
    {
        props->RemoveObserver("DAMAGE", "LifePoints", &s_OnLifePoints, this);
        props->RemoveObserver("DAMAGE", "DisplayDamageStatus", &s_OnDisplayDamageStatus, this);
    }
    weComponent::Release();
    m_position = nullptr;
}

void sacCoDamageState::SetDamageSteps(uint32_t count, const float thresholds[THRESHOLD_COUNT])
{
    // The count is kept as given, even above four, since UpdateDamageStep limits it. All four
    // thresholds are copied whatever the count, so the caller's array must hold four values.
    m_nbDamageSteps = count;
    for (uint32_t i = 0; i < THRESHOLD_COUNT; ++i)
        m_thresholds[i] = thresholds[i];
    UpdateDamageStep();
}

void sacCoDamageState::SetScripts(const char* onLifePoints0, const char* onFirstDamage)
{
    m_onLifePoints0Script = onLifePoints0 ? onLifePoints0 : "";
    m_onFirstDamageScript = onFirstDamage ? onFirstDamage : "";
}

bool sacCoDamageState::UnitCouldBeRescue() const
{
    const auto* set = m_capacitySet && m_capacitySet->IsUnitSet() ? static_cast<const sacUnitCapacitiesSet*>(m_capacitySet)
                                                                   : nullptr;
    return set && set->actions.couldBeRescue;
}

void sacCoDamageState::RunScript(const kxString& name)
{
    if (name.IsEmpty())
        return;
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (settings && !settings->CanRun(sbRUN_SCRIPTS))
        return; // mission scripts run on another peer
    cscScript* script = cscScript::s_Get();
    // The function is asked for by name with a single s32 parameter, which receives the owner UID.
    // Without a script engine the index is -1 too and ends in the same trace.
    kxVString types;
    types.push_back(kxString("s32"));
    const int32_t index = script ? script->FindFunction(name, types) : -1;
    if (index < 0)
    {
        kxERROR(kxERR_TRACE, "Script function '%s' not found", name.GetText());
        return;
    }
    int32_t owner = static_cast<int32_t>(m_ownerUID);
    script->CallFunction(index, nullptr, &owner);
}

// The order of the steps matters: a loss is noted against the old value, the new one is clamped,
// the three levels are checked against the last call's flags, and the observers come last, when
// step and occupation are up to date. One blow can cross all levels: a fireman at 100 of 100 set
// to -50 ends at 0 and gets the injury, critical and killed messages in that order, if his config
// flags and capacity set allow them.
void sacCoDamageState::SetLifePoints(float value)
{
    const uint16_t type = m_entity ? m_entity->GetType() : m_entityType;
    // Compared before clamping, so a hit on an entity already at 0 still marks it as damaged in
    // this step, although its points stay at 0.
    if (value < m_lifePoints)
    {
        m_damagedThisStep = 1;
        if (s_active && m_entity)
        {
            s_active->Add(m_entity, sacACTIVE_DAMAGED, reinterpret_cast<intptr_t>(this));
            if (m_displayDamageStatus != 0)
            {
                if (sacActiveEntity* gauge = FindEntry(s_active, m_entity, sacACTIVE_COUNTDOWN))
                    gauge->data = m_displayDamageStatus == 1 ? 2 : -1;
                else
                    s_active->Add(m_entity, sacACTIVE_COUNTDOWN, 0);
            }
        }
    }
    const float old = m_lifePoints;
    m_lifePoints = value;
    if (m_lifePoints < 0.0f)
        m_lifePoints = 0.0f;
    if (m_lifePoints > m_maxLifePoints)
        m_lifePoints = m_maxLifePoints;
    const bool changed = m_lifePoints != old;

    // First damage.
    bool firstSwitch = (m_configFlags & 0x02) != 0;
    // Bit 0x02 turns the first-damage notice on. An entity with a unit set must also have
    // couldBeRescue; for an item the bit decides alone.
    if (m_capacitySet && m_capacitySet->IsUnitSet())
        firstSwitch = firstSwitch && UnitCouldBeRescue();
    if (firstSwitch && m_lifePoints != m_maxLifePoints && !m_damaged)
    {
        if (IsActor(type))
            sbHookInjuryMessage(m_ownerUID);
        RunScript(m_onFirstDamageScript);
    }
    // Healing back to the maximum clears the flag, so the next loss counts as a first damage
    // again.
    m_damaged = m_lifePoints != m_maxLifePoints;

    // Critical level.
    if (!m_critical && m_lifePoints <= 0.2f * m_maxLifePoints && IsActor(type))
    {
        int32_t at[2] = {0, 0};
        if (m_position)
        {
            sbSPosition pose;
            m_position->GetPosition(pose);
            at[0] = static_cast<int32_t>(pose.position.x);
            at[1] = static_cast<int32_t>(pose.position.y);
        }
        if (type == sbENTITY_FIREMAN)
            sbHookVocalMessage("VOCAL_FIREMAN_CRITICAL", "&FiremanCritical", at);
        else if (type == sbENTITY_FIREVEHICLE)
            sbHookVocalMessage("VOCAL_VEHICLE_CRITICAL", "&VehicleCritical", at);
        else
            sbHookVocalMessage("VOCAL_CIVILIAN_CRITICAL", "&CivilianCritical", at);
    }
    // Kept for items too, and cleared once the points rise above a fifth of the maximum. With a
    // maximum of 250 an actor's message is due at 50 points or less, and is due again after a
    // recovery to 51.
    m_critical = 0.2f * m_maxLifePoints >= m_lifePoints;

    // Drop to 0.
    bool deathSwitch = (m_configFlags & 0x01) != 0;
    // Unlike the first-damage notice, this one holds only civilians to couldBeRescue; for firemen,
    // vehicles and items bit 0x01 decides alone.
    if (type == sbENTITY_CIVIL && m_capacitySet && m_capacitySet->IsUnitSet())
        deathSwitch = deathSwitch && UnitCouldBeRescue();
    if (deathSwitch && m_lifePoints <= 0.0f && !m_dead)
    {
        if (IsActor(type))
            sbHookKilledMessage(m_ownerUID);
        RunScript(m_onLifePoints0Script);
    }
    m_dead = m_lifePoints <= 0.0f;

    const uint32_t step = m_currentDamageStep;
    UpdateDamageStep();
    const bool stepChanged = step != m_currentDamageStep;
    // Works both ways: repair above 0 switches the occupation back on. The current state is asked
    // first, so the setter is called only when it differs.
    if (m_autoOccupation && m_position)
    {
        if (m_lifePoints <= 0.0f && m_position->IsOccupationActive())
            m_position->SetOccupationActive(false);
        else if (m_lifePoints > 0.0f && !m_position->IsOccupationActive())
            m_position->SetOccupationActive(true);
    }
    if (changed || stepChanged)
    {
        const kxVector<sacLifeObserver> observers = m_observers; // an observer may add another
        for (const sacLifeObserver& o : observers)
            o.callback(this, stepChanged, o.user);
    }
}

void sacCoDamageState::CountLoss(float amount)
{
    if (amount <= 0.0f)
        return;
    m_damagedThisStep = 1;
    if (m_totals)
        m_totals->Add(m_entity ? m_entity->GetType() : m_entityType, amount);
}

void sacDamageTotals::Add(uint16_t entityType, float amount)
{
    if (amount <= 0.0f)
        return;
    if (entityType == sbENTITY_FIREMAN)
        firemenWounds += amount;
    else if (entityType == sbENTITY_FIREVEHICLE)
        vehicleDamages += amount;
}

// With a coefficient of 0.5, a hit of 10 on 50 points leaves 45 and counts a loss of 5. An amount
// of -10 without the coefficient gives 60, if the maximum allows it, and counts nothing.
void sacCoDamageState::ApplyHit(float amount, bool useCoefficient)
{
    if (useCoefficient)
        amount *= m_hitDamageCoef;
    SetLifePoints(m_lifePoints - amount);
    CountLoss(amount);
}

// ApplyHit is told not to use its coefficient, or the hit coefficient would scale the fire damage
// a second time. An amount of 10 with a fire coefficient of 0.5, of which the unit set absorbs 2,
// costs 3 points.
void sacCoDamageState::ApplyFireDamage(float amount, bool useCoefficient)
{
    if (useCoefficient)
        amount *= m_fireDamageCoef;
    if (m_capacitySet && m_capacitySet->IsUnitSet())
        amount = static_cast<sacUnitCapacitiesSet*>(m_capacitySet)->AbsorbFireDamage(amount);
    ApplyHit(amount, false);
}

void sacCoDamageState::ApplyElectricDamage(float amount, bool useCoefficient)
{
    if (useCoefficient)
        amount *= m_electricDamageCoef;
    if (amount > 0.0f)
        m_damagedThisStep = 1;
    SetLifePoints(m_lifePoints - amount);
    CountLoss(amount);
}

// Status 1 removes an existing gauge entry as status 0 does, but the next loss adds one again
// through SetLifePoints. The status is stored even when there is no list or entity to update.
void sacCoDamageState::SetDisplayDamageStatus(int32_t status)
{
    m_displayDamageStatus = status;
    if (!s_active || !m_entity)
        return;
    if (sacActiveEntity* gauge = FindEntry(s_active, m_entity, sacACTIVE_COUNTDOWN))
    {
        if (status == 2)
            gauge->data = -1;
        else if (status == 0 || status == 1)
            s_active->Remove(m_entity, sacACTIVE_COUNTDOWN);
    }
    else if (status == 2)
        s_active->Add(m_entity, sacACTIVE_COUNTDOWN, -1);
}

// Later thresholds win over earlier ones, so they work as steps when sorted from high to low. With
// three steps at 75, 50 and 25, 30 points give step 1. Both 60 and 80 points give step 0, which is
// also the starting value.
void sacCoDamageState::UpdateDamageStep()
{
    m_currentDamageStep = 0;
    // The class file names the number of steps; there are never more than four thresholds.
    const uint32_t steps = std::min<uint32_t>(m_nbDamageSteps, static_cast<uint32_t>(m_thresholds.size()));
    for (uint32_t i = 0; i < steps; ++i)
        if (m_lifePoints < m_thresholds[i])
            m_currentDamageStep = i;
}

void sacCoDamageState::AddLifeObserver(sacLifeObserver::Callback callback, void* user)
{
    // A null callback is dropped here, because SetLifePoints calls the entries without testing
    // them.
    if (callback)
        m_observers.push_back({callback, user});
}

bool sacCoDamageState::RemoveLifeObserver(sacLifeObserver::Callback callback, void* user)
{
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
        if (it->callback == callback && it->user == user)
        {
            m_observers.erase(it);
            return true;
        }
    return false;
}

// The actor is set to normal before SetLifePoints runs its scripts and observers. Positive life
// points are not enough for that: with 0 stamina points the vital state stays as it is.
bool sacCoDamageState::s_OnLifePoints(const kxString*, const kxString*, const void* value, void* user)
{
    auto* self = static_cast<sacCoDamageState*>(user);
    const float v = *static_cast<const float*>(value);
    weEntity* entity = self->m_entity;
    const uint16_t type = entity ? entity->GetType() : 0;
    if (v > 0.0f && IsActor(type))
    {
        const auto* capacity = static_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
        auto* actor = dynamic_cast<sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_UNIT));
        if (set && set->staminaPoints > 0.0f && actor)
            actor->SetVitalState(sacVITAL_NORMAL);
    }
    self->SetLifePoints(v);
    return true;
}

bool sacCoDamageState::s_OnDisplayDamageStatus(const kxString*, const kxString*, const void* value, void* user)
{
    static_cast<sacCoDamageState*>(user)->SetDisplayDamageStatus(*static_cast<const int32_t*>(value));
    return true;
}

bool sacCoDamageState::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (version < 2)
        return true; // an entity record of that age holds no damage block
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    // The tests on v below follow the order of the fields in the stream, so a new field needs a
    // higher version and its own test. Once ok is false, no further field is moved.
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v))
        return false;
    bool ok = true;
    if (v > 2)
    {
        ok = stream.Move(m_lifePoints) && stream.Move(m_maxLifePoints) && stream.Move(m_hitDamageCoef);
        ok = ok && (v <= 4 || stream.Move(m_fireDamageCoef));
        ok = ok && stream.Move(m_nbDamageSteps) && stream.MoveBool(m_carbonisable);
        // Versions 3 to 7 hold four thresholds without a count, followed by 8 bytes that are
        // passed over.
        if (ok && v < 8)
        {
            for (uint32_t i = 0; ok && i < THRESHOLD_COUNT; ++i)
                ok = stream.Move(m_thresholds[i]);
            ok = ok && stream.Skip(8);
        }
        else if (ok)
        {
            uint32_t count = THRESHOLD_COUNT;
            // Values beyond the fourth are skipped so that the next field is read from the right
            // place: a count of 6 fills four thresholds and skips 8 bytes. With fewer than four,
            // the remaining thresholds keep their values.
            ok = stream.Move(count) && stream.CanRead(4, count, "damage thresholds");
            if (ok && reading && count > THRESHOLD_COUNT)
                kxERROR(kxERR_FAILED, "Too many damage thresholds (%u): %u kept", count, THRESHOLD_COUNT);
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = i < THRESHOLD_COUNT ? stream.Move(m_thresholds[i]) : stream.Skip(4);
        }
    }
    if (ok && v > 3)
    {
        // The status takes one byte in the stream. Up to version 10 a value other than 0 is read
        // as 1, so a stored 2 becomes "when damaged". The setter is used so that the gauge entry
        // follows.
        uint8_t status = static_cast<uint8_t>(m_displayDamageStatus);
        ok = stream.Move(status);
        if (ok && reading)
            SetDisplayDamageStatus(v <= 10 && status != 0 ? 1 : status);
    }
    ok = ok && (v <= 5 || (stream.MoveText(m_onLifePoints0Script, kScriptNameBytes, "On_LifePoints0_Script") &&
                           stream.MoveBool(m_dead)));
    ok = ok && (v <= 6 || stream.MoveBool(m_autoOccupation));
    ok = ok && (v <= 8 || stream.Move(m_electricDamageCoef));
    ok = ok && (v <= 9 || (stream.MoveText(m_onFirstDamageScript, kScriptNameBytes, "On_First_Damage_Script") &&
                           stream.MoveBool(m_damaged)));
    ok = ok && (v <= 11 || stream.Move(m_gaugeSizeMultiplier));
    if (!ok)
        return false;
    if (reading)
    {
        if (m_gaugeSizeMultiplier == 0.0f)
            m_gaugeSizeMultiplier = 1.0f;
        // The step is not part of the block, so it is worked out from the loaded points and
        // thresholds. The occupation is matched here because loaded points do not pass through
        // SetLifePoints.
        UpdateDamageStep();
        if (m_autoOccupation && m_position)
        {
            if (m_lifePoints <= 0.0f && m_position->IsOccupationActive())
                m_position->SetOccupationActive(false);
            else if (m_lifePoints > 0.0f && !m_position->IsOccupationActive())
                m_position->SetOccupationActive(true);
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
