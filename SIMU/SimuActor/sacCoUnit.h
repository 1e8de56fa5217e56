#pragma once
// The unit component (type 0xA025) of firemen and fire vehicles. So far only the player slot that owns
// the unit, which a fire station sets when it registers the unit.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCoUnit : public weComponent
{
public:
    sacCoUnit() = default;

    int32_t GetOwner() const { return m_owner; } // player slot, 0 to 3
    void SetOwner(int32_t slot) { m_owner = slot; }

private:
    int32_t m_owner = 0;
};
