#pragma once
// The simulation side of a unit (the base of the unit component 0xA025): what the fire-station set-up
// asks of a vehicle, taking passengers aboard. What exists so far is the embarking itself: the
// passenger's capacity set (and its capacity component 0xA026, when it has one) is marked embarked
// and the vehicle lists it; driving the passengers comes with the actors.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class weEntity;

// Vital states of an actor ("UNIT.State"); 2 is never used.
enum sacEVitalState : int32_t
{
    sacVITAL_NORMAL = 0,
    sacVITAL_SHOCKED = 1,
    sacVITAL_FAINTED = 3, // no stamina left
    sacVITAL_DEAD = 4,    // no life left; final
};

class sacCoSimuActor : public weComponent
{
public:
    sacCoSimuActor() = default;

    // Puts the passenger into the vehicle: its capacity set says it is embarked and
    // the vehicle lists its unique id (once). False, nothing changed, for null, for the vehicle's own
    // entity, or for a passenger that has neither component.
    virtual bool Embark(weEntity* passenger);
    const kxVector<uint32_t>& GetPassengers() const { return m_passengers; }

    int32_t GetVitalState() const { return m_vitalState; } // sacEVitalState
    void SetVitalState(int32_t state) { m_vitalState = state; }

private:
    kxVector<uint32_t> m_passengers;
    int32_t m_vitalState = sacVITAL_NORMAL;
};
