#pragma once
// The world's process-wide state, set up the way the program's start-up does it and torn down in the
// reverse order: the property, property-set and entity statics; the UID controller with the
// program's groups; the INI database and the class database. The program, the tests, the fuzz
// targets and the benchmarks all go through these, so that each runs the same wiring.
#include <cstdint>

// The property, property-set and entity statics, in that order (a second call keeps what exists).
void weInitWorldStatics();
// Releases them in the reverse order; every property, set and entity must be gone.
void weReleaseWorldStatics();

// Sets up the parts asked for while it lives, in start-up order, and tears down exactly those parts
// in the reverse order. Not copied.
class weWorldGlobals
{
public:
    enum : uint32_t
    {
        STATICS = 1,   // weInitWorldStatics
        UIDS = 2,      // wbUIDController::s_CreateForProgram (replacing a controller that exists)
        DATABASES = 4, // wpINIDatabase, then wpPropertySetDatabase
        ALL = STATICS | UIDS | DATABASES,
    };

    explicit weWorldGlobals(uint32_t parts = ALL);
    ~weWorldGlobals();

    weWorldGlobals(const weWorldGlobals&) = delete;
    weWorldGlobals& operator=(const weWorldGlobals&) = delete;

    // Every part asked for could be made (a part that could not is reported where it failed).
    bool IsReady() const { return m_ready; }

private:
    uint32_t m_parts;
    bool m_ready = true;
};
