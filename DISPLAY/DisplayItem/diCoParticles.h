#pragma once
// The particle display component (type 0xB053): the named particle systems of an entity (smoke,
// sparks, leaking water). What exists so far is the list of their names, which tells the entity
// manager whether the entity has particles when it computes its feature flags.
#include "KXLIB/Core/kxVString.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class diCoParticles : public weComponent
{
public:
    diCoParticles() = default; // no particle system

    void AddParticleSystem(const char* name); // appended; null is the empty name
    uint32_t GetParticleSystemCount() const { return static_cast<uint32_t>(m_names.size()); }
    const kxString& GetParticleSystemName(uint32_t i) const { return m_names[i]; } // i below the count
    // True when at least one particle system has a name that is not empty.
    bool HasParticles() const;

private:
    kxVString m_names;
};
