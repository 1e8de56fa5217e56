#pragma once
// The lock shared by the memory manager, the error registry, the file streams and the application.
// Re-entrant for the owning thread: a thread that holds it may enter it again (one Leave per Enter).
#include "PLATFORM/System/plLock.h"

class kxCriticalSection
{
public:
    kxCriticalSection() = default;
    ~kxCriticalSection() = default;
    kxCriticalSection(const kxCriticalSection&) = delete;
    kxCriticalSection& operator=(const kxCriticalSection&) = delete;

    void Enter() { m_lock.Enter(); } // blocks until owned
    void Leave() { m_lock.Leave(); }

private:
    plLock m_lock;
};

// Holds a critical section for the lifetime of a scope.
class kxCriticalSectionScope
{
public:
    explicit kxCriticalSectionScope(kxCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~kxCriticalSectionScope() { m_cs.Leave(); }
    kxCriticalSectionScope(const kxCriticalSectionScope&) = delete;
    kxCriticalSectionScope& operator=(const kxCriticalSectionScope&) = delete;

private:
    kxCriticalSection& m_cs;
};
