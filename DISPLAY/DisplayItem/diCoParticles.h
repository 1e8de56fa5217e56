#pragma once
// The particle display component (type 0xB053): the named particle systems of an entity (smoke,
// sparks, leaking water). What exists so far is the list of their names, which tells the entity
// manager whether the entity has particles when it computes its feature flags, and its named parts,
// which mission scripts switch on and off.
#include "DISPLAY/DisplayItem/diParticlePart.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

class diCoParticles : public weComponent
{
public:
    diCoParticles() = default; // no particle system

    void AddParticleSystem(const char* name); // appended; null is the empty name
    uint32_t GetParticleSystemCount() const { return static_cast<uint32_t>(m_names.size()); }
    const kxString& GetParticleSystemName(uint32_t i) const { return m_names[i]; } // i below the count
    // True when at least one particle system has a name that is not empty.
    bool HasParticles() const;

    // A new part of that name, appended (owned by the component).
    diParticlePart* AddPart(const char* name);
    // The first part whose name equals name without regard to case; null when none.
    diParticlePart* FindPart(const char* name) const;
    uint32_t GetPartCount() const { return static_cast<uint32_t>(m_parts.size()); }

private:
    kxVString m_names;
    kxVector<std::unique_ptr<diParticlePart>> m_parts;
};
