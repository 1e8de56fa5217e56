#include "KXLIB/Core/Base/kxMemLock.h"

#include <cstdlib>
#include <thread>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
long Membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0, 0);
}

// Registers the process for the expedited barrier once; false when the kernel (or a sandbox)
// refuses it, and then no lock ever favours a thread.
bool RegisterBarrier()
{
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) ||
        !(commands & MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED))
        return false;
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
           Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

// Every thread of the process that is running passes a full barrier before this returns (a thread
// that is not running passes one when it is scheduled again).
void ProcessWideBarrier()
{
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return;
    if (Membarrier(MEMBARRIER_CMD_GLOBAL) == 0) // slower, same guarantee
        return;
    // Favour was only ever given after both succeeded: going on unordered could corrupt the heaps.
    std::abort();
}

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

bool kxMemLock::CanFavour()
{
    static const bool registered = RegisterBarrier();
    return registered;
}

void kxMemLock::EnterTaking(const void* self)
{
    if (m_taken.exchange(1, std::memory_order_acquire) != 0)
        Wait();
    const void* favoured = m_favoured.load(std::memory_order_relaxed);
    if (favoured && favoured != self)
    {
        // Withdraw the favour, then make sure the favoured thread either saw that or is seen inside.
        m_favoured.store(nullptr, std::memory_order_relaxed);
        ProcessWideBarrier();
        for (uint32_t spins = 0; m_favouredInside.load(std::memory_order_acquire) != 0; ++spins)
        {
            if (spins < 64)
                Pause();
            else
                std::this_thread::yield();
        }
        m_takerRun = 0;
    }
    if (m_lastTaker == self)
    {
        if (++m_takerRun >= FAVOUR_AFTER && !m_favoured.load(std::memory_order_relaxed) && CanFavour())
            m_favoured.store(self, std::memory_order_relaxed); // takes effect at this thread's next Enter
    }
    else
    {
        m_lastTaker = self;
        m_takerRun = 1;
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
    m_heldByFavour = false;
}

void kxMemLock::Wait()
{
    for (uint32_t spins = 0;; ++spins)
    {
        if (m_taken.load(std::memory_order_relaxed) == 0 && m_taken.exchange(1, std::memory_order_acquire) == 0)
            return;
        if (spins < 64)
            Pause();
        else
            std::this_thread::yield();
    }
}
