#pragma once
// The static sound of a sound entity (component 0xD004): a sound placed in the level that mission
// scripts start and stop. What exists so far is its active state; the 3D sound plays once the
// sound engine exists.
#include "WORLD/WorldEntity/weComponent.h"

class snwCoStaticSound : public weComponent
{
public:
    snwCoStaticSound() = default;

    void SetActive(bool active) { m_active = active; } // starts (true) or stops its sound
    bool IsActive() const { return m_active; }

private:
    bool m_active = false;
};
