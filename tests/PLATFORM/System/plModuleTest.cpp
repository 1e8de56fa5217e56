/*
 * Checks that plGetModuleFileName writes the absolute path of the running test and returns its
 * length without the terminator.
 */
#include "PLATFORM/System/plModule.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

TEST(plModule, ModuleFileNameIsTheRunningProgram)
{
    char path[4096];
    uint32_t n = plGetModuleFileName(path, sizeof(path));
    ASSERT_GT(n, 0u);
    EXPECT_EQ(path[0], '/');
    std::string name(path, n);
    EXPECT_EQ(name.substr(name.rfind('/') + 1), "test_plSystem");
}

TEST(plModule, ModuleFileNameIsCutToTheBuffer)
{
    char path[8];
    uint32_t n = plGetModuleFileName(path, sizeof(path));
    // Seven characters and the terminator fill the eight bytes.
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(path[7], '\0');
    EXPECT_EQ(plGetModuleFileName(path, 0), 0u);
}
