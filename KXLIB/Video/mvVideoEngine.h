#pragma once
// The engine's movie player: one per game, created and deleted by the world manager. Init gives the
// movie decoder its memory heap ("Video", heap 33) and says whether movies play their sound, and
// through which driver of the sound engine. The engine owns the movies it creates, kept in creation
// order, and updates and renders them in that order. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Video/mvMovie.h"

#include <cstdint>

class mvVideoEngine
{
public:
    static constexpr int32_t MOVIE_HEAP = 33; // the tracked-memory heap of the movie decoder
    static constexpr const char* MOVIE_HEAP_NAME = "Video";
    // Small blocks of the heap come from 32-byte nodes, added 64 at a time (none taken at start).
    static constexpr uint32_t MOVIE_HEAP_NODE_SIZE = 32;
    static constexpr uint32_t MOVIE_HEAP_NODES_PER_GROWTH = 64;

    mvVideoEngine() { s_current = this; } // not initialised, no sound; the current engine
    ~mvVideoEngine();                      // no longer the current engine
    mvVideoEngine(const mvVideoEngine&) = delete;
    mvVideoEngine& operator=(const mvVideoEngine&) = delete;

    // The engine made last and still alive (the game's one, which the interface's pages and panels
    // play their movies with); null when none.
    static mvVideoEngine* s_Get() { return s_current; }

    // Names heap 33 "Video" in the engine allocator, its requests going to the C heap (movie frames
    // are large), and stores the sound flag; with sound and a driver the movies are to play through
    // that driver. Sound without a driver plays movies silent. A second call only updates the flag and
    // the driver; when the driver changes (or sound goes off), the movies drop the sound they play on
    // the old one, so that a driver about to close holds no stream of theirs.
    void Init(bool withSound, void* soundDriver);

    // Each creation appends the movie to the list, also when its file did not open, and returns it.
    mvMovieFullScreen* CreateFullScreenMovie(const char* fileName, float z, bool fit); // pages: 0.99, fit
    // Corners (x, y) inclusive.
    mvMovieScreen* CreateScreenMovie(const char* fileName, const float topLeft[2], const float bottomRight[2], float z,
                                     bool preload, bool alpha);
    mvMovieTexture* CreateTextureMovie(const char* fileName, const mgTextureDxPtr& texture, bool preload);
    void DestroyMovie(mvMovie* movie); // removes it from the list and deletes it; null or unknown: nothing
    void DestroyAllMovies();
    void UpdateMovies();
    void RenderMovies();
    bool AreAllMoviesFinished() const; // true for an empty list
    uint32_t GetMovieCount() const { return static_cast<uint32_t>(m_movies.size()); }
    mvMovie* GetMovie(uint32_t i) const { return i < m_movies.size() ? m_movies[i] : nullptr; }

    bool IsInitialised() const { return m_initialised; }
    void* GetSoundDriver() const { return m_soundDriver; } // null: none handed over
    // The process-wide video sound flag: movies play sound (set by Init, cleared with the engine).
    static bool s_GetVideoSound() { return s_videoSound; }
    // The volume of the movies' sound, 0..100 (100 at start), applied by each playing movie on its
    // next update; under the sound engine's master volume like every other sound.
    static void s_SetVolume(int32_t volume) { s_volume = volume < 0 ? 0 : volume > 100 ? 100 : volume; }
    static int32_t s_GetVolume() { return s_volume; }

private:
    kxVector<mvMovie*> m_movies;
    void* m_soundDriver = nullptr; // not owned
    bool m_initialised = false;
    static inline bool s_videoSound = false;
    static inline int32_t s_volume = 100;
    static inline mvVideoEngine* s_current = nullptr;
};
