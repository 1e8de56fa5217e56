#pragma once
// Marks the time a thread spends inside the GL driver's working calls: draws, clears, flushes,
// uploads, read-backs, blits and the swap. A software rasteriser (Mesa's llvmpipe) does its vertex
// processing, triangle set-up and binning on the calling thread, inside these calls, and a graphics
// card does that work itself; a profiler sampling the thread reads s_IsInside() to tell the driver's
// share of the thread's time from the game's. The calls that only record state (binds, uniforms,
// enables) are left unmarked: the driver validates that state inside the next marked call.
// Safe to read from a signal handler on the same thread.
#include <csignal>

class pl3DDriverWork
{
public:
    pl3DDriverWork() { s_depth = s_depth + 1; }
    ~pl3DDriverWork() { s_depth = s_depth - 1; }
    pl3DDriverWork(const pl3DDriverWork&) = delete;
    pl3DDriverWork& operator=(const pl3DDriverWork&) = delete;

    // True while the calling thread is inside a marked driver call.
    static bool s_IsInside() { return s_depth > 0; }

private:
    static inline thread_local volatile std::sig_atomic_t s_depth = 0;
};
