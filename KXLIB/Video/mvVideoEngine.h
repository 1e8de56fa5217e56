#pragma once
// The engine's movie player: one per game, created and deleted by the world manager. Init gives the
// movie decoder its memory heap ("Video", heap 33) and says whether movies play their sound, and
// through which driver of the sound engine. The movies themselves come with the decoder; until then
// the engine only holds these settings. Main thread only.
#include <cstdint>

class mvVideoEngine
{
public:
    static constexpr int32_t MOVIE_HEAP = 33; // the tracked-memory heap of the movie decoder
    static constexpr const char* MOVIE_HEAP_NAME = "Video";

    mvVideoEngine() = default; // not initialised, no sound
    ~mvVideoEngine();

    // Names heap 33 "Video" in the engine allocator, its requests going to the C heap (movie frames
    // are large), and stores the sound flag; with sound and a driver the movies are to play through
    // that driver. Sound without a driver plays movies silent. A second call only updates the flag and
    // the driver.
    void Init(bool withSound, void* soundDriver);

    bool IsInitialised() const { return m_initialised; }
    void* GetSoundDriver() const { return m_soundDriver; } // null: none handed over
    // The process-wide video sound flag: movies play sound (set by Init, cleared with the engine).
    static bool s_GetVideoSound() { return s_videoSound; }

private:
    void* m_soundDriver = nullptr; // not owned
    bool m_initialised = false;
    static inline bool s_videoSound = false;
};
