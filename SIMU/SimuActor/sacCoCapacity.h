#pragma once
// The capacity component of a unit (type 0xA026): the unit's capacity set, which says whether a
// fireman is embarked in a vehicle, which fire agent the unit delivers and how efficient each fire
// agent is against each fire type. Only what the simulation frame reads so far.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCoCapacity : public weComponent
{
public:
    static constexpr uint32_t EFFICIENCY_COUNT = 20; // fire type (0 to 3) + 4 x fire agent (0 to 4)

    sacCoCapacity(); // not embarked, fire agent 0, every efficiency 1.0

    bool IsEmbarked() const { return m_embarked; } // true while a fireman rides in a vehicle
    void SetEmbarked(bool on) { m_embarked = on; } // set by Embark, cleared by Debark
    int32_t GetFireAgent() const { return m_fireAgent; }
    void SetFireAgent(int32_t agent) { m_fireAgent = agent; }
    // The efficiency table, EFFICIENCY_COUNT entries indexed by fire type + 4 x fire agent.
    const float* GetEfficiencyTable() const { return m_efficiency; }
    void SetEfficiency(uint32_t index, float value)
    {
        if (index < EFFICIENCY_COUNT)
            m_efficiency[index] = value;
    }

private:
    bool m_embarked;
    int32_t m_fireAgent;
    float m_efficiency[EFFICIENCY_COUNT];
};
