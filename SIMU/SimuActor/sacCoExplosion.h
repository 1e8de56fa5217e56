#pragma once
// The explosion component (weCOMP_SAC_EXPLOSION) of items and fire vehicles that can blow up. When
// the owner's life points reach 0 while "CanExplode" is set, the blast reaches the entities around
// it that nothing shields: items, firemen and vehicles lose life points, firemen, vehicles and
// civilians stamina, and enabled hot points are fed, so that one explosion can spread fire and set
// off the next. A door bursting with a backdraft uses the same blast. Observers hear of every
// explosion, then the one global hook (the play camera shakes the view).
//
// Radii are in cm. Every set of reached entities is ordered by unique id, so the blast is applied in
// the same order on every peer.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCoDamageState;
class sbCoSimplePosition;
class sgINode;

struct sacExplosionObserver
{
    using Callback = void (*)(uint32_t ownerUID, void* user);
    Callback callback;
    void* user;
    bool operator==(const sacExplosionObserver& other) const = default;
};

// One candidate tested in one blast: where it lies from the centre and what the line of sight met.
struct sacTTestedEntities
{
    weEntity* entity = nullptr;
    uint8_t blocked = 0;           // the line of sight to the centre was blocked
    float hitDistance = 3.4028235e38f; // squared distance from the centre to the obstacle
    float distance = 0.0f;         // squared distance from the centre to the candidate's target point
    mmPnt3<float> direction;       // unit vector from the centre to the target point
    sgINode* obstacle = nullptr;   // the obstacle the line of sight reported (an opening's node)
};

class sacCoExplosion : public weComponent
{
public:
    static constexpr uint8_t VERSION = 3;
    static constexpr float TARGET_RAISE = 30.0f;     // cm up the entity's own up axis
    static constexpr float SAME_DIRECTION = 0.96f;   // dot product above which one test stands for another

    sacCoExplosion(); // cannot explode; every radius 1000 cm, every power 20

    // Declares the "EXPLOSION" group and finds the damage state and the position component.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override; // forgets the entity and its components
    // BEGIN, version 3, the component block, CanExplode u8, then (versions 2 and below with the door
    // flag set: five skipped u32) the HP power and radius, the stamina power and radius and the LP
    // power, then the LP radius, the exploded flag u8, END. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // After a change of the entity's life points: an entity that can explode and has no life left
    // explodes once; it is armed again only once its life points rose above 0.
    void CheckExplosion();
    // Collects the entities the blast reaches into reached.
    void Explode(sbEntitySet& reached);
    // Applies the blast to the reached entities: life points, hot points and stamina, each when asked.
    void ApplyBlast(const sbEntitySet& reached, bool lifePoints, bool hotPoints, bool stamina);

    void AddObserver(sacExplosionObserver::Callback callback, void* user); // appended
    bool RemoveObserver(sacExplosionObserver::Callback callback, void* user); // the first equal; false: none
    uint32_t GetObserverCount() const { return static_cast<uint32_t>(m_observers.size()); }
    // The one global hook, called after the observers of every explosion (replaces the previous one).
    static void SetGlobalHook(sacExplosionObserver::Callback callback, void* user);
    static void ClearGlobalHook();

    bool HasExploded() const { return m_exploded; }
    uint32_t GetCheckCount() const { return m_checks; } // checks run so far
    // The line-of-sight tests the last Explode made.
    uint32_t GetLastTestCount() const { return m_lastTests; }

    bool GetCanExplode() const { return m_canExplode; }
    void SetCanExplode(bool on) { m_canExplode = on; }
    void SetDoorFlag(bool door) { m_doorFlag = door ? 1u : 0u; }
    bool GetDoorFlag() const { return m_doorFlag != 0; }

    float staminaRadius = 1000.0f;
    float staminaPower = 20.0f;
    float hpRadius = 1000.0f;
    float hpPower = 20.0f;
    float lpRadius = 1000.0f;
    float lpPower = 20.0f;

private:
    sbCoSimplePosition* FindPosition() const;
    sacCoDamageState* FindDamage() const;
    // Whether a candidate is reached; tests and records its line of sight when needed.
    bool Reach(weEntity* candidate, const mmPnt3<float>& centre, kxVector<sacTTestedEntities>& tested);

    uint32_t m_doorFlag = 0;
    kxVector<sacExplosionObserver> m_observers;
    bool m_canExplode;
    bool m_exploded = false;
    weEntity* m_entity = nullptr;
    uint32_t m_checks = 0;
    uint32_t m_lastTests = 0;
};
