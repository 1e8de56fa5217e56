#pragma once
// The particle display component (type 0xB053) of items, firemen, vehicles and civilians: three
// named particle effects (diParticles) hung under the entity's node or its dummies. The simulation's
// events switch the effects of four names (compared without case): "explode" when the entity
// explodes, "backdraft" when a backdraft bursts through a door (turned towards the side it came
// from), "backdraft_sleeping" while smoke seeps under a door of a dormant fire, "extraction" while
// smoke leaves through an opening (its rate scales the births). Mission scripts switch effects by
// name (FindEffect, then diParticles::SetActive).
//
// The entity manager keeps the entity's particle feature only while some effect has a name
// (HasNamedEffect). The item component and the unit display advance the effects every frame.
// Main thread only; the event handlers run inside the simulation's fire and item updates.
#include "DISPLAY/DisplayItem/diParticles.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

class sacCoExplosion;
class sacCoItem;
class sbCoCommunEntity;
class sbCoSimplePosition;
class sgGraphEngine;
class weEntity;

class diCoParticles : public weComponent
{
public:
    static constexpr uint8_t VERSION = 3; // block version written
    static constexpr uint32_t EFFECT_COUNT = 3;
    static constexpr float SLEEPING_DROP = -120.0f; // cm below the pivot of smoke under a door

    // graph: the level's graph engine, kept for every effect (null keeps the one set before).
    explicit diCoParticles(sgGraphEngine* graph = nullptr);
    ~diCoParticles() override; // Release when it did not run

    // Base Init; keeps the entity's position (0xA001, else 0xA000) and common entity (0xA006)
    // components; makes effects 0, 1 and 2 and declares their properties; observes the explosion
    // (0xA029) and, for a door, the item's (0xA020) backdraft, sleeping-backdraft start and stop,
    // extraction and extraction-rate events; for a window the last two.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // Unloads and deletes the effects, removes every observer Init registered, forgets the backdraft
    // matrix; base Release.
    void Release() override;
    // Base Link; every effect reloads its file (the entity's node exists now); smoke under a door not
    // attached to "Dum_backdraft_sleeping" drops to (0, 0, -120) below the pivot.
    void Link(uint32_t ownerUID) override;
    // BEGIN, version 3, the component block, u32 count (3) and the effect blocks, END. Reading takes
    // versions 0 to 3: version 2 holds two effect blocks, 0 and 1 the first effect's fields inline;
    // stored blocks beyond the third are read and dropped. False when the stream ended early.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Every effect forgets its scene, which stays with the node it hangs under (the item display
    // calls it before its node goes); the effects keep their settings.
    void UnloadEffects();
    // Advances the three effects (elapsed and now in ms).
    void UpdateParticles(float elapsedMs, double nowMs);
    // The first effect of that name without regard to case; null when none.
    diParticles* FindEffect(const char* name) const;
    // True when some effect has a name that is not empty.
    bool HasNamedEffect() const;
    uint32_t GetEffectCount() const { return static_cast<uint32_t>(m_effects.size()); }
    diParticles* GetEffect(uint32_t i) const { return i < m_effects.size() ? m_effects[i].get() : nullptr; }

    // The simulation's events (also called directly by the display and by tests).
    void OnExplode();
    void OnBackdraft(uint32_t actingUID);             // the hot point that burst
    void OnBackdraftSleepingStart(uint32_t actingUID); // the sleeping hot point
    void OnBackdraftSleepingStop();
    void OnExtraction(uint32_t actingUID);             // the smoke point, 0 when it stopped
    void OnExtractionRate(float rate);

    const mmMatrix44* GetBackdraftBaseMatrix() const { return m_backdraftBase.get(); } // null until used

private:
    static void s_OnExplode(uint32_t ownerUID, void* user);
    static void s_OnBackdraft(uint32_t argument, void* user);
    static void s_OnSleepingStart(uint32_t argument, void* user);
    static void s_OnSleepingStop(uint32_t argument, void* user);
    static void s_OnExtraction(uint32_t argument, void* user);
    static void s_OnExtractionRate(uint32_t owner, void* user, const float* rate);
    // The angle about Y that turns smoke towards the side of the item the acting entity is on.
    float SideAngle(uint32_t actingUID) const;
    void StopObserving();

    kxVector<std::unique_ptr<diParticles>> m_effects;
    std::unique_ptr<mmMatrix44> m_backdraftBase;
    weEntity* m_entity = nullptr;
    sbCoSimplePosition* m_position = nullptr;
    sbCoCommunEntity* m_common = nullptr;
    sacCoExplosion* m_explosion = nullptr; // observed (null: not registered)
    sacCoItem* m_item = nullptr;           // observed (null: not registered)
    bool m_doorEvents = false;             // the three door-only observers were registered too
};
