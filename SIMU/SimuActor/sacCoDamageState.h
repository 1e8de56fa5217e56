#pragma once
// The damage state of an entity (component 0xA024): its life points and the one-tick flag that is
// raised when the state takes damage (with an active-entity entry of kind 5) and cleared by the next
// simulation tick. Only what the simulation frame reads and writes so far.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCoDamageState : public weComponent
{
public:
    sacCoDamageState() = default;

    float GetLifePoints() const { return m_lifePoints; }
    float GetMaxLifePoints() const { return m_maxLifePoints; }
    void SetMaxLifePoints(float points) { m_maxLifePoints = points; }
    // Clamped to [0, maximum]; a value below the current one raises the one-tick damage flag.
    void SetLifePoints(float points)
    {
        if (points < 0.0f)
            points = 0.0f;
        if (points > m_maxLifePoints)
            points = m_maxLifePoints;
        if (points < m_lifePoints)
            m_damagedThisTick = 1;
        m_lifePoints = points;
    }
    void ApplyFireDamage(float amount, bool) { SetLifePoints(m_lifePoints - amount); }
    uint8_t GetDamagedThisTick() const { return m_damagedThisTick; }
    void SetDamagedThisTick(uint8_t flag) { m_damagedThisTick = flag; }

private:
    float m_lifePoints = 0.0f;
    float m_maxLifePoints = 100.0f;
    uint8_t m_damagedThisTick = 0;
};
