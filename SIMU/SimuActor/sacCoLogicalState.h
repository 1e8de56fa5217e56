#pragma once
// The logical-state component (weCOMP_SAC_LOGICAL_STATE): the named logical states an entity can be
// in (a door open or closed, a valve on or off). What exists so far is the list of state names,
// which tells the entity manager whether the entity has logical states when it computes its feature
// flags; the states' behaviour comes with the actors.
#include "KXLIB/Core/kxVString.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCoLogicalState : public weComponent
{
public:
    sacCoLogicalState() = default; // no state

    void AddLogicalState(const char* name); // appended; null is the empty name
    uint32_t GetLogicalStateCount() const { return static_cast<uint32_t>(m_states.size()); }
    bool HasLogicalStates() const { return !m_states.empty(); }

private:
    kxVString m_states;
};
