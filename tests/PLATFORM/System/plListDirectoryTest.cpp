/*
 * Lists a temporary folder of three files through a callback, and checks that the callback's
 * return value decides whether the listing goes on.
 */
#include "PLATFORM/System/plListDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
bool Collect(const char* name, void* user)
{
    static_cast<std::set<std::string>*>(user)->insert(name);
    return true;
}
bool StopAtFirst(const char* name, void* user)
{
    static_cast<std::set<std::string>*>(user)->insert(name);
    return false;
}
} // namespace

TEST(plListDirectory, ListsEveryEntryButTheDotsAndStopsOnRequest)
{
    char dir[] = "/tmp/plListDirectoryXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base = dir;
    for (const char* name : {"a.txt", "B.TXT", "c"})
        fclose(fopen((base + "/" + name).c_str(), "w"));
    std::set<std::string> names;
    EXPECT_TRUE(plListDirectory(dir, Collect, &names));
    // Directory order is not specified, so the names are collected and compared as a set.
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "B.TXT", "c"}));
    names.clear();
    // Stopping early still counts as success. False is the answer for a folder that cannot be
    // listed, as the last check shows once the folder is gone.
    EXPECT_TRUE(plListDirectory(dir, StopAtFirst, &names));
    EXPECT_EQ(names.size(), 1u);
    for (const char* name : {"a.txt", "B.TXT", "c"})
        unlink((base + "/" + name).c_str());
    rmdir(dir);
    EXPECT_FALSE(plListDirectory(dir, Collect, &names));
}
