#pragma once
// The simulation side of everything that lives, breathes and can be hurt (the base of the unit
// component weCOMP_SAC_UNIT): its vital state ("UNIT.State": normal, shocked, fainted, dead), the losses of
// stamina, breathing reserve and life that fire and smoke cause, and, for fire vehicles, the
// passengers aboard. The damage state, capacity set, position, animation player and common-entity
// components of the same entity are looked up when needed: a missing one skips what needs it.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuFire/sfiCoPoint.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <set>

class sacActiveEntityList;
class sacCoDamageState;
class sacUnitCapacitiesSet;
class sbCoEntityPosition;
class sanCoAnimPlayer;
class weEntity;
struct cglSFrameInfo;

// Vital states of an actor ("UNIT.State"); 2 is never used.
enum sacEVitalState : int32_t
{
    sacVITAL_NORMAL = 0,
    sacVITAL_SHOCKED = 1,
    sacVITAL_FAINTED = 3, // no stamina left
    sacVITAL_DEAD = 4,    // no life left; final
};

// The losses of one step gathered from the fire and smoke that reach an actor (points, already
// scaled by dt and the coefficients): only the largest of each kind counts.
struct sacVitalLosses
{
    float life = 0.0f;         // L
    float heatStamina = 0.0f;  // H
    float smokeStamina = 0.0f; // S
    float oxygen = 0.0f;       // O, paid from the breathing reserve
};

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) sacCoSimuActor : public weComponent
{
public:
    static constexpr uint8_t VERSION = 1;           // block version written
    static constexpr uint32_t FIRST_BLOCK_LEVEL = 10; // callers' versions below move the component only
    static constexpr float DEBARK_DUMMY_RADIUS_CM = 500.0f;
    static constexpr float DEBARK_VEHICLE_RADIUS_CM = 1000.0f;

    // Cell flags of the fire that reach actors: the heat of a burning hot point and of active smoke.
    static constexpr uint16_t HOT_POINT_HEAT_FLAG = sbCELL_FIRE_ZONE_2;
    static constexpr uint16_t SMOKE_POINT_HEAT_FLAG = sbCELL_FIRE_ZONE_4;
    static constexpr uint32_t CELL_ENTITY_WALK_MAX = 255;     // entities of one cell looked at
    static constexpr float REACH_RAISE_CM = 30.0f;            // both ends of the line of sight are raised

    sacCoSimuActor() = default;
    ~sacCoSimuActor() override;

    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override; // keeps the entity
    // Leaves the damage state's life observers and a civilian's state property, then forgets every
    // link.
    void Release() override;
    // The component link, then the life observer on the entity's damage state (once: linking or
    // loading again does not add a second one). The observer hands every life change to the
    // entity's explosion component, when it has one.
    void Link(uint32_t ownerUID) override;
    // Callers' versions below 10: the component part only. Otherwise BEGIN, version 1, the component
    // part, "UNIT.Type" (u32), the passenger count (u32) and their UIDs (u32 each), END. Reading keeps
    // at most the embark capacity of passengers and drops UIDs that name no level entity (both
    // reported); a count larger than the bytes left stops the read. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Init, keeps the active-entity list (null: no entries are made) and declares "UNIT.State"
    // (wpFLAG_LABEL | wpFLAG_HIDDEN; a civilian's wpFLAG_KEPT and observed: writing it runs
    // SetState) and "UNIT.Type" (wpFLAG_LABEL).
    virtual void Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active);
    // "UNIT.Type": a unit's kind (sacEUnitKind; the water canon and the water tower aim in their own
    // way), a civilian's kind; 0 without.
    int32_t GetKind() const { return static_cast<int32_t>(m_unitType); }
    void SetKind(int32_t kind) { m_unitType = static_cast<uint32_t>(kind); }
    // One simulation step: nothing for the dead; else the fire and smoke in reach are gathered, their
    // losses applied and the vital state checked.
    virtual void Update(const cglSFrameInfo* step);
    // The losses of one step of dt seconds from the fire and smoke that reach the actor: the active hot
    // and smoke points registered in the cells of its footprint (cells flagged HOT_POINT_HEAT_FLAG, and
    // for people also SMOKE_POINT_HEAT_FLAG) that reach the centre of its cell (a vehicle: its box) with
    // a clear line. Only the largest loss of each kind counts. Rebuilds the three reach sets and the
    // corrosive-smoke flag; no grid or capacity set gathers nothing.
    sacVitalLosses GatherFireEffects(float dt);
    // Turns one step's losses (dt seconds) into stamina, reserve, fire-resistance and life changes:
    // stamina regenerates while below life, the breathing reserve pays the oxygen (half of what it
    // cannot pay goes to the smoke loss), smoke and heat eat stamina (half of what stamina cannot
    // cover hurts life; heat costs nothing while fire resistance is left), stamina never ends above
    // life, and the life loss goes to the damage state as fire damage. Marks the entity hurt (kind 9)
    // while it loses anything and a fireman in heat danger (kind 4, 2 ticks).
    void ApplyVitalEffects(sacVitalLosses losses, float dt);
    // Firemen and civilians die without life and faint without stamina; vehicles only die.
    virtual void CheckVitalState();
    // Applies a vital state: the dead stay dead, 2 and values above 4 change nothing; 0 and 1
    // restore empty life and stamina; 3 and 4 empty the stamina (4 the life too) and clear the
    // entity's active entries; a dying vehicle lets its passengers out. People play the posture.
    void SetState(uint32_t state);
    // After a level load: a fainted or dead actor takes its lying pose again, at the last frame of
    // its "FAINT" posture (when its player knows the tag); a fainted body attached to a carrier takes
    // the last frame of the lifted body's animation instead.
    void RestoreFaintPose();
    bool IsCarried() const; // attached to another entity's position
    // Puts the actor on the ground under it, turned to the ground's normal; nothing without the
    // level's scene picker.
    void LayBodyOnGround();
    int32_t GetVitalState() const { return static_cast<int32_t>(m_vitalState); } // sacEVitalState
    void SetVitalState(int32_t state) { m_vitalState = static_cast<uint32_t>(state); } // raw, no effect

    void SetMode(uint8_t mode) { m_mode = mode; }
    uint8_t GetMode() const { return m_mode; }
    bool GetCorrosiveSmoke() const { return m_corrosiveSmoke; }

    // Passengers (vehicles only). Embark: false for a non-vehicle, a full vehicle (the capacity
    // set's "EmbarkCapacity") or a passenger that cannot ride (no capacity component); true at once
    // when aboard already; else the passenger is marked embarked, listed, and flagged to leave the
    // world (kind 10). Debark: true with nothing changed for a non-passenger; else a free place
    // within 500 cm of a "transport" dummy, then within 1000 cm of the vehicle; without one it is
    // reported and false; with one the passenger leaves the list, is put there (kind 11) and is no
    // longer embarked.
    virtual bool Embark(weEntity* passenger);
    virtual bool Debark(weEntity* passenger);
    void DebarkAll(); // every passenger it can place, in boarding order
    bool IsPassenger(uint32_t uid) const;
    const kxVector<uint32_t>& GetPassengers() const { return m_passengers; }

    weEntity* GetEntity() const { return m_entity; }
    bool IsVehicle() const;
    // Whether a fire or smoke point reaches the actor standing at centre within range: a vehicle's box
    // placed by its node meets the sphere of the range, anyone else stands within the range; and the
    // way from the point to the centre, both raised REACH_RAISE_CM, is clear (a hot point through
    // the entity pick, a smoke point through the line of sight).
    bool Reaches(const sfiCoPoint& point, float range, const mmPnt3<float>& centre, bool hot) const;
    // The hot point (its entity UID) that is electrocuting the actor, 0 for none; set and cleared by
    // the AI's electrocution task.
    uint32_t GetElectrocutingHotPoint() const { return m_electrocutingHotPoint; }
    void SetElectrocutingHotPoint(uint32_t uid) { m_electrocutingHotPoint = uid; }

    // The points that reached the actor in the last step, by kind of effect; ordered by owner UID.
    const sfiPointSet& GetHeatPoints() const { return m_heatPoints; }
    const sfiPointSet& GetSmokePoints() const { return m_smokePoints; }
    const sfiPointSet& GetLifeDamagePoints() const { return m_lifeDamagePoints; }
    // The civilians attached to a unit (kept by the actor manager), by UID.
    std::set<uint32_t>& GetAttachedCivilians() { return m_attachedCivilians; }
    const std::set<uint32_t>& GetAttachedCivilians() const { return m_attachedCivilians; }

protected:
    sacCoDamageState* DamageState() const;
    sacUnitCapacitiesSet* CapacitySet() const;
    sanCoAnimPlayer* AnimPlayer() const;
    void RefreshEmbarkedCount() const;
    void PlayPosture(const char* tag) const;
    sbCoEntityPosition* GridPosition() const;
    void ObserveLife();
    void StopObservingLife();
    static void s_OnLifeChanged(sacCoDamageState* state, bool stepChanged, void* user);
    static bool s_OnStateProperty(const kxString*, const kxString*, const void* value, void* user);

    uint32_t m_unitType = 0; // "UNIT.Type": the unit kind
    sacActiveEntityList* GetActiveList() const { return m_active; }

private:
    uint32_t m_electrocutingHotPoint = 0;
    weEntity* m_entity = nullptr; // not owned
    sacActiveEntityList* m_active = nullptr;
    // Read and written by every step: beside the component's first members, in one cache line.
    uint32_t m_vitalState = sacVITAL_NORMAL;
    uint8_t m_mode = 0;
    bool m_corrosiveSmoke = false;
    bool m_pointsHeld = false; // the point sets below may hold entries (a step clears them only then)
    kxVector<uint32_t> m_passengers; // UIDs, in boarding order
    sfiPointSet m_heatPoints;       // hot points whose heat reached the actor
    sfiPointSet m_smokePoints;      // smoke points that reached it
    sfiPointSet m_lifeDamagePoints; // hot points whose life damage reached it
    std::set<uint32_t> m_attachedCivilians;
    sacCoDamageState* m_observedLife = nullptr; // the damage state our life observer is on
};
