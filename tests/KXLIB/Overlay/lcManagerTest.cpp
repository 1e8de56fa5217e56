// Localisation files: byte orders, both versions and their faults, includes, lookups and sub-keys.
#include "KXLIB/Overlay/Loc/lcManager.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Writes an ASCII text as UTF-16 with a byte order mark (none: no mark, little-endian).
void WriteLoc(const std::string& path, const std::string& text, int order = 1)
{
    std::filesystem::path p(path);
    // A bare file name has no folder part, and there is nothing to create.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    // Binary mode matters: a translated line end would put a single extra byte among the 16-bit
    // units and shift all that follow.
    std::ofstream out(path, std::ios::binary);
    if (order == 1)
        out << '\xFF' << '\xFE';
    else if (order == 2)
        out << '\xFE' << '\xFF';
    // Each character gains a zero byte, after it for little-endian and before it for big-endian:
    // 'A' becomes 41 00 or 00 41. This holds for ASCII text only.
    for (char c : text)
    {
        if (order == 2)
            out << '\0' << c;
        else
            out << c << '\0';
    }
}

std::string Text(lcManager& manager, const char* key)
{
    return kxToNarrowString(manager.GetText(key)).GetText();
}

// The Greeting names one key that exists, with a '!' straight after it, and one that no field
// defines. The blank lines and the comment test where a field's text ends.
const std::string kV3 = "#FILE_VERSION 3\r\n"
                        "#FIELD_ID &Fireman\r\nFireman\r\n\r\n"
                        "#FIELD_ID Two\r\nfirst paragraph\r\nstill first\r\n\r\n#= a comment\r\nsecond paragraph\r\n"
                        "#FIELD_ID Greeting\r\nHello &Fireman! and &Nobody.\r\n";
} // namespace

TEST(lcManagerTest, BothByteOrdersAndNoMarkReadAlike)
{
    for (int order : {0, 1, 2})
    {
        SCOPED_TRACE(order);
        WriteLoc("Lang/Texts.loc", kV3, order);
        lcManager manager;
        ASSERT_TRUE(manager.Load("Lang/Texts.loc"));
        EXPECT_EQ(manager.GetCurrent()->GetVersion(), 3);
        EXPECT_EQ(Text(manager, "&FIREMAN"), "Fireman") << "keys compare without case; no trailing line break";
        // The line break inside the text stays and the ones at its end go. The second paragraph
        // follows the comment and is not part of the field.
        EXPECT_EQ(Text(manager, "two"), "first paragraph\r\nstill first") << "a comment ends the field";
        EXPECT_EQ(Text(manager, "Absent"), "");
        // A null key gets an empty text, just like an unknown one.
        EXPECT_EQ(Text(manager, nullptr), "");
    }
}

TEST(lcManagerTest, SubKeysAreReplacedAndTheirSeparatorKept)
{
    WriteLoc("Texts.loc", kV3);
    lcManager manager;
    ASSERT_TRUE(manager.Load("Texts.loc"));
    // The '!' ends the key's name and must survive the replacement; a key that is not found stays
    // in the text as written.
    manager.ResolveSubKeys();
    EXPECT_EQ(Text(manager, "Greeting"), "Hello Fireman! and &Nobody.");
}

TEST(lcManagerTest, TextsEmbeddingEachOtherStopGrowingAtTheLimit)
{
    // Each text holds the previous one four times: resolved in file order, a 1 KB file would ask for
    // gigabytes.
    std::string text = "#FILE_VERSION 3\r\n#FIELD_ID &k0\r\nabcdefgh\r\n";
    // Each level is four copies and three spaces: 8 characters, then 35, then 143. Unlimited, the
    // last level would reach about 9.7 billion.
    for (int i = 1; i < 16; ++i)
    {
        const std::string previous = "&k" + std::to_string(i - 1);
        text += "#FIELD_ID &k" + std::to_string(i) + "\r\n" + previous + " " + previous + " " + previous + " " +
                previous + "\r\n";
    }
    WriteLoc("Growing.loc", text);
    kxErrorCapture capture({kxERR_FAILED});
    lcManager manager;
    ASSERT_TRUE(manager.Load("Growing.loc"));
    manager.ResolveSubKeys();
    // A second pass meets the keys the first one left and could grow the texts again, so the limit
    // has to hold over repeated calls.
    manager.ResolveSubKeys();
    EXPECT_EQ(Text(manager, "&k1"), "abcdefgh abcdefgh abcdefgh abcdefgh");
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(static_cast<size_t>(manager.GetText(("&k" + std::to_string(i)).c_str()).GetLength()),
                  lcManager::MAX_RESOLVED_LENGTH);
    const std::string last = Text(manager, "&k15");
    EXPECT_NE(last.find("&k14"), std::string::npos) << "the keys past the limit stay as written";
    const auto reports = capture.Texts(kxERR_FAILED);
    ASSERT_FALSE(reports.empty());
    // The report must name the file, so that the text at fault can be found.
    EXPECT_NE(reports[0].find("Growing.loc"), std::string::npos) << reports[0];
}

TEST(lcManagerTest, VersionTwoRecordsAndBreakTags)
{
    // The first record carries two extra fields and the second has none, and both must load. The
    // break tag turns into a lone carriage return.
    const std::string good = "#FILE_VERSION 2\r\n"
                             "FIELD_ID=\"&Truck\"\r\nTEXT=\"a<BR>b\"\r\nTIME_CODE=\"12\"\r\nLAST_MODIFIED=\"x\"\r\n"
                             "FIELD_ID=\"Next\"\r\nTEXT=\"c\"\r\n";
    WriteLoc("V2.loc", good);
    lcManager manager;
    ASSERT_TRUE(manager.Load("V2.loc"));
    EXPECT_EQ(manager.GetCurrent()->GetVersion(), 2);
    EXPECT_EQ(Text(manager, "&truck"), "a\rb");
    EXPECT_EQ(Text(manager, "NEXT"), "c");
    // The header is also accepted without its '#' and with the version in quotes.
    WriteLoc("V2Quoted.loc", "FILE_VERSION=\"2\"\r\nFIELD_ID=\"K\"\r\nTEXT=\"v\"\r\n");
    ASSERT_TRUE(manager.Load("V2Quoted.loc"));
    EXPECT_EQ(Text(manager, "k"), "v");
}

TEST(lcManagerTest, FaultsAreReportedAndLeaveTheManagerAsItWas)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* report; // the start of the first report
    } cases[] = {
        {"header", "HELLO\r\n", "Invalid Header. #FILE_VERSION not found at the beginning of the file 'Bad.loc'"},
        {"empty", "", "Invalid file 'Bad.loc'. Unable to read first word"},
        {"version", "#FILE_VERSION 7\r\n", "Invalid file 'Bad.loc'. Unsupported file version 7"},
        {"no version", "#FILE_VERSION", "Unable to decode key #FILE_VERSION, file 'Bad.loc'"},
        {"field name", "#FILE_VERSION 3\r\n#FIELD_ID", "Unable to decode key #FIELD_ID, fic(Bad.loc) line(2)"},
        {"quotes", "#FILE_VERSION 2\r\nFIELD_ID=K\r\n", " The signs \" are in the wrong place"},
        {"no end of line", "#FILE_VERSION 2\r\nFIELD_ID=\"K\"", "There is no END OF LINE at the end of the file Bad.loc"},
        {"two texts", "#FILE_VERSION 2\r\nFIELD_ID=\"K\"\r\nTEXT=\"a\"\r\nTEXT=\"b\"\r\n",
         "Two fields TEXT without a field FIEL_ID between"},
        {"record", "#FILE_VERSION 2\r\nFIELD_ID=\"K\"\r\nTEXT=\"a\"\r\nFIELD_ID=\"L\"\r\n",
         "The field FIELD_ID L is not preceded by a field LAST_MODIFIED"},
        {"missing", "", "Error loading file 'Missing.loc'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case name chooses the path: "missing" writes no file and asks for one that is not
        // there, while the other cases overwrite Bad.loc.
        const char* path = std::string(c.name) == "missing" ? "Missing.loc" : "Bad.loc";
        if (std::string(c.name) != "missing")
            WriteLoc("Bad.loc", c.text);
        kxErrorCapture capture({kxERR_FAILED});
        lcManager manager;
        // This text creates the one table counted below. A failed load must neither add a table
        // nor lose this one.
        manager.SetText("&Kept", u"kept");
        EXPECT_FALSE(manager.Load(path));
        EXPECT_EQ(manager.GetTableCount(), 1u);
        EXPECT_EQ(Text(manager, "&Kept"), "kept");
        const auto reports = capture.Texts(kxERR_FAILED);
        ASSERT_FALSE(reports.empty());
        // A search with rfind limited to position 0 can match only at the start, so this is a
        // prefix test. The wording must match exactly: changing a message in the loader breaks its
        // row.
        EXPECT_EQ(reports[0].rfind(c.report, 0), 0u) << reports[0];
    }
}

TEST(lcManagerTest, IncludesStayInTheFolderAndNeverLoop)
{
    // The include gives a name without folder or extension, and Part.loc is found beside the file
    // that names it.
    WriteLoc("Lang/Main.loc", "#FILE_VERSION 3\r\n#FIELD_ID A\r\na\r\n#INCLUDE Part\r\n#FIELD_ID C\r\nc\r\n");
    WriteLoc("Lang/Part.loc", "#FILE_VERSION 3\r\n#FIELD_ID B\r\nb\r\n");
    lcManager manager;
    ASSERT_TRUE(manager.Load("Lang/Main.loc"));
    EXPECT_EQ(Text(manager, "b"), "b");
    EXPECT_EQ(Text(manager, "a"), "a") << "the include closes the field before it";
    EXPECT_EQ(Text(manager, "c"), "c");

    // The text with a NUL is built with an explicit length, 17 + 9 + 3 = 29 characters; without it
    // the string would end at the NUL and lose the line break.
    struct Case
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"parent folder", "#FILE_VERSION 3\r\n#INCLUDE ../Secret\r\n"},
        {"sub folder", "#FILE_VERSION 3\r\n#INCLUDE Sub/Part\r\n"},
        {"itself", "#FILE_VERSION 3\r\n#INCLUDE Loop\r\n"},
        {"nul in the name", std::string("#FILE_VERSION 3\r\n#INCLUDE \0\r\n", 29)}, // would name the folder
        {"a folder", "#FILE_VERSION 3\r\n#INCLUDE Folder\r\n"},
    };
    // A folder with the extension of a text file: the include finds something of that name, but it
    // cannot be read as a file.
    std::filesystem::create_directories("Lang/Folder.loc");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case is written to the same path, which is why an include of "Loop" refers to the
        // file itself.
        WriteLoc("Lang/Loop.loc", c.text);
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_FALSE(manager.Load("Lang/Loop.loc"));
        EXPECT_FALSE(capture.Texts(kxERR_FAILED).empty());
    }
    // A chain deeper than eight files is refused.
    for (int i = 0; i < 10; ++i)
        WriteLoc("Deep/F" + std::to_string(i) + ".loc",
                 "#FILE_VERSION 3\r\n#INCLUDE F" + std::to_string(i + 1) + "\r\n");
    // The chain from F0 to F10 is eleven files and is refused. From F3 it is eight, the most that
    // still loads.
    WriteLoc("Deep/F10.loc", "#FILE_VERSION 3\r\n#FIELD_ID End\r\nend\r\n");
    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_FALSE(manager.Load("Deep/F0.loc"));
    EXPECT_TRUE(manager.Load("Deep/F3.loc")) << "seven levels below are fine";
}

TEST(lcManagerTest, TheLaterLoadOfAPathReplacesItsTable)
{
    WriteLoc("T.loc", "#FILE_VERSION 3\r\n#FIELD_ID K\r\none\r\n");
    lcManager manager;
    ASSERT_TRUE(manager.Load("T.loc"));
    WriteLoc("T.loc", "#FILE_VERSION 3\r\n#FIELD_ID K\r\ntwo\r\n");
    ASSERT_TRUE(manager.Load("T.loc"));
    // A table added beside the old one would make this 2 and could leave the lookup answering
    // "one".
    EXPECT_EQ(manager.GetTableCount(), 1u);
    EXPECT_EQ(Text(manager, "K"), "two");
}

TEST(lcManagerTest, AMissingLanguageFallsBackToEnglishWithAReport)
{
    // Only the English file is written. The language code appears in both the folder and the file
    // name.
    WriteLoc("Root/Data/Localize/Lang_ENG/GameTraductionDB_ENG.loc",
             "#FILE_VERSION 3\r\n#FIELD_ID &A\r\n&B\r\n#FIELD_ID &B\r\n&C\r\n#FIELD_ID &C\r\nc\r\n");
    kxErrorCapture capture({kxERR_FAILED});
    lcManager manager;
    // The fallback counts as success, and the missing file is the one thing reported.
    ASSERT_TRUE(manager.LoadLanguage("FRA", "Root"));
    EXPECT_EQ(capture.Texts(kxERR_FAILED),
              (std::vector<std::string>{"Localization file 'Root/Data/Localize/Lang_FRA/GameTraductionDB_FRA.loc' not found."}));
    // LoadLanguage resolves by itself, with no call to ResolveSubKeys here. In file order the
    // first pass turns &A into "&C" and &B into "c"; the second turns &A into "c".
    EXPECT_EQ(Text(manager, "&A"), "c") << "two passes resolve a sub-key inside a sub-key";
}
