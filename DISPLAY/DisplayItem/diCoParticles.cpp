#include "DISPLAY/DisplayItem/diCoParticles.h"

void diCoParticles::AddParticleSystem(const char* name)
{
    m_names.push_back(kxString(name ? name : ""));
}

bool diCoParticles::HasParticles() const
{
    for (const kxString& name : m_names)
        if (!name.IsEmpty())
            return true;
    return false;
}

diParticlePart* diCoParticles::AddPart(const char* name)
{
    m_parts.push_back(std::make_unique<diParticlePart>(name));
    return m_parts.back().get();
}

diParticlePart* diCoParticles::FindPart(const char* name) const
{
    for (const auto& part : m_parts)
        if (kxStrICmp(part->GetName().GetText(), name ? name : "") == 0)
            return part.get();
    return nullptr;
}
