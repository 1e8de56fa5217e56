// The loading page's thread: started once however often it is asked for, and stopped by waiting for it.
#include "VIEW/ViewMenu/vmPageLoading.h"

#include <gtest/gtest.h>

TEST(vmPageLoading, TheLoadingThreadRunsFromItsStartToItsStop)
{
    vmPageLoading::s_TerminateLoadingThread(); // none runs: nothing
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
    const uint32_t starts = vmPageLoading::s_GetStartCount();
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
    EXPECT_TRUE(vmPageLoading::s_IsLoadingThreadRunning());
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
    EXPECT_EQ(vmPageLoading::s_GetStartCount(), starts + 1) << "one thread at a time";
    vmPageLoading::s_TerminateLoadingThread();
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread()); // and again for the next load
    EXPECT_EQ(vmPageLoading::s_GetStartCount(), starts + 2);
    vmPageLoading::s_TerminateLoadingThread();
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
}
