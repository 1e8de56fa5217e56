#pragma once
// The memory manager's critical section: re-entrant for its owner (a report made while the lock is
// held may allocate).
//
// Nearly every allocation comes from one thread (the main loop), and a locked exchange costs a full
// barrier (the store buffer drains) on every Enter: that barrier, not the bookkeeping, dominated a
// small allocation. So the lock is biased: a thread that has taken it many times in a row, with no
// other thread in between, becomes its favoured thread, which then enters with plain stores and a
// compiler fence only. Another thread that wants the lock takes the ordinary word, withdraws the
// favour and runs a process-wide barrier (membarrier), after which it waits for the favoured thread
// to leave if it was inside: that barrier gives the favoured thread's store-then-load the order a
// fence would have given (the asymmetric form of Dekker's exclusion). The favour comes back only
// after another long run by one thread, so threads that take turns cost one exchange each, as
// before, and the heavy barrier is rare. Without membarrier the lock never favours anyone.
//
// A thread that finds the word taken spins briefly, then yields its time slice until it is free, as
// the shared-pointer counts do.
#include <atomic>
#include <cstdint>

class kxMemLock
{
public:
    kxMemLock() = default;
    kxMemLock(const kxMemLock&) = delete;
    kxMemLock& operator=(const kxMemLock&) = delete;

    // Consecutive ordinary entries by one thread after which it becomes the favoured thread: at
    // this distance the heavy barrier of a later withdrawal costs well under a nanosecond an entry.
    static constexpr uint32_t FAVOUR_AFTER = 1u << 16;

    void Enter()
    {
        const void* self = Self();
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth; // only the owner ever sees itself here
            return;
        }
        if (m_favoured.load(std::memory_order_relaxed) == self)
        {
            m_favouredInside.store(1, std::memory_order_relaxed);
            // Orders the store before the load for the compiler; a withdrawing thread's process-wide
            // barrier orders them for the processor.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_favoured.load(std::memory_order_relaxed) == self)
            {
                m_owner.store(self, std::memory_order_relaxed);
                m_depth = 1;
                m_heldByFavour = true;
                return;
            }
            m_favouredInside.store(0, std::memory_order_release); // withdrawn meanwhile
        }
        EnterTaking(self);
    }
    void Leave()
    {
        if (--m_depth != 0)
            return;
        m_owner.store(nullptr, std::memory_order_relaxed);
        if (m_heldByFavour)
        {
            m_heldByFavour = false;
            m_favouredInside.store(0, std::memory_order_release);
            return;
        }
        m_taken.store(0, std::memory_order_release);
    }

    // True when the calling thread is the favoured one (for tests).
    bool IsFavouringCaller() const { return m_favoured.load(std::memory_order_relaxed) == Self(); }
    // True when this process can run the barrier that favouring needs.
    static bool CanFavour();

private:
    static const void* Self()
    {
        static thread_local const char marker = 0;
        return &marker;
    }
    void EnterTaking(const void* self); // the ordinary word, withdrawing another thread's favour
    void Wait();

    std::atomic<uint32_t> m_taken{0};
    std::atomic<const void*> m_owner{nullptr};
    uint32_t m_depth = 0;        // written by the holder only
    bool m_heldByFavour = false; // the holder entered as the favoured thread
    std::atomic<const void*> m_favoured{nullptr}; // written with m_taken held
    std::atomic<uint32_t> m_favouredInside{0};    // the favoured thread holds the lock without m_taken
    const void* m_lastTaker = nullptr;            // with m_taken held
    uint32_t m_takerRun = 0;                      // consecutive entries by m_lastTaker through m_taken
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
