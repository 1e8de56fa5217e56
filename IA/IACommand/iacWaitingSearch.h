#pragma once
// What the movement tasks read of a unit's waiting behaviour ("BehaviorWaiting"): the cells its last
// firing-cell search accepted and the hot point that search was for. A vehicle or fireman sent near a
// fire takes those cells as the approach points of its path. The behaviour implements it; the AI
// actor (component 0x0C09) hands it out through iacActorBehaviors, so that the tasks reach it
// without knowing the decision layer.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt2.h"

#include <cstdint>

class weEntity;

class iacWaitingSearch
{
public:
    // The cells (cell coordinates) the last firing-cell search accepted outside the fire's own cells.
    virtual const kxVector<mmPnt2<float>>& GetTestedCells() const = 0;
    // The hot point entity of that search; 0 when it had none.
    virtual uint32_t GetTestedTarget() const = 0;

protected:
    ~iacWaitingSearch() = default;
};

// The AI actor as the tasks see it.
class iacActorBehaviors
{
public:
    // The AI actor of the entity; null without an entity or an actor.
    static iacActorBehaviors* s_Of(const weEntity* entity);
    // The actor's behaviour "BehaviorWaiting"; null when it has none.
    virtual iacWaitingSearch* FindWaitingSearch() const = 0;

protected:
    ~iacActorBehaviors() = default;
};
