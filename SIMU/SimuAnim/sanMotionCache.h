#pragma once
// The level's motion cache: the shared motions kept alive while a level plays. The simulation manager
// creates it, registers it as the process-wide cache while it lives and purges it when levels are
// created and released. No motion is loaded yet, so the kept list is always empty.
#include <cstdint>

class sanMotionCache
{
public:
    sanMotionCache() = default;
    ~sanMotionCache() = default;

    // Empties the kept list (and drops every motion no longer referenced elsewhere); counted.
    void Purge() { ++m_purges; }
    uint32_t GetPurgeCount() const { return m_purges; }

    static void s_Register(sanMotionCache* cache) { s_current = cache; } // null unregisters
    static sanMotionCache* s_Get() { return s_current; }

private:
    uint32_t m_purges = 0;
    static inline sanMotionCache* s_current = nullptr;
};
