#pragma once
// The memory manager's critical section: re-entrant for its owner (a report made while the lock is
// held may allocate), one atomic exchange to enter and a plain release store to leave when nobody
// else holds it, which is nearly always. A thread that finds it taken spins briefly, then yields its
// time slice until it is free, as the shared-pointer counts do.
#include <atomic>
#include <cstdint>
#include <thread>

class kxMemLock
{
public:
    kxMemLock() = default;
    kxMemLock(const kxMemLock&) = delete;
    kxMemLock& operator=(const kxMemLock&) = delete;

    void Enter()
    {
        const void* self = Self();
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth; // only the owner ever sees itself here
            return;
        }
        if (m_taken.exchange(1, std::memory_order_acquire) != 0)
            Wait();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    void Leave()
    {
        if (--m_depth != 0)
            return;
        m_owner.store(nullptr, std::memory_order_relaxed);
        m_taken.store(0, std::memory_order_release);
    }

private:
    static const void* Self()
    {
        static thread_local const char marker = 0;
        return &marker;
    }
    void Wait()
    {
        for (uint32_t spins = 0;; ++spins)
        {
            if (m_taken.load(std::memory_order_relaxed) == 0 && m_taken.exchange(1, std::memory_order_acquire) == 0)
                return;
            if (spins < 64)
            {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            else
                std::this_thread::yield();
        }
    }

    std::atomic<uint32_t> m_taken{0};
    std::atomic<const void*> m_owner{nullptr};
    uint32_t m_depth = 0; // written by the owner only
};

// Holds the manager's lock for the lifetime of a scope.
class kxMemLockScope
{
public:
    explicit kxMemLockScope(kxMemLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~kxMemLockScope() { m_lock.Leave(); }
    kxMemLockScope(const kxMemLockScope&) = delete;
    kxMemLockScope& operator=(const kxMemLockScope&) = delete;

private:
    kxMemLock& m_lock;
};
