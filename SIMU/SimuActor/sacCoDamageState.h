#pragma once
// The damage state (component weCOMP_SAC_DAMAGE_STATE) of items, firemen, vehicles and civilians:
// their life points, the one place through which they change. Fire, hits and electricity remove
// points (each with its own coefficient), healing and repair add them, scripts set them. Crossing
// fixed levels fires the notifications the game hangs on: the first damage (interface injury
// message and the entity's "On_First_Damage_Script"), the critical level of 20 % of the maximum (a
// voice message) and the drop to 0 (killed message and "On_LifePoints0_Script"). It also picks the
// damaged model (damage step), switches the grid occupation off when the entity is destroyed, keeps
// the life gauge shown through the active-entity list and tells its life observers. The points lost
// by firemen and by vehicles add up in the mission totals of the world the state belongs to.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacActiveEntityList;
class sacCapacitiesSet;
class sacCoDamageState;
class sbCoEntityPosition;

// The mission totals of one world (held by its actor manager): life points lost by firemen and by
// fire vehicles since the mission started.
struct sacDamageTotals
{
    float firemenWounds = 0.0f;
    float vehicleDamages = 0.0f;
    // Adds a positive amount to the total of the entity type (13 firemen, 14 vehicles; others none).
    void Add(uint16_t entityType, float amount);
};

// Called with (damage state, whether the damage step changed, user) after each change.
struct sacLifeObserver
{
    using Callback = void (*)(sacCoDamageState* state, bool stepChanged, void* user);
    Callback callback;
    void* user;
};

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) sacCoDamageState : public weComponent
{
public:
    static constexpr uint8_t VERSION = 12;
    static constexpr uint32_t THRESHOLD_COUNT = 4;

    sacCoDamageState(); // every value 0, notifications all on (255), gauge factor 1

    // Declares the "DAMAGE" properties, observes "LifePoints" and "DisplayDamageStatus", computes the
    // damage step and finds the position component.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    // Nothing below the caller's version 2; else BEGIN, version 12, the fields of every version up to
    // the stored one, END. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    void SetCapacitySet(sacCapacitiesSet* set) { m_capacitySet = set; }
    // The central change: clamped into [0, maximum]; notifications, damage step, occupation, observers.
    void SetLifePoints(float value);
    // amount x coefficient when asked; a positive amount counts into the mission totals, a negative
    // one heals.
    void ApplyHit(float amount, bool useCoefficient);
    // The unit's fire resistance absorbs first; the rest as a hit.
    void ApplyFireDamage(float amount, bool useCoefficient);
    void ApplyElectricDamage(float amount, bool useCoefficient);
    // 0 never, 1 when damaged, 2 always: the gauge entry of the active-entity list follows.
    void SetDisplayDamageStatus(int32_t status);
    void UpdateDamageStep(); // the last threshold the life points are below
    void AddLifeObserver(sacLifeObserver::Callback callback, void* user); // appended, even twice
    // Removes the first observer with that callback and user; false when none.
    bool RemoveLifeObserver(sacLifeObserver::Callback callback, void* user);
    uint32_t GetLifeObserverCount() const { return static_cast<uint32_t>(m_observers.size()); }
    float GetFireDamageCoef() const { return m_fireDamageCoef; }
    float GetHitDamageCoef() const { return m_hitDamageCoef; }
    void SetFireDamageCoef(float coef) { m_fireDamageCoef = coef; }
    void SetHitDamageCoef(float coef) { m_hitDamageCoef = coef; }

    float GetLifePoints() const { return m_lifePoints; }
    float GetMaxLifePoints() const { return m_maxLifePoints; }
    void SetMaxLifePoints(float points) { m_maxLifePoints = points; }
    void SetCoefficients(float hit, float fire, float electric)
    {
        m_hitDamageCoef = hit;
        m_fireDamageCoef = fire;
        m_electricDamageCoef = electric;
    }
    void SetDamageSteps(uint32_t count, const float thresholds[THRESHOLD_COUNT]);
    uint32_t GetCurrentDamageStep() const { return m_currentDamageStep; }
    uint32_t GetNbDamageSteps() const { return m_nbDamageSteps; }
    void SetScripts(const char* onLifePoints0, const char* onFirstDamage);
    void SetConfigFlags(uint32_t flags) { m_configFlags = flags; }
    void SetAutoOccupation(bool on) { m_autoOccupation = on; }
    int32_t GetDisplayDamageStatus() const { return m_displayDamageStatus; }
    float GetGaugeSizeMultiplier() const { return m_gaugeSizeMultiplier; }
    bool IsCarbonisable() const { return m_carbonisable; }
    uint8_t GetDamagedThisTick() const { return m_damagedThisStep; }
    bool IsDamaged() const { return m_damaged; } // set by the first damage
    void SetDamagedThisTick(uint8_t flag) { m_damagedThisStep = flag; }
    uint8_t GetHurtBySurroundings() const { return m_hurtBySurroundings; }
    void SetHurtBySurroundings(uint8_t flag) { m_hurtBySurroundings = flag; }

    // The active-entity list of the actors (set by the actor manager; null: no entries).
    static void s_SetActiveEntityList(sacActiveEntityList* list) { s_active = list; }
    static sacActiveEntityList* s_GetActiveEntityList() { return s_active; }
    // The totals the state's losses count in (its actor manager's; null: counted nowhere).
    void SetTotals(sacDamageTotals* totals) { m_totals = totals; }
    sacDamageTotals* GetTotals() const { return m_totals; }

private:
    void CountLoss(float amount);
    void RunScript(const kxString& name);
    bool UnitCouldBeRescue() const; // false without a unit set
    static bool s_OnLifePoints(const kxString*, const kxString*, const void* value, void* user);
    static bool s_OnDisplayDamageStatus(const kxString*, const kxString*, const void* value, void* user);

    // Read and written by every simulation step of every unit and civilian: first, in one cache line.
    float m_lifePoints = 0.0f;
    float m_maxLifePoints = 0.0f;
    float m_hitDamageCoef = 0.0f;
    float m_electricDamageCoef = 0.0f;
    float m_fireDamageCoef = 0.0f;
    bool m_dead = false;
    bool m_damaged = false;
    bool m_autoOccupation = false;
    uint8_t m_damagedThisStep = 0;
    uint8_t m_hurtBySurroundings = 0;
    bool m_critical = false;
    kxVector<sacLifeObserver> m_observers;
    sacCapacitiesSet* m_capacitySet = nullptr;
    weEntity* m_entity = nullptr;
    uint32_t m_nbDamageSteps = 0;
    uint32_t m_currentDamageStep = 0;
    kxVector<float> m_thresholds;
    bool m_carbonisable = false;
    kxString m_onLifePoints0Script;
    kxString m_onFirstDamageScript;
    uint32_t m_configFlags = 255;
    float m_gaugeSizeMultiplier = 1.0f;
    sbCoEntityPosition* m_position = nullptr;
    int32_t m_displayDamageStatus = 0;
    sacDamageTotals* m_totals = nullptr; // not owned

    static inline sacActiveEntityList* s_active = nullptr;
};
