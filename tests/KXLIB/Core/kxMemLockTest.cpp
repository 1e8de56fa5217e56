#include "KXLIB/Core/Base/kxMemLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace
{
// The state a critical section guards: a plain counter and an occupancy check that sees two
// holders at once.
struct Guarded
{
    kxMemLock lock;
    uint64_t count = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};

    void Bump()
    {
        lock.Enter();
        if (inside.fetch_add(1, std::memory_order_relaxed) != 0)
            overlaps.fetch_add(1, std::memory_order_relaxed);
        ++count;
        inside.fetch_sub(1, std::memory_order_relaxed);
        lock.Leave();
    }
};

void TakeInARow(kxMemLock& lock, uint32_t times)
{
    for (uint32_t i = 0; i < times; ++i)
    {
        lock.Enter();
        lock.Leave();
    }
}
} // namespace

TEST(kxMemLock, ALongRunByOneThreadFavoursItAndItsHoldsStayReentrant)
{
    if (!kxMemLock::CanFavour())
        GTEST_SKIP() << "no process-wide barrier here: the lock never favours a thread";
    kxMemLock lock;
    TakeInARow(lock, kxMemLock::FAVOUR_AFTER - 1);
    EXPECT_FALSE(lock.IsFavouringCaller());
    TakeInARow(lock, 1);
    EXPECT_TRUE(lock.IsFavouringCaller());

    // Nested holds under the favour: another thread stays out until the outermost Leave.
    std::atomic<bool> otherIn{false};
    lock.Enter();
    lock.Enter();
    std::thread other([&] {
        lock.Enter();
        otherIn = true;
        lock.Leave();
    });
    lock.Leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherIn.load());
    lock.Leave();
    other.join();
    EXPECT_TRUE(otherIn.load());
    EXPECT_FALSE(lock.IsFavouringCaller()); // the other thread withdrew the favour
}

TEST(kxMemLock, ExclusionHoldsWhileTheFavourIsWithdrawnAndGivenBack)
{
    // One thread takes the lock in long runs (favoured each time), the other drops in now and then
    // and withdraws the favour; then both take turns at full speed.
    Guarded g;
    std::atomic<bool> done{false};
    constexpr uint32_t kRounds = 6;
    constexpr uint32_t kRun = kxMemLock::FAVOUR_AFTER + 4096;
    std::atomic<uint32_t> round{0};
    uint64_t visitorBumps = 0;
    std::thread visitor([&] {
        uint32_t seen = 0;
        while (!done.load())
        {
            const uint32_t r = round.load();
            if (r != seen)
            {
                seen = r;
                for (int i = 0; i < 64; ++i, ++visitorBumps)
                    g.Bump();
            }
            std::this_thread::yield();
        }
        for (int i = 0; i < 200000; ++i, ++visitorBumps)
            g.Bump();
    });
    for (uint32_t r = 0; r < kRounds; ++r)
    {
        for (uint32_t i = 0; i < kRun; ++i)
            g.Bump();
        round.store(r + 1);
    }
    done = true;
    for (int i = 0; i < 200000; ++i)
        g.Bump();
    visitor.join();
    EXPECT_EQ(g.overlaps.load(), 0);
    EXPECT_EQ(g.count, uint64_t(kRounds) * kRun + 200000 + visitorBumps);
}

TEST(kxMemLock, TheFavourMovesToTheThreadThatRunsNext)
{
    if (!kxMemLock::CanFavour())
        GTEST_SKIP() << "no process-wide barrier here: the lock never favours a thread";
    kxMemLock lock;
    TakeInARow(lock, kxMemLock::FAVOUR_AFTER);
    ASSERT_TRUE(lock.IsFavouringCaller());
    bool otherFavoured = false;
    std::thread other([&] {
        TakeInARow(lock, kxMemLock::FAVOUR_AFTER);
        otherFavoured = lock.IsFavouringCaller();
    });
    other.join();
    EXPECT_TRUE(otherFavoured);
    EXPECT_FALSE(lock.IsFavouringCaller());
    TakeInARow(lock, 1); // withdraws the other thread's favour, which is gone with it
    EXPECT_FALSE(lock.IsFavouringCaller());
}
