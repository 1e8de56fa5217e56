#pragma once
// A re-entrant lock: the owning thread may enter it again (as the engine's critical sections allow).
#include <mutex>

class plLock
{
public:
    void Enter() { m_mutex.lock(); }   // blocks until owned; re-entrant for the owner
    void Leave() { m_mutex.unlock(); } // one Leave per Enter
    bool TryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};
