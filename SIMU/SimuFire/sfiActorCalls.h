#pragma once
// What the fire asks of the actors' items and damage states. The fire holds these components as opaque
// pointers and reaches them only through this table, which the actors' library fills when it is linked
// in (no item or damage state can exist before), so the fire builds below the actors.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstdint>

class sacCoDamageState;
class sacCoItem;
class sfiCoHotPoint;
class weComponent;

struct sfiActorCalls
{
    // Items (entity components of type weCOMP_SAC_ITEM).
    sacCoItem* (*itemOf)(weComponent* component) = nullptr;
    weEntity* (*itemEntity)(const sacCoItem* item) = nullptr;
    uint32_t (*itemOwnerUID)(const sacCoItem* item) = nullptr;
    uint32_t (*itemType)(const sacCoItem* item) = nullptr;
    void (*setBlocking)(sacCoItem* item, uint8_t blocking) = nullptr;
    kxVector<sfiCoHotPoint*>* (*fireList)(const sacCoItem* item) = nullptr;
    void (*setFireList)(sacCoItem* item, kxVector<sfiCoHotPoint*>* list) = nullptr;
    bool (*isOpen)(const sacCoItem* item) = nullptr;
    bool (*hasNotifiedCrossing)(const sacCoItem* item) = nullptr;
    void (*notifyCrossing)(sacCoItem* item, uint32_t hotPointUID) = nullptr;
    void (*notifyBurst)(sacCoItem* item) = nullptr;
    void (*notifySmoke)(sacCoItem* item, uint32_t smokePointUID) = nullptr;
    void (*notifySmokeFlow)(sacCoItem* item, float ratio) = nullptr;
    void (*onBackdraft)(sacCoItem* item, uint32_t hotPointUID) = nullptr;
    float (*afterBackdraftIntensity)(const sacCoItem* item) = nullptr;
    float (*afterBreakIntensity)(const sacCoItem* item) = nullptr;

    // Damage states (entity components of type weCOMP_SAC_DAMAGE_STATE).
    sacCoDamageState* (*damageOf)(weComponent* component) = nullptr;
    float (*lifePoints)(const sacCoDamageState* damage) = nullptr;
    float (*maxLifePoints)(const sacCoDamageState* damage) = nullptr;
    void (*applyHit)(sacCoDamageState* damage, float amount, bool useCoefficient) = nullptr;
    void (*applyFireDamage)(sacCoDamageState* damage, float amount, bool useCoefficient) = nullptr;
};

sfiActorCalls& sfiGetActorCalls();

// The item component of an entity; null without entity, component or installed calls.
inline sacCoItem* sfiItemOf(weComponent* component)
{
    const sfiActorCalls& c = sfiGetActorCalls();
    return component && c.itemOf ? c.itemOf(component) : nullptr;
}

inline sacCoItem* sfiItemOf(const weEntity* entity)
{
    return entity ? sfiItemOf(entity->GetComponent(weCOMP_SAC_ITEM)) : nullptr;
}

// The damage state component of an entity; null without entity, component or installed calls.
inline sacCoDamageState* sfiDamageOf(const weEntity* entity)
{
    const sfiActorCalls& c = sfiGetActorCalls();
    weComponent* component = entity ? entity->GetComponent(weCOMP_SAC_DAMAGE_STATE) : nullptr;
    return component && c.damageOf ? c.damageOf(component) : nullptr;
}
