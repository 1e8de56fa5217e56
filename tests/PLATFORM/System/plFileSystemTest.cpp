/*
 * Exercises the path and file functions on a real folder tree, asking for names in other letter
 * case and with either separator. The fixture gives each of its tests a new temporary folder in
 * m_root and removes it afterwards. Its Write and Read helpers go through the standard library
 * with exact paths, so they prepare files and check results independently of the functions under
 * test.
 */
#include "PLATFORM/System/plFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
class plFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // holds the real folder name afterwards.
        char tmpl[] = "/tmp/plfs_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overloads report failures without throwing, so cleanup cannot raise an
        // exception, even when SetUp failed and m_root is empty.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    void Write(const std::string& rel, const std::string& text)
    {
        fs::create_directories(fs::path(m_root + "/" + rel).parent_path());
        std::ofstream(m_root + "/" + rel, std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string Read(const std::string& osPath)
    {
        std::ifstream in(osPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_root;
};
} // namespace

TEST_F(plFileSystemTest, ResolvesAnyCaseAndEitherSeparator)
{
    // On a case-sensitive file system none of the spellings below names this file literally, and a
    // backslash is an ordinary character in a Linux name. Success therefore needs both separator
    // conversion and matching of each name regardless of case.
    Write("Data/Design/Units/Truck.ini", "x");
    const char* asked[] = {"\\Data\\Design\\Units\\Truck.ini", "/DATA/design/UNITS/truck.INI",
                           "\\data/design\\units/TRUCK.ini"};
    for (const char* a : asked)
    {
        SCOPED_TRACE(a);
        std::string os;
        EXPECT_TRUE(plResolvePath(m_root + a, os));
        EXPECT_EQ(os, m_root + "/Data/Design/Units/Truck.ini");
    }
}

TEST_F(plFileSystemTest, MissingNameKeepsTheRealSpellingOfItsFolders)
{
    Write("Data/Save/keep.txt", "x");
    std::string os;
    // A false result still fills the output: existing folders get their real spelling and the
    // missing last name stays as asked. That is the path needed to create the file.
    EXPECT_FALSE(plResolvePath(m_root + "\\DATA\\save\\New.sav", os));
    EXPECT_EQ(os, m_root + "/Data/Save/New.sav");
    // Starts non-empty to show that a failed call clears the old content.
    std::string empty = "x";
    EXPECT_FALSE(plResolvePath("", empty));
    EXPECT_EQ(empty, "");
}

TEST_F(plFileSystemTest, SeesFilesCreatedAfterAListingWasCached)
{
    Write("Dir/a.txt", "a");
    std::string os;
    EXPECT_FALSE(plResolvePath(m_root + "/DIR/B.TXT", os)); // caches Dir's listing
    Write("Dir/b.txt", "b");
    // Fails if the listing cached by the earlier miss is used again without noticing the new file.
    EXPECT_TRUE(plResolvePath(m_root + "/DIR/B.TXT", os));
    EXPECT_EQ(os, m_root + "/Dir/b.txt");
}

TEST_F(plFileSystemTest, OpenIgnoresTheTextFlagAndCreatesUnderRealFolders)
{
    Write("Save/old.sav", "x");
    FILE* f = plOpenFile(m_root + "\\SAVE\\new.sav", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    // Reading by the exact path proves that the file landed in the existing Save folder and not in
    // a new one called SAVE.
    EXPECT_EQ(Read(m_root + "/Save/new.sav"), "hello");
    f = plOpenFile(m_root + "/save/NEW.SAV", "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(plOpenFile(m_root + "/nothing/here", "rb"), nullptr);
}

TEST_F(plFileSystemTest, InfoListingCreationAndDeletion)
{
    Write("Dir/File.txt", "12345");
    plFileInfo info;
    ASSERT_TRUE(plGetFileInfo(m_root + "/dir/file.txt", info));
    EXPECT_EQ(info.size, 5u);
    EXPECT_FALSE(info.isDirectory);
    ASSERT_TRUE(plGetFileInfo(m_root + "/DIR", info));
    EXPECT_TRUE(info.isDirectory);
    EXPECT_FALSE(plGetFileInfo(m_root + "/none", info));

    EXPECT_TRUE(plCreateDirectory(m_root + "/dir/Sub"));
    EXPECT_FALSE(plCreateDirectory(m_root + "/DIR/sub")); // exists under another spelling
    EXPECT_FALSE(plCreateDirectory(m_root + "/no/parent"));
    std::vector<plDirEntry> entries;
    ASSERT_TRUE(plListDirectory(m_root + "/dir", entries));
    // File.txt and Sub make two; the "." and ".." entries must be left out.
    ASSERT_EQ(entries.size(), 2u);
    for (const plDirEntry& e : entries)
        EXPECT_EQ(e.isDirectory, e.name == "Sub");

    EXPECT_TRUE(plDeleteFile(m_root + "/DIR/FILE.TXT"));
    EXPECT_FALSE(plDeleteFile(m_root + "/DIR/FILE.TXT"));
    EXPECT_FALSE(plDeleteFile(m_root + "/DIR/sub")); // folders are not files
    EXPECT_FALSE(plListDirectory(m_root + "/missing", entries));
    // entries still held the two names from the listing above, so a failed listing has to empty
    // the vector.
    EXPECT_TRUE(entries.empty());
}

TEST_F(plFileSystemTest, CopyRefusesAReadOnlyDestinationUntilCleared)
{
    Write("src.txt", "new text");
    Write("dst.txt", "old");
    ASSERT_TRUE(plSetFileReadOnly(m_root + "/DST.txt", true));
    plFileInfo info;
    ASSERT_TRUE(plGetFileInfo(m_root + "/dst.txt", info));
    EXPECT_TRUE(info.readOnly);
    // The destination is the first argument and the source the second.
    EXPECT_FALSE(plCopyFile(m_root + "/dst.txt", m_root + "/src.txt"));
    EXPECT_EQ(Read(m_root + "/dst.txt"), "old");
    ASSERT_TRUE(plSetFileReadOnly(m_root + "/dst.txt", false));
    EXPECT_TRUE(plCopyFile(m_root + "/dst.txt", m_root + "/SRC.TXT"));
    EXPECT_EQ(Read(m_root + "/dst.txt"), "new text");
    // A missing destination is created, while a missing source, as in the check after next, makes
    // the copy fail.
    EXPECT_TRUE(plCopyFile(m_root + "/fresh.txt", m_root + "/src.txt"));
    EXPECT_EQ(Read(m_root + "/fresh.txt"), "new text");
    EXPECT_FALSE(plCopyFile(m_root + "/x.txt", m_root + "/missing.txt"));
    EXPECT_FALSE(plSetFileReadOnly(m_root + "/missing.txt", true));
}

// Either kind of leading separator makes a path absolute, and so does a drive letter with a colon,
// even with no separator behind it as in "c:x".
TEST(plFileSystem, AbsolutePathsInEitherForm)
{
    EXPECT_TRUE(plIsAbsolutePath("/etc/passwd"));
    EXPECT_TRUE(plIsAbsolutePath("\\Windows"));
    EXPECT_TRUE(plIsAbsolutePath("C:\\x"));
    EXPECT_TRUE(plIsAbsolutePath("c:x"));
    EXPECT_FALSE(plIsAbsolutePath("Data\\x"));
    EXPECT_FALSE(plIsAbsolutePath(""));
    std::string cwd;
    ASSERT_TRUE(plGetCurrentDirectory(cwd));
    EXPECT_TRUE(plIsAbsolutePath(cwd));
}
