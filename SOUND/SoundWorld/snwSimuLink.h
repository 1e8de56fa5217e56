#pragma once
// What the sound components ask of the simulation, the AI and the display, which sit above the sound
// module: the world layer that knows them fills this table once (snwSetSimuLink) and the components
// call it. An entry left null answers "nothing": no hot point, unit state 0, standing still, no water
// jet, no events.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class snwCoExplosion;
class snwCoItem;
class weComponent;
class weEntity;

struct snwSimuLink
{
    // The hot point component (0xFE00) of the level entity of that UID; null when there is none.
    weComponent* (*findHotPoint)(uint32_t uid) = nullptr;
    // Whether the hot point counts for the fire sound (enabled, active and not sleeping), its intensity
    // and its fire type (HOTPOINT_TAGS.Type).
    bool (*hotPointFire)(weComponent* hotPoint, float* intensity, int32_t* fireType) = nullptr;
    // UNIT.State and UNIT.Type of the unit behind the entity's unit display; false when it has none.
    bool (*unitState)(weEntity* entity, int32_t* state, int32_t* type) = nullptr;
    // The driving phase (0 to 4) of the entity's path while its navigator reports it moving; -1 standing.
    int32_t (*drivingPhase)(weEntity* entity) = nullptr;
    // The unit display's water-jet flag, and the unit's sprinkler target point (cm).
    bool (*waterJet)(weEntity* entity, mmPnt3<float>* target) = nullptr;
    // Registers (add) or removes the item's observers: a window's damage steps call
    // snwCoItem::OnDamageStep, a door's actions snwCoItem::OnDoorAction.
    void (*watchItem)(weEntity* entity, snwCoItem* item, bool add) = nullptr;
    // Registers (add) or removes the explosion observer calling snwCoExplosion::OnExplosion.
    void (*watchExplosion)(weEntity* entity, snwCoExplosion* explosion, bool add) = nullptr;
};

void snwSetSimuLink(const snwSimuLink& link);
const snwSimuLink& snwGetSimuLink();
