/*
 * Runs the path functions in two groups: pure string work on literals, and calls that touch real
 * files inside the folder the kxFileTestFolder fixture provides. The string tests feed one input
 * through several functions and compare the whole result, often reusing one output string so that
 * leftovers would show. The disk tests first write files under mixed-case names and then reach
 * them by other spellings, with relative names that start from the current directory. Two of them
 * change state beyond their own variables: the global data path list and the current directory.
 */
#include "KXLIB/Core/kxPath.h"

#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// One input and what five functions must make of it. The extension is held without its dot, and an
// empty one means the name has none.
struct SplitCase
{
    const char* path;
    const char* directory;
    const char* name;
    const char* title;
    const char* withoutExtension;
    const char* extension;
};

// Copies into a std::string so that EXPECT_EQ compares characters; two plain char pointers would
// be compared by address.
std::string Text(const kxString& s)
{
    return s.GetText();
}
} // namespace

TEST(kxPath, SplittingTakesTheLaterSeparator)
{
    // Either slash separates and the last one wins, so "a/b\\c.txt" splits after b. A path without
    // a separator has the directory ".". A dot counts only in the last part ("dir.old/file" has no
    // extension), and only the last dot counts: "c.tar.gz" gives title "c.tar" and extension "gz".
    const SplitCase cases[] = {
        {"a/b\\c.txt", "a/b", "c.txt", "c", "a/b\\c", "txt"},
        {"c.txt", ".", "c.txt", "c", "c", "txt"},
        {"dir.old/file", "dir.old", "file", "file", "dir.old/file", ""},
        {"a\\b/c.tar.gz", "a\\b", "c.tar.gz", "c.tar", "a\\b/c.tar", "gz"},
        {"noext", ".", "noext", "noext", "noext", ""},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Shared by all five calls, so each must replace the old content: for "noext" it still
        // holds "noext" when kxGetExtension has to make it empty.
        kxString out;
        kxGetDirectory(out, c.path);
        EXPECT_EQ(Text(out), c.directory);
        kxGetFileName(out, c.path);
        EXPECT_EQ(Text(out), c.name);
        kxGetFileTitle(out, c.path);
        EXPECT_EQ(Text(out), c.title);
        kxRemoveExtension(out, c.path);
        EXPECT_EQ(Text(out), c.withoutExtension);
        kxGetExtension(out, c.path);
        EXPECT_EQ(Text(out), c.extension);
    }
}

TEST(kxPath, ChangeExtensionAndSplitPath)
{
    kxString p("a/b.c");
    kxChangeExtension(p, "txt");
    EXPECT_EQ(Text(p), "a/b.txt");
    p = "a/b";
    kxChangeExtension(p, "txt");
    EXPECT_EQ(Text(p), "a/b.txt");
    // An empty extension still leaves the dot behind, so this call does not do the work of
    // kxRemoveExtension.
    kxChangeExtension(p, "");
    EXPECT_EQ(Text(p), "a/b.");

    kxString drive, dir, name, ext;
    // The four parts keep their separators, so joining them gives the input back. The extension
    // has its dot here, unlike the result of kxGetExtension.
    kxSplitPath(drive, dir, name, ext, "C:\\data\\gfx\\tex.dds");
    EXPECT_EQ(Text(drive), "C:");
    EXPECT_EQ(Text(dir), "\\data\\gfx\\");
    EXPECT_EQ(Text(name), "tex");
    EXPECT_EQ(Text(ext), ".dds");
    kxString untouched("keep");
    // An empty path writes to none of the outputs; passing one string four times lets a single
    // check cover them all.
    kxSplitPath(untouched, untouched, untouched, untouched, "");
    EXPECT_EQ(Text(untouched), "keep");
}

TEST(kxPath, NormalisedFormIsBackslashedCanonicalAndLowerCase)
{
    // "." parts vanish and ".." cancels the part before it, as in Gfx\\.. of the second row. A
    // leading ".." has nothing to cancel and must stay, or the path would point elsewhere.
    const std::pair<const char*, const char*> cases[] = {
        {"DATA/Design/Units/TRUCK.INI", "data\\design\\units\\truck.ini"},
        {"Data\\.\\Gfx\\..\\Sound\\a.WAV", "data\\sound\\a.wav"},
        {"..\\Data\\x", "..\\data\\x"},
        {"../../a/b", "..\\..\\a\\b"},
    };
    for (const auto& [in, out] : cases)
    {
        SCOPED_TRACE(in);
        kxString n;
        kxNormalizePath(n, in);
        EXPECT_EQ(Text(n), out);
        kxString inPlace(in);
        kxNormalizePathInPlace(inPlace);
        EXPECT_EQ(Text(inPlace), out);
    }
    // Letter case changes only for the all-capitals name; the mixed-case "Data/Sound" below keeps
    // its letters and just gets its slash turned.
    kxString s("DATA/SOUND/SOUNDDB.INI");
    kxNormalizeSeparators(s);
    EXPECT_EQ(Text(s), "data\\sound\\sounddb.ini");
    s = "Data/Sound";
    kxNormalizeSeparators(s);
    EXPECT_EQ(Text(s), "Data\\Sound");
    kxNormalizeDirectory(s);
    EXPECT_EQ(Text(s), "Data\\Sound\\");
    // A second call must not add another backslash.
    kxNormalizeDirectory(s);
    EXPECT_EQ(Text(s), "Data\\Sound\\");
    s = "..\\a\\.\\b\\..\\c";
    kxCanonicalizePath(s);
    EXPECT_EQ(Text(s), "..\\a\\c");
    s = "data";
    // The leading backslash neither doubles the separator nor restarts from the root, and the
    // joined path is canonicalised: data\\gfx\\..\\sound becomes data\\sound.
    kxAppendPath(s, "\\gfx\\..\\sound");
    EXPECT_EQ(Text(s), "data\\sound");
    kxAppendPath(s, "");
    EXPECT_EQ(Text(s), "data\\sound");
}

TEST(kxPath, CommonPrefixAndMatch)
{
    kxString out("untouched");
    kxGetCommonPrefix(out, "", "a");
    EXPECT_EQ(Text(out), "untouched");
    // Case is ignored in the comparison, the result is spelled as in the first path, and it ends
    // at a whole folder without a trailing backslash.
    kxGetCommonPrefix(out, "data\\gfx\\a.dds", "DATA\\gfx\\b.dds");
    EXPECT_EQ(Text(out), "data\\gfx");
    // "*.*" also takes names without a dot, while an empty name or an empty pattern matches
    // nothing, not even with "*".
    EXPECT_TRUE(kxMatchSpec("readme", "*.*"));
    EXPECT_TRUE(kxMatchSpec("A.INI", "*.ini"));
    EXPECT_FALSE(kxMatchSpec("", "*"));
    EXPECT_FALSE(kxMatchSpec("a", ""));
}

TEST(kxMakeUniqueName, CountsThroughTheProcess)
{
    // The counter is process-wide; nothing else in this test program makes unique names.
    kxString a("tex.dds"), b("tex.dds");
    // The number in angle brackets takes the place of the dot, so the result no longer has an
    // extension.
    kxMakeUniqueName(a);
    kxMakeUniqueName(b);
    EXPECT_EQ(Text(a), "tex<1>dds");
    EXPECT_EQ(Text(b), "tex<2>dds");
}

using kxPathDisk = kxFileTestFolder;

TEST_F(kxPathDisk, ExistenceSizeAndDateOnDisk)
{
    WriteFile("Data/Config/Start.ini", "12345");
    EXPECT_FALSE(kxFileExists("", false));
    EXPECT_TRUE(kxFileExists("data\\config\\start.ini", false));
    EXPECT_TRUE(kxFileExistsOnDisk("DATA/CONFIG/START.INI", false));
    EXPECT_FALSE(kxFileExistsOnDisk("Data/Config", false)); // a folder is not a file
    EXPECT_TRUE(kxIsDirectory("data\\config"));
    EXPECT_FALSE(kxIsDirectory("data\\config\\start.ini"));
    EXPECT_EQ(kxGetFileSize("data/config/start.ini"), 5u);
    // A missing file reads as size 0, the same as an empty one; callers who need the difference
    // must ask for existence.
    EXPECT_EQ(kxGetFileSize("nothing"), 0u);
    kxDateTime date, utc;
    kxGetFileDate(date, "data/config/start.ini");
    kxGetFileDate(utc, "data/config/start.ini", true);
    EXPECT_GE(date.year, 2020);
    EXPECT_GE(utc.year, 2020);
    kxDateTime none;
    kxGetFileDate(none, "missing");
    EXPECT_EQ(none, kxDateTime());
    kxString cwd;
    kxGetCurrentDirectory(cwd);
    EXPECT_EQ(Text(cwd), m_root);
}

TEST_F(kxPathDisk, DataPathListResolvesRelativeNames)
{
    WriteFile("Mods/Extra/Data/Units/fireman.class", "x");
    kxVString* list = kxGetGlobals()->GetDataPaths();
    ASSERT_NE(list, nullptr);
    // The first entry does not hold the file, so the search has to go on to the second.
    list->push_back(kxString("Mods/Missing"));
    list->push_back(kxString("Mods/Extra"));
    kxString out;
    kxResolveDataPath(out, "data\\units\\fireman.class");
    // The entry and the name are joined as given, with the name's own case and backslashes, though
    // the folders on disk are spelled Data/Units.
    EXPECT_EQ(Text(out), "Mods/Extra/data\\units\\fireman.class");
    EXPECT_TRUE(kxFileExists("data\\units\\fireman.class", true));
    EXPECT_FALSE(kxFileExists("data\\units\\fireman.class", false));
    kxResolveDataPath(out, "nothing.txt");
    EXPECT_EQ(Text(out), "nothing.txt");
    // The list belongs to the globals and outlives this test; entries left in it would change how
    // later tests resolve names.
    list->clear();
}

TEST_F(kxPathDisk, RelativePathBetweenFilesAndFolders)
{
    WriteFile("data/gfx/t.dds", "x");
    std::filesystem::create_directories("data/design");
    kxString out;
    // From a folder, one step up leaves design. From a file, in the second call, the file name is
    // not counted as a level: doing so would give ..\\..\\design.
    kxGetRelativePath(out, "data\\design", "data\\gfx\\t.dds");
    EXPECT_EQ(Text(out), "..\\gfx\\t.dds");
    kxGetRelativePath(out, "data\\gfx\\t.dds", "data\\design");
    EXPECT_EQ(Text(out), "..\\design");
}

TEST_F(kxPathDisk, CreatingCopyingAndDeleting)
{
    EXPECT_TRUE(kxCreateDirectory("Save"));
    EXPECT_TRUE(kxCreateDirectory("SAVE")); // exists as a folder
    WriteFile("Save/file.txt", "x");
    EXPECT_FALSE(kxCreateDirectory("save/file.txt")); // exists, but not a folder
    EXPECT_FALSE(kxCreateDirectory("no/parent"));
    // The destination comes first and the source second, here and in kxCopyDirectory.
    EXPECT_TRUE(kxCopyFile("Save/copy.txt", "save\\FILE.txt"));
    EXPECT_EQ(ReadFile("Save/copy.txt"), "x");
    ASSERT_TRUE(kxSetFileWritable("save/copy.txt", false));
    WriteFile("Save/file.txt", "new");
    EXPECT_TRUE(kxCopyFile("Save/copy.txt", "Save/file.txt")); // read-only: cleared, copied again
    EXPECT_EQ(ReadFile("Save/copy.txt"), "new");
    EXPECT_FALSE(kxSetFileWritable("missing", true));
    EXPECT_TRUE(kxDeleteFile("SAVE/COPY.TXT"));
    EXPECT_FALSE(kxDeleteFile("SAVE/COPY.TXT"));
    EXPECT_FALSE(kxCopyFile("Save/x.txt", "missing.txt"));
}

TEST_F(kxPathDisk, PathsLeavingTheDataRootAreRefused)
{
    // The current directory moves down into inner, so outside.txt now lies one level above the
    // root that paths may not leave.
    std::filesystem::create_directories("inner");
    WriteFile("outside.txt", "o");
    std::filesystem::current_path("inner");
    kxErrorCapture capture({kxERR_FILE});
    EXPECT_FALSE(kxCheckDataPath("..\\outside.txt", true));
    EXPECT_FALSE(kxCheckDataPath("a/../../outside.txt", true));
    EXPECT_FALSE(kxCheckDataPath("/etc/passwd", false));
    EXPECT_FALSE(kxCheckDataPath("C:\\Windows", false));
    // The flag true admits absolute paths, but it does not excuse a relative path that climbs out,
    // as the first two checks show. "a/../b" climbs only back to the root and passes.
    EXPECT_TRUE(kxCheckDataPath("/tmp/x", true));
    EXPECT_TRUE(kxCheckDataPath("a/../b", false));
    EXPECT_FALSE(kxDeleteFile("../outside.txt"));
    EXPECT_FALSE(kxCopyFile("../copied.txt", "x"));
    EXPECT_FALSE(kxCreateDirectory("..\\made"));
    EXPECT_TRUE(std::filesystem::exists("../outside.txt"));
    EXPECT_FALSE(std::filesystem::exists("../made"));
    // One report for each refusal: four from the checks and three from delete, copy and create.
    // The two accepted paths add none.
    EXPECT_EQ(capture.Reports().size(), 7u);
}

TEST_F(kxPathDisk, CopyDirectoryCopiesEverythingAndReportsFailures)
{
    WriteFile("Src/a.txt", "a");
    WriteFile("Src/Sub/b.txt", "b");
    WriteFile("Src/Sub/Deep/c.txt", "c");
    EXPECT_TRUE(kxCopyDirectory("Dst", "src"));
    EXPECT_EQ(ReadFile("Dst/a.txt"), "a");
    EXPECT_EQ(ReadFile("Dst/Sub/b.txt"), "b");
    EXPECT_EQ(ReadFile("Dst/Sub/Deep/c.txt"), "c");

    // A destination folder that cannot be made: a file stands in its way.
    WriteFile("Dst2/Sub", "in the way");
    // False means that something failed, not that nothing was copied.
    EXPECT_FALSE(kxCopyDirectory("Dst2", "Src"));
    EXPECT_EQ(ReadFile("Dst2/a.txt"), "a"); // the rest is still copied
    EXPECT_FALSE(kxCopyDirectory("Dst3", "NoSuchFolder"));
}

TEST_F(kxPathDisk, ListingIsSortedAndMatchesThePattern)
{
    WriteFile("dir/B.ini", "");
    WriteFile("dir/a.ini", "");
    WriteFile("dir/c.txt", "");
    WriteFile("dir/sub/d.ini", "");
    kxVString list;
    // Sorting ignores case: by byte value "B.ini" would come before "a.ini".
    kxListFiles(list, "DIR", "*.ini");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Text(list[0]), "dir\\a.ini"); // an all-upper-case folder name is prettified
    EXPECT_EQ(Text(list[1]), "dir\\B.ini");
    // The list is replaced, not extended: three entries, not five.
    kxListFilesRecursive(list, "dir", "*.ini");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(Text(list[2]), "dir\\sub\\d.ini");
    kxListFiles(list, "dir", "*.*");
    EXPECT_EQ(list.size(), 4u); // the folder too
    kxListFiles(list, "missing", "*.*");
    EXPECT_TRUE(list.empty());
}
