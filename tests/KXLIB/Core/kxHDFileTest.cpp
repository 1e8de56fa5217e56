/*
 * Exercises kxHDFile on real files: opening by mode string, moving data with Serialize, Read,
 * Write and Printf, line ends in text mode, closed files, failed writes, path limits and safe
 * replacement. The open mode sets a direction that decides whether Serialize reads or writes, so
 * the same call stores a value and later loads it back. OpenReplace collects the new contents
 * apart from the target, and Commit puts them in place; destroying the object first abandons them.
 * Apart from /dev/full, names are relative to the current folder.
 */
#include "KXLIB/Core/kxHDFile.h"

#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using kxHDFileTest = kxFileTestFolder;

TEST_F(kxHDFileTest, ModesSetStateAndDirection)
{
    kxHDFile f;
    EXPECT_FALSE(f.IsOpen());
    ASSERT_TRUE(f.OpenFile("out.bin", "wb"));
    EXPECT_EQ(f.GetDirection(), kxSTREAM_WRITE);
    uint32_t v = 0xAABBCCDD;
    EXPECT_EQ(f.Serialize(&v, 4, 1), 1u);
    EXPECT_EQ(f.Printf("%s=%d", "x", 5), 3);
    EXPECT_EQ(f.Printf(nullptr), 0);
    f.Close();
    EXPECT_EQ(f.GetDirection(), 0);
    // The upper-case name must find out.bin, so the lookup ignores case even where the file system
    // does not.
    ASSERT_TRUE(f.Reopen("OUT.BIN", "rb"));
    EXPECT_EQ(f.GetDirection(), kxSTREAM_READ);
    // Four bytes from Serialize and three from the text x=5 make 7; the null format added nothing.
    EXPECT_EQ(f.GetSize(), 7u);
    uint32_t back = 0;
    EXPECT_EQ(f.Serialize(&back, 4, 1), 1u);
    EXPECT_EQ(back, v);
    EXPECT_EQ(f.Tell(), 4);
    EXPECT_EQ(f.GetSize(), 7u);
    EXPECT_EQ(f.Tell(), 4); // GetSize keeps the position
    EXPECT_EQ(f.GetRemaining(), 3u);
    // A Reopen that fails has still closed the earlier file, so the caller cannot go on with the
    // old one.
    EXPECT_FALSE(f.Reopen("absent.bin", "rb"));
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(kxHDFileTest, AFolderIsNoFile)
{
    // An include naming a folder (an empty name under a folder) once read its size as 4 GB.
    std::filesystem::create_directories("Folder");
    // On Linux fopen can open a directory for reading, so a successful open alone does not prove
    // that the name is a file.
    for (const char* mode : {"rb", "rt", "r"})
    {
        SCOPED_TRACE(mode);
        kxHDFile f;
        EXPECT_FALSE(f.OpenFile("Folder", mode));
        EXPECT_FALSE(f.OpenFile("Folder/", mode));
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.GetSize(), 0u);
    }
}

TEST_F(kxHDFileTest, TextModeReadsCrLfAsLf)
{
    // A CR LF split across the read chunk boundary, a lone CR, and CR CR LF.
    WriteFile("t.txt", "a\r\nb\rc\r\r\nd\r\n");
    kxHDFile f;
    ASSERT_TRUE(f.OpenFile("t.txt", "rt"));
    // The size counts both bytes of each CR LF, so it is an upper limit for what a text mode read
    // returns: 12 here against 9 characters.
    EXPECT_EQ(f.GetSize(), 12u); // bytes on disk
    char buffer[16] = {};
    // Two characters, a and LF, use up three bytes on disk. The remaining seven are b, CR, c, CR,
    // LF, d, LF: a CR is dropped just where an LF follows directly, so CR CR LF keeps its first
    // CR.
    EXPECT_EQ(f.Read(buffer, 1, 2), 2u);
    EXPECT_EQ(f.Read(buffer + 2, 1, 14), 7u);
    EXPECT_EQ(std::string(buffer, 9), "a\nb\rc\r\nd\n");
    kxHDFile raw;
    ASSERT_TRUE(raw.OpenFile("t.txt", "rb"));
    EXPECT_EQ(raw.Read(buffer, 1, 16), 12u);
}

TEST_F(kxHDFileTest, ClosedFileMovesNothingEitherWay)
{
    kxHDFile f;
    ASSERT_TRUE(f.OpenFile("x.bin", "wb"));
    f.Close();
    uint32_t v = 1;
    EXPECT_EQ(f.Serialize(&v, 4, 1), 0u); // direction 0 writes: not to a closed handle
    f.SetDirection(kxSTREAM_READ);
    EXPECT_EQ(f.Serialize(&v, 4, 1), 0u);
    EXPECT_EQ(f.Write(&v, 4, 1), 0u);
    // Positions report a closed file as -1, because 0 is a valid offset; sizes and counts report
    // it as 0.
    EXPECT_EQ(f.Seek(0, 0), -1);
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_EQ(f.Printf("x"), 0);
    EXPECT_EQ(ReadFile("x.bin"), "");
}

TEST_F(kxHDFileTest, ShortWriteIsReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    kxErrorCapture capture({kxERR_FILE_WRITE});
    kxHDFile f;
    ASSERT_TRUE(f.OpenFile("/dev/full", "wb"));
    // Writes to /dev/full fail for lack of space. A few bytes could wait in a buffer and fail at a
    // later flush, so 65536 are sent to make the error surface inside Write.
    std::vector<char> big(1 << 16, 'x');
    uint32_t written = f.Write(big.data(), 1, static_cast<uint32_t>(big.size()));
    EXPECT_LT(written, big.size());
    ASSERT_FALSE(capture.Reports().empty());
    EXPECT_EQ(capture.Reports()[0].code, kxERR_FILE_WRITE);
    // Searching backwards from position 0 can match only at index 0, so this is a prefix test that
    // leaves the rest of the text free.
    EXPECT_EQ(capture.Reports()[0].text.rfind("size written = ", 0), 0u);
}

TEST_F(kxHDFileTest, RelativePathsMayNotClimbAboveTheDataRoot)
{
    std::filesystem::create_directories("inner");
    std::filesystem::current_path("inner");
    // The file really exists one level up, so the refusal to read it comes from the path check and
    // not from a missing file.
    WriteFile("../secret.txt", "s");
    kxErrorCapture capture({kxERR_FILE});
    kxHDFile f;
    EXPECT_FALSE(f.OpenFile("..\\secret.txt", "rb"));
    // Counting depth, a is 1, the first .. returns to 0 and the second goes to -1, above the root.
    // The accepted a/../local.txt below never drops under 0.
    EXPECT_FALSE(f.OpenFile("a/../../secret.txt", "rb"));
    EXPECT_FALSE(f.OpenFile("../x.txt", "wb"));
    EXPECT_FALSE(std::filesystem::exists("../x.txt"));
    EXPECT_EQ(capture.Reports().size(), 3u);
    EXPECT_TRUE(f.OpenFile("a/../local.txt", "wb")); // stays inside
}

TEST_F(kxHDFileTest, ReplacementKeepsTheOldFileUntilItIsCommitted)
{
    WriteFile("save.dat", "old");
    {
        kxHDFile f;
        ASSERT_TRUE(f.OpenReplace("SAVE.dat"));
        EXPECT_EQ(f.GetDirection(), kxSTREAM_WRITE);
        EXPECT_EQ(f.Printf("new contents"), 12);
        EXPECT_EQ(ReadFile("save.dat"), "old"); // untouched while writing
        // Destroyed without Commit: abandoned.
    }
    EXPECT_EQ(ReadFile("save.dat"), "old");
    EXPECT_FALSE(std::filesystem::exists("SAVE.dat~new"));

    kxHDFile f;
    ASSERT_TRUE(f.OpenReplace("Save.DAT"));
    f.Printf("new");
    EXPECT_TRUE(f.Commit());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(ReadFile("save.dat"), "new");
    EXPECT_FALSE(std::filesystem::exists("Save.DAT~new"));
    // Commit replaces the entry as it is spelled on disk. Using the requested spelling would leave
    // save.dat and Save.DAT side by side on a case-sensitive file system.
    EXPECT_FALSE(std::filesystem::exists("Save.DAT"));

    ASSERT_TRUE(f.OpenReplace("fresh.dat")); // a target that does not exist yet
    f.Printf("1");
    EXPECT_TRUE(f.Commit());
    EXPECT_EQ(ReadFile("fresh.dat"), "1");
    EXPECT_FALSE(f.Commit()); // nothing open
}

TEST_F(kxHDFileTest, FailedCommitLeavesTheTargetAndNoTemporaryFile)
{
    // A folder that is not empty cannot be replaced by a file: the rename fails.
    std::filesystem::create_directories("slot/inner");
    kxHDFile f;
    // Opening succeeds although slot is a folder, since writing goes to a separate file; the
    // conflict shows up in Commit.
    ASSERT_TRUE(f.OpenReplace("slot"));
    f.Printf("data");
    EXPECT_FALSE(f.Commit());
    EXPECT_TRUE(std::filesystem::is_directory("slot/inner"));
    EXPECT_FALSE(std::filesystem::exists("slot~new"));

    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    kxErrorCapture capture({kxERR_FILE_WRITE});
    kxHDFile full;
    ASSERT_TRUE(full.OpenFile("/dev/full", "wb"));
    std::vector<char> big(1 << 16, 'x');
    full.Write(big.data(), 1, static_cast<uint32_t>(big.size()));
    // The failure stays readable after Write has returned, so nothing is lost by ignoring the
    // count above.
    EXPECT_TRUE(full.HasWriteFailed());
}
