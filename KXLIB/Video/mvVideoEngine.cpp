#include "KXLIB/Video/mvVideoEngine.h"

#include "KXLIB/Core/Base/kxMem.h"

mvVideoEngine::~mvVideoEngine()
{
    if (m_initialised)
        s_videoSound = false;
}

void mvVideoEngine::Init(bool withSound, void* soundDriver)
{
    if (!m_initialised)
        if (kxMem* mem = kxGetMem())
            mem->SetHeap(MOVIE_HEAP, MOVIE_HEAP_NAME, 0, 0, 0);
    m_initialised = true;
    s_videoSound = withSound;
    // Only a driver can carry the movies' sound; without one they play silent.
    m_soundDriver = withSound ? soundDriver : nullptr;
}
