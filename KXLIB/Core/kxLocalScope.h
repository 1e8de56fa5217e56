#pragma once
// Work that this machine alone does at its user's hand (the widgets' input and callbacks, a console
// command) runs inside a kxLocalScope. In a network game every peer must change the simulation alike,
// at the same step, so code that would change it asks whether it was reached from such work and then
// refuses. Scopes nest. Main thread only.
#include <cstdint>

class kxLocalScope
{
public:
    kxLocalScope() { ++s_depth; }
    ~kxLocalScope() { --s_depth; }
    kxLocalScope(const kxLocalScope&) = delete;
    kxLocalScope& operator=(const kxLocalScope&) = delete;

    static bool s_IsActive() { return s_depth > 0; }

private:
    static inline int32_t s_depth = 0;
};
