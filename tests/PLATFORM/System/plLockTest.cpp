/*
 * One thread enters the lock twice, a second thread's TryEnter must fail meanwhile, and after two
 * Leave calls a third gets in.
 */
#include "PLATFORM/System/plLock.h"

#include <gtest/gtest.h>
#include <thread>

TEST(plLock, OwnerMayEnterAgainWhileOthersWait)
{
    plLock lock;
    lock.Enter();
    lock.Enter();
    bool other = true;
    std::thread t([&] { other = lock.TryEnter(); if (other) lock.Leave(); });
    t.join();
    EXPECT_FALSE(other);
    lock.Leave();
    lock.Leave();
    std::thread t2([&] { other = lock.TryEnter(); if (other) lock.Leave(); });
    t2.join();
    EXPECT_TRUE(other);
}
