/*
 * Owns a list of movies and passes updates and renders on to them. Init keeps a process-wide sound
 * flag and a driver beside the list, and a change of driver makes the listed movies give up their
 * streams. DestroyMovie, DestroyAllMovies and the destructor delete movies, so the pointers
 * returned by the Create methods are borrowed and end with those calls.
 */
#include "KXLIB/Video/mvVideoEngine.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <algorithm>

mvVideoEngine::~mvVideoEngine()
{
    DestroyAllMovies();
    if (m_initialised)
        s_videoSound = false;
    // A newer engine may have become the current one; deleting an older engine must leave that
    // pointer alone.
    if (s_current == this)
        s_current = nullptr;
}

void mvVideoEngine::Init(bool withSound, void* soundDriver)
{
    if (!m_initialised)
        if (kxMem* mem = kxGetMem())
            mem->SetHeap(MOVIE_HEAP, MOVIE_HEAP_NAME, 0, MOVIE_HEAP_NODES_PER_GROWTH, MOVIE_HEAP_NODE_SIZE);
    m_initialised = true;
    s_videoSound = withSound;
    // Only a driver can carry the movies' sound; without one they play silent.
    void* previous = m_soundDriver;
    m_soundDriver = withSound ? soundDriver : nullptr;
    // A repeated call with the same driver leaves the movies' sound playing.
    if (m_soundDriver != previous)
        for (mvMovie* movie : m_movies)
            movie->DropSound();
}

mvMovieFullScreen* mvVideoEngine::CreateFullScreenMovie(const char* fileName, float z, bool fit)
{
    auto* movie = new mvMovieFullScreen(fileName, z, fit);
    m_movies.push_back(movie);
    return movie;
}

mvMovieScreen* mvVideoEngine::CreateScreenMovie(const char* fileName, const float topLeft[2],
                                                const float bottomRight[2], float z, bool preload, bool alpha)
{
    auto* movie = new mvMovieScreen(fileName, topLeft[0], topLeft[1], bottomRight[0], bottomRight[1], z, preload, alpha);
    m_movies.push_back(movie);
    return movie;
}

mvMovieTexture* mvVideoEngine::CreateTextureMovie(const char* fileName, const mgTextureDxPtr& texture, bool preload)
{
    auto* movie = new mvMovieTexture(fileName, texture, preload);
    m_movies.push_back(movie);
    return movie;
}

void mvVideoEngine::DestroyMovie(mvMovie* movie)
{
    // Only addresses are compared, so a pointer that is not in the list is never dereferenced.
    auto found = std::find(m_movies.begin(), m_movies.end(), movie);
    if (found == m_movies.end()) return;
    m_movies.erase(found);
    delete movie;
}

void mvVideoEngine::DestroyAllMovies()
{
    for (mvMovie* movie : m_movies)
        delete movie;
    m_movies.clear();
}

void mvVideoEngine::UpdateMovies()
{
    // Nothing reached from an update may create or destroy movies, as that would change the list
    // being walked.
    for (mvMovie* movie : m_movies)
        movie->Update();
}

void mvVideoEngine::RenderMovies()
{
    for (mvMovie* movie : m_movies)
        movie->Render();
}

bool mvVideoEngine::AreAllMoviesFinished() const
{
    return std::all_of(m_movies.begin(), m_movies.end(), [](const mvMovie* m) { return m->m_finished != 0; });
}
