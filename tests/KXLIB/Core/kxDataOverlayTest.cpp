// The data overlay: a folder (the chosen language's data) read in front of "Data" by every reading
// entry of the file layer, while writing keeps to "Data".
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxVString.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The overlay repeats the tree below Data: Data\Text\Menu.txt is looked for as Text\Menu.txt under
// this folder. The spelling, with backslashes and no trailing separator, is also the one
// kxGetDataOverlay returns.
constexpr const char* kOverlay = "Data\\Localize\\Lang_FRA\\Data";

// The marker for a failed open differs from an empty result, so a missing file and an empty one
// cannot be confused.
std::string ReadThrough(const char* name, const char* mode = "rb")
{
    kxFile f;
    if (!f.Open(name, mode))
        return "<not opened>";
    std::string out(f.GetSize(), '\0');
    out.resize(f.Read(out.data(), 1, static_cast<uint32_t>(out.size())));
    return out;
}

std::vector<std::string> Listed(const char* folder, const char* pattern, bool recursive)
{
    kxVString list;
    if (recursive)
        kxListFilesRecursive(list, folder, pattern);
    else
        kxListFiles(list, folder, pattern);
    std::vector<std::string> out;
    // The order is kept as listed, so the comparisons check the order as well as the names.
    for (const kxString& s : list)
        out.push_back(s.GetText());
    return out;
}

// Sets up a game file with a counterpart in the overlay (Menu), one without (Only) and one that
// only the overlay has (Extra), so a test can tell by the text which folder answered.
class kxDataOverlayTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        WriteFile("Data/Text/Menu.txt", "menu");
        WriteFile("Data/Text/Only.txt", "game only");
        WriteFile("Data/Localize/Lang_FRA/Data/Text/Menu.txt", "le menu");
        WriteFile("Data/Localize/Lang_FRA/Data/Text/Extra.txt", "en plus");
        kxSetDataOverlay(kOverlay);
    }
    void TearDown() override
    {
        // The overlay is set for the whole process, so it is cleared here or the next test would
        // read through it.
        kxSetDataOverlay("");
        kxFileTestFolder::TearDown();
    }
};

TEST_F(kxDataOverlayTest, AFileOfTheOverlayIsReadInPlaceOfTheGamesOwnUnderAnySpelling)
{
    const struct
    {
        const char* name;
        const char* read;
    } cases[] = {
        {"Data\\Text\\Menu.txt", "le menu"},
        {"data/text/menu.txt", "le menu"},
        {"DATA\\TEXT\\MENU.TXT", "le menu"},
        {".\\Data\\Text\\Menu.txt", "le menu"},
        {"Data/Gfx/../Text/Menu.txt", "le menu"},
        {"Data\\Text\\Extra.txt", "en plus"},    // only the overlay has it
        {"Data\\Text\\Only.txt", "game only"},   // only the game has it
        {"Data\\Text\\Missing.txt", "<not opened>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadThrough(c.name, "rb"), c.read);
        EXPECT_EQ(ReadThrough(c.name, "rt"), c.read);
        kxHDFile disk;
        EXPECT_EQ(disk.OpenFile(c.name, "rb"), std::string(c.read) != "<not opened>");
    }
    EXPECT_TRUE(kxFileExists("Data\\Text\\Extra.txt", false));
    EXPECT_TRUE(kxFileExistsOnDisk("data/text/extra.txt", false));
    // 7 bytes is the overlay's "le menu"; the game's own "menu" would give 4.
    EXPECT_EQ(kxGetFileSize("Data\\Text\\Menu.txt"), 7u);
    EXPECT_EQ(kxGetFileSize("Data\\Text\\Only.txt"), 9u);

    kxString out;
    // Only the leading Data is replaced: the rest keeps the caller's lower case and gets
    // backslashes. When the overlay has no such file, the result is false and the path comes back
    // as it was given.
    EXPECT_TRUE(kxOverlayDataPath(out, "data/text/menu.txt"));
    EXPECT_STREQ(out.GetText(), "Data\\Localize\\Lang_FRA\\Data\\text\\menu.txt");
    EXPECT_FALSE(kxOverlayDataPath(out, "Data\\Text\\Only.txt"));
    EXPECT_STREQ(out.GetText(), "Data\\Text\\Only.txt");
}

TEST_F(kxDataOverlayTest, OnlyPathsBelowDataAreOverlaid)
{
    WriteFile("Save/Text/Menu.txt", "saved");
    WriteFile("Database/Text/Menu.txt", "another folder");
    WriteFile("Data/Localize/Lang_FRA/Data/Data.txt", "below the overlay");
    // What counts is the first folder after the path is resolved: Database merely begins with the
    // same letters, and Data\..\Save ends up outside.
    const struct
    {
        const char* name;
        const char* read;
    } cases[] = {
        {"Save\\Text\\Menu.txt", "saved"},
        {"Database\\Text\\Menu.txt", "another folder"},
        {"Data\\..\\Save\\Text\\Menu.txt", "saved"}, // leaves "Data" first
        {"Text\\Menu.txt", "<not opened>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadThrough(c.name), c.read);
    }
    kxString out;
    EXPECT_FALSE(kxOverlayDataPath(out, "Data")); // the folder itself stays the game's
    EXPECT_FALSE(kxOverlayDataPath(out, "/Data/Text/Menu.txt"));
}

TEST_F(kxDataOverlayTest, WritingAndChangingFilesKeepToTheGamesData)
{
    {
        kxFile out;
        ASSERT_TRUE(out.Open("Data\\Text\\Menu.txt", "wb"));
        ASSERT_EQ(out.Write("new", 1, 3), 3u);
    }
    EXPECT_EQ(ReadFile("Data/Text/Menu.txt"), "new");
    EXPECT_EQ(ReadFile("Data/Localize/Lang_FRA/Data/Text/Menu.txt"), "le menu");
    {
        kxHDFile update;
        // Update mode reads as well as writes, yet it counts as writing: the game's "new" becomes
        // "New". Had the overlay's copy been opened, the game's file would still hold "new".
        ASSERT_TRUE(update.OpenFile("Data\\Text\\Menu.txt", "r+b"));
        ASSERT_EQ(update.Write("N", 1, 1), 1u);
    }
    EXPECT_EQ(ReadFile("Data/Text/Menu.txt"), "New");
    EXPECT_FALSE(kxDeleteFile("Data\\Text\\Extra.txt")); // not the game's file: nothing to delete
    EXPECT_EQ(ReadFile("Data/Localize/Lang_FRA/Data/Text/Extra.txt"), "en plus");
}

TEST_F(kxDataOverlayTest, AListingShowsTheEntriesOfBothOnce)
{
    WriteFile("Data/Localize/Lang_FRA/Data/Text/Sub/Deep.txt", "deep");
    // Menu.txt lies in both folders but is listed once, and the paths carry the folder asked for,
    // not the overlay's.
    EXPECT_EQ(Listed("Data\\Text", "*.txt", false),
              (std::vector<std::string>{"Data\\Text\\Extra.txt", "Data\\Text\\Menu.txt", "Data\\Text\\Only.txt"}));
    EXPECT_EQ(Listed("data/text", "*.txt", true),
              (std::vector<std::string>{"data\\text\\Extra.txt", "data\\text\\Menu.txt", "data\\text\\Only.txt",
                                        "data\\text\\Sub\\Deep.txt"}));
    // Sub exists only in the overlay, so it is a folder of Data just as long as the overlay is
    // set.
    EXPECT_TRUE(kxIsDirectory("Data\\Text\\Sub"));
    kxSetDataOverlay("");
    EXPECT_EQ(Listed("Data\\Text", "*.txt", false),
              (std::vector<std::string>{"Data\\Text\\Menu.txt", "Data\\Text\\Only.txt"}));
    EXPECT_FALSE(kxIsDirectory("Data\\Text\\Sub"));
}

TEST_F(kxDataOverlayTest, AnArchiveOfTheOverlayStandsForTheGamesArchive)
{
    // ASSERT_TRUE needs a function that returns void, and a failure in it leaves only this lambda.
    // The zip object is destroyed at the lambda's end, before the registry opens the archive.
    const auto makePak = [](const char* path, const char* text) {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open(path, "w"));
        kxStreamBin source;
        source.CopyFrom(text, static_cast<uint32_t>(std::strlen(text)), 0);
        ASSERT_TRUE(zip.AddFile("Hello.txt", source, static_cast<uint32_t>(std::strlen(text)), kxDateTime(2005, 1, 2, 3, 4, 5), false));
    };
    // These files are never read; they make sure that both Gfx folders exist before an archive is
    // created in them.
    WriteFile("Data/Gfx/placeholder", "");
    WriteFile("Data/Localize/Lang_FRA/Data/Gfx/placeholder", "");
    makePak("Data/Gfx/Words.pak", "hello");
    makePak("Data/Localize/Lang_FRA/Data/Gfx/Words.pak", "bonjour");
    kxPakRegistry registry;
    // The game's path is registered, but the archive behind it is the overlay's; its files appear
    // below a folder named as the archive without its extension.
    ASSERT_TRUE(registry.AddPak("data\\gfx\\words.pak"));
    EXPECT_EQ(ReadThrough("Data\\Gfx\\Words\\Hello.txt"), "bonjour");
}

TEST_F(kxDataOverlayTest, RemovingTheOverlayServesTheGamesDataAgain)
{
    kxString folder;
    kxGetDataOverlay(folder);
    EXPECT_STREQ(folder.GetText(), kOverlay);
    kxSetDataOverlay("");
    kxGetDataOverlay(folder);
    EXPECT_STREQ(folder.GetText(), "");
    EXPECT_EQ(ReadThrough("Data\\Text\\Menu.txt"), "menu");
    EXPECT_FALSE(kxFileExists("Data\\Text\\Extra.txt", true));
    // A trailing separator and '/' separators name the same folder.
    kxSetDataOverlay("Data/Localize/Lang_FRA/Data/");
    kxGetDataOverlay(folder);
    EXPECT_STREQ(folder.GetText(), kOverlay);
    EXPECT_EQ(ReadThrough("Data\\Text\\Menu.txt"), "le menu");
}
// The cache folder is the second overlay: behind the language's, in front of the game's data; it is
// where the derived files of a data path are kept and read back.
TEST_F(kxDataOverlayTest, TheCacheIsReadBehindTheLanguageAndInFrontOfTheData)
{
    // The cached path swaps the leading Data for Cache. Unlike kxOverlayDataPath, kxCachePath
    // accepts Data itself; a path outside Data gives false and comes back unchanged.
    const struct
    {
        const char* path;
        bool below;
        const char* cached;
    } mapping[] = {
        {"Data\\Gfx\\Demo\\VGD_Demo.dat", true, "Cache\\gfx\\demo\\vgd_demo.dat"},
        {"./data/Gfx/x.mesh", true, "Cache\\gfx\\x.mesh"},
        {"Data", true, "Cache"},
        {"Save/Game.sav", false, "Save/Game.sav"},
        {"Database/x", false, "Database/x"},
        {"../Data/x", false, "../Data/x"},
    };
    for (const auto& m : mapping)
    {
        SCOPED_TRACE(m.path);
        kxString out;
        EXPECT_EQ(kxCachePath(out, m.path), m.below);
        kxString expected(m.cached);
        // Both sides are normalised in the same way where the path was mapped; an unmapped one
        // must match to the letter.
        if (m.below)
            kxNormalizePathInPlace(out), kxNormalizePathInPlace(expected);
        EXPECT_STREQ(out.GetText(), expected.GetText());
    }

    WriteFile("Cache/Text/Menu.txt", "cached menu");
    WriteFile("Cache/Text/Only.txt", "cached only");
    WriteFile("Cache/Text/Derived.txt", "derived");
    EXPECT_EQ(ReadThrough("Data\\Text\\Menu.txt"), "le menu"); // the language wins
    EXPECT_EQ(ReadThrough("data/text/only.txt"), "cached only");  // the cache stands before the data
    EXPECT_EQ(ReadThrough("Data\\Text\\Derived.txt"), "derived"); // only the cache has it
    EXPECT_TRUE(kxFileExistsOnDisk("Data\\Text\\Derived.txt", false));
    // Clearing the language's overlay leaves the cache in place, so Menu.txt now comes from there
    // and not from Data.
    kxSetDataOverlay("");
    EXPECT_EQ(ReadThrough("Data\\Text\\Menu.txt"), "cached menu");
    // Writing keeps to the path named: the game's data is written only where asked.
    {
        kxFile out;
        // Written under its Cache name, the file is then read by its Data name, and no copy
        // appears in Data.
        ASSERT_TRUE(out.Open("Cache\\Text\\Derived.txt", "wb"));
        ASSERT_EQ(out.Write("again", 1, 5), 5u);
    }
    EXPECT_EQ(ReadThrough("Data\\Text\\Derived.txt"), "again");
    EXPECT_FALSE(std::filesystem::exists("Data/Text/Derived.txt"));
}
} // namespace
