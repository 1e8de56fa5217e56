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
