#pragma once
// A named part of an entity's particle display: a group of its particle systems (a chimney's smoke,
// a broken pipe's water) started and stopped together. What exists so far are the part's systems
// and their running state; the particle systems themselves come with the world display.
#include "KXLIB/Core/kxVString.h"

class diParticlePart
{
public:
    explicit diParticlePart(const char* name) : m_name(name ? name : "") {}

    const kxString& GetName() const { return m_name; }
    void AddSystem(const char* name) { m_systems.push_back(kxString(name ? name : "")); }
    const kxVString& GetSystems() const { return m_systems; }

    // Stores the flag and starts (true) or stops (false) every particle system of the part.
    void SetEnabled(bool enabled)
    {
        m_enabled = enabled;
        m_running = enabled && !m_systems.empty();
    }
    bool IsEnabled() const { return m_enabled; }
    bool AreSystemsRunning() const { return m_running; }

private:
    kxString m_name;
    kxVString m_systems;
    bool m_enabled = true;
    bool m_running = false;
};
