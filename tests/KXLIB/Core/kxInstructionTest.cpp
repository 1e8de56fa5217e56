/*
 * Drives the table that maps instruction names to callbacks, by executing single lines and whole
 * files and comparing what the callbacks received. The recording callbacks append to lists shared
 * by the whole file, which the fixture empties before each test along with the captured reports.
 * Most tests use a table of their own, filled in SetUp; those about including files and writing
 * help through a line use the process-wide table, which outlives a test. Execute's result says
 * whether an instruction ran, and problems show up as captured reports that are checked by code
 * and text.
 */
#include "KXLIB/Core/kxInstruction.h"

#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVString.h"
#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::vector<std::vector<std::string>> s_lines; // words of every "rec" call
// User data pointers in call order, filled by RecordWithData beside the words in s_lines.
std::vector<void*> s_data;

// Copies the words into std::string, so the record stays valid whatever happens to the caller's
// list after the call.
void Record(const kxVString& words)
{
    std::vector<std::string> w;
    for (const kxString& s : words)
        w.push_back(s.GetText());
    s_lines.push_back(w);
}

void RecordWithData(const kxVString& words, void* data)
{
    Record(words);
    s_data.push_back(data);
}

// Leaves a fixed mark instead of its words, so a test can tell which of two callbacks registered
// under one name ran.
void Other(const kxVString&)
{
    s_lines.push_back({"other"});
}

// The range 0 to -1 means no parameter is required and there is no maximum, so "rec" accepts
// whatever a test passes.
const kxInstructionDecl s_rec = {"Rec", Record, 0, -1, "records its words"};

// The global table with "rec" registered; made on first use.
kxInstruction* GlobalTable()
{
    // The existing instance is asked for first because a second set-up call reports a warning,
    // which would disturb tests that count reports. Registering "rec" again on later calls is
    // harmless, since an existing name is replaced and not added twice.
    kxInstruction* table = kxInstruction::s_GetInstance();
    if (!table)
        table = kxInitDecodeInstruction();
    if (table)
        table->Register(s_rec);
    return table;
}

// Gives each test a fresh table holding the core instructions and "rec", inside the file test
// folder. m_capture is declared before m_table, so it is already listening when the table is built
// and still is when the table is destroyed.
class kxInstructionTest : public kxFileTestFolder
{
protected:
    // The base set-up runs first, as the folder must exist before a test writes files. The lists
    // are file-level variables that survive from one test to the next, so they are emptied here.
    // The capture is cleared last, which drops whatever the registrations above may have reported.
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        m_table.RegisterList(kxCoreInstruction);
        m_table.Register(s_rec);
        s_lines.clear();
        s_data.clear();
        m_capture.Clear();
    }

    // Picks out the reports of one code in the order they arrived, so a test can check traces
    // without being disturbed by failures or warnings caught at the same time.
    std::vector<std::string> Texts(int32_t code) const
    {
        std::vector<std::string> texts;
        for (const kxCapturedReport& r : m_capture.Reports())
            if (r.code == code)
                texts.push_back(r.text);
        return texts;
    }

    // The codes listed here are the ones the capture is asked to take; a test that expects a
    // report of another code has to extend the list.
    kxErrorCapture m_capture{kxERR_TRACE, kxERR_FAILED, kxERR_WARNING, static_cast<int32_t>(0x80000021u)};
    kxInstruction m_table;
};

TEST_F(kxInstructionTest, ExecuteChecksTheNameAndTheParameterCount)
{
    struct Case
    {
        const char* line;
        bool ran;
        const char* trace; // null: no report
    };
    // The first two rows show that names match in any case, that tabs separate words and that the
    // line end is dropped; kxPrint puts a space after each word, hence "one ". The next two leave
    // the (1,1) range of kxDataLibPath on either side, with 0 and then 2 parameters. Blank and
    // empty lines return false without a report, unlike an unknown name.
    const Case cases[] = {
        {"KXPRINT hello world", true, "hello world "},
        {"kxPrint\tone\r\n", true, "one "},
        {"kxDataLibPath", false, "Not enough parameters for kxdatalibpath: 0 parameters entered, 1 required"},
        {"kxDataLibPath a b", false, "Too much parameters for kxdatalibpath: 2 parameters entered, max 1"},
        {"nothing here", false, "Code inconnu: nothing here"},
        {" \t \r\n", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        m_capture.Clear();
        EXPECT_EQ(m_table.Execute(c.line), c.ran);
        if (c.trace)
            EXPECT_EQ(Texts(kxERR_TRACE), std::vector<std::string>{c.trace});
        else
            EXPECT_TRUE(m_capture.Reports().empty());
    }
}

TEST_F(kxInstructionTest, TheCallbackGetsEveryWordTheNameFirst)
{
    EXPECT_TRUE(m_table.Execute("  REC  a\tbb   ccc  "));
    ASSERT_EQ(s_lines.size(), 1u);
    // The name arrives as typed, in capitals, although the lookup ignores case. Runs of blanks and
    // tabs count as one separator, and the outer blanks produce no empty words.
    EXPECT_EQ(s_lines[0], (std::vector<std::string>{"REC", "a", "bb", "ccc"}));
}

TEST_F(kxInstructionTest, NoMaximumTakesAnyNumberOfParameters)
{
    std::string line = "rec";
    for (int i = 0; i < 200; ++i)
        line += " w";
    EXPECT_TRUE(m_table.Execute(line.c_str()));
    ASSERT_EQ(s_lines.size(), 1u);
    // 200 parameters plus the name itself make 201 words.
    EXPECT_EQ(s_lines[0].size(), 201u);
}

TEST_F(kxInstructionTest, RegisteringAnExistingNameInAnyCaseReplacesIt)
{
    // The count is taken before the second registration so that an unchanged number proves a
    // replacement, not an extra entry.
    const uint32_t count = m_table.GetCount();
    const kxInstructionDecl other = {"REC", Other, 0, 0, "another"};
    EXPECT_TRUE(m_table.Register(other));
    EXPECT_EQ(m_table.GetCount(), count);
    EXPECT_TRUE(m_table.Execute("rec"));
    EXPECT_EQ(s_lines, (std::vector<std::vector<std::string>>{{"other"}}));
    // The replacement allows 0 to 0 parameters, where the first "rec" had no maximum, so one word
    // is now too many.
    EXPECT_FALSE(m_table.Execute("rec x")); // the new range holds
}

TEST_F(kxInstructionTest, TheSecondFormPassesItsUserData)
{
    int context = 0;
    // The second form adds a pointer that is handed back to the callback on each call. A null
    // pointer is a valid value for it and must arrive as null, which the second record checks.
    const kxInstructionDeclWithData withData = {"withData", RecordWithData, 1, 1, &context, "help"};
    const kxInstructionDeclWithData withNull = {"withNull", RecordWithData, 0, 0, nullptr, "help"};
    ASSERT_TRUE(m_table.RegisterWithData(withData));
    ASSERT_TRUE(m_table.RegisterWithData(withNull));
    EXPECT_TRUE(m_table.Execute("WITHDATA x"));
    EXPECT_TRUE(m_table.Execute("withnull"));
    EXPECT_EQ(s_data, (std::vector<void*>{&context, nullptr}));
}

namespace
{
// Declaration records built on a stack frame that is gone by the time the table is read.
kxInstructionDecl MakeDecl(const char* name, const char* help)
{
    // The braces zero the whole record, so copying at most one byte less than the field leaves a
    // terminating zero after the name. minParams is not set and stays 0.
    kxInstructionDecl record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.callback = Record;
    record.maxParams = 1;
    std::memset(record.help, 'h', sizeof record.help); // a help that fills its field, unterminated
    // Overwrites the start of the filled field without its terminator, so the text runs straight
    // on into the 'h' bytes up to the very end of the field.
    std::memcpy(record.help, help, std::strlen(help));
    return record;
}

kxInstructionDeclWithData MakeDeclWithData(const char* name, const char* help)
{
    kxInstructionDeclWithData record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.callback = RecordWithData;
    record.maxParams = 2;
    std::strncpy(record.help, help, sizeof record.help - 1);
    return record;
}

// Both records are temporaries that die at the end of their Register call. What the table shows
// later must therefore come from its own copies.
bool RegisterTemporaries(kxInstruction& table)
{
    return table.Register(MakeDecl("Temp", "first form")) &&
           table.RegisterWithData(MakeDeclWithData("TempData", "second form"));
}

// Writes over the stack where the records were.
void OverwriteStack()
{
    char junk[4096];
    // Writing through a volatile pointer keeps the compiler from dropping the loop, as the array
    // is not read afterwards.
    volatile char* p = junk;
    for (size_t i = 0; i < sizeof junk; ++i)
        p[i] = '#';
}
} // namespace

TEST_F(kxInstructionTest, HelpTextsOfRecordsThatNoLongerExistAreKept)
{
    // The stack is overwritten between registering and reading, so a table that had kept pointers
    // into the records would now show '#' or garbage instead of the help.
    ASSERT_TRUE(RegisterTemporaries(m_table));
    OverwriteStack();
    const kxInstructionDesc* first = m_table.Find("temp");
    const kxInstructionDesc* second = m_table.Find("tempdata");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // "first form" has 10 characters, so 245 'h' follow to make 255; the last byte of the kept
    // text is the terminator.
    EXPECT_EQ(std::string(first->help), "first form" + std::string(255 - 10, 'h')) << "cut at 255 bytes";
    EXPECT_STREQ(second->help, "second form");
    kxString help;
    m_table.GetHelp(help);
    const std::string text = help.GetText();
    // The name is lowered and padded to 21 characters, and the range to 11, so the help texts line
    // up.
    EXPECT_NE(text.find("tempdata             (0,2)      second form\n"), std::string::npos) << text;
    EXPECT_NE(text.find("temp                 (0,1)      first formhhh"), std::string::npos) << text;
}

TEST_F(kxInstructionTest, ARecordWithoutCallbackOrNameIsRefused)
{
    // Each record lacks one of the two required parts. Both must be reported and leave the count
    // as it was.
    const uint32_t count = m_table.GetCount();
    const kxInstructionDecl noCallback = {"kxEndOfList", nullptr, 0, 0, ""};
    const kxInstructionDecl noName = {"", Record, 0, 0, ""};
    EXPECT_FALSE(m_table.Register(noCallback));
    EXPECT_FALSE(m_table.Register(noName));
    EXPECT_EQ(m_table.GetCount(), count);
    EXPECT_EQ(Texts(kxERR_FAILED).size(), 2u);
    EXPECT_FALSE(m_table.Execute("kxEndOfList"));
}

TEST_F(kxInstructionTest, RegisterListStopsAtTheEndRecord)
{
    kxInstruction table;
    // The result is the number registered. The end record is not among them, so it matches the
    // count of a table that started empty.
    EXPECT_EQ(table.RegisterList(kxCoreInstruction), 5);
    EXPECT_EQ(table.GetCount(), 5u);
    for (const char* name : {"kxprint", "KXINCLUDE", "kxDataLibPath", "kxaddzipfile", "help"})
        EXPECT_NE(table.Find(name), nullptr) << name;
}

TEST_F(kxInstructionTest, DataLibPathAndAddZipFileFillTheLibraryLists)
{
    kxGlobals* globals = kxGetGlobals();
    ASSERT_NE(globals, nullptr);
    // These lists belong to the globals and not to the test, so their sizes are noted first and
    // the checks are made relative to them.
    kxVString* paths = globals->GetDataPaths();
    kxVString* zips = globals->GetZipFiles();
    const size_t pathCount = paths->size();
    const size_t zipCount = zips->size();
    EXPECT_TRUE(m_table.Execute("kxDataLibPath Data\\Extra"));
    EXPECT_TRUE(m_table.Execute("kxAddZipFile extra.zip"));
    ASSERT_EQ(paths->size(), pathCount + 1);
    ASSERT_EQ(zips->size(), zipCount + 1);
    EXPECT_STREQ(paths->back().GetText(), "Data\\Extra");
    EXPECT_STREQ(zips->back().GetText(), "extra.zip");
    // Takes the two entries out again, as later tests in the same process see the same lists.
    paths->pop_back();
    zips->pop_back();
}

TEST_F(kxInstructionTest, AFolderAddedByDataLibPathIsSearchedForFiles)
{
    kxVString* paths = kxGetGlobals()->GetDataPaths();
    const size_t count = paths->size();
    WriteFile("extra/inner.ini", "rec found");
    // The file lies in a subfolder and is not found by its bare name yet. This failing call shows
    // that the later success comes from the added path.
    EXPECT_FALSE(m_table.ExecuteFile("inner.ini"));
    EXPECT_TRUE(m_table.Execute("kxDataLibPath extra"));
    EXPECT_TRUE(m_table.ExecuteFile("inner.ini"));
    // Cuts the shared list back to its earlier length, before the last check, so that the added
    // folder does not stay for other tests.
    paths->resize(count);
    EXPECT_EQ(s_lines, (std::vector<std::vector<std::string>>{{"rec", "found"}}));
}

TEST_F(kxInstructionTest, AFileRunsEveryLineWithoutCommentsTheLastOneWithoutLineFeed)
{
    // The lines mix both kinds of line end, a whole-line and a trailing comment, an empty line,
    // one of blanks, an unknown name and a call with too few parameters. The last line has no line
    // feed and must still run.
    WriteFile("Start.ini", "// heading\r\n"
                           "rec one // trailing\r\n"
                           "\r\n"
                           "   \t\n"
                           "unknownInstruction 1\n"
                           "rec two three\n"
                           "kxDataLibPath\n"
                           "rec last");
    EXPECT_TRUE(m_table.ExecuteFile("Start.ini"));
    EXPECT_EQ(s_lines, (std::vector<std::vector<std::string>>{{"rec", "one"}, {"rec", "two", "three"}, {"rec", "last"}}));
    // The failing lines were reported and did not stop the file.
    EXPECT_EQ(Texts(kxERR_TRACE).size(), 2u);
}

TEST_F(kxInstructionTest, AFileThatCannotBeReadIsReportedAndFalse)
{
    EXPECT_FALSE(m_table.ExecuteFile("missing.ini"));
    // A missing file gives exactly one failure report that names the file as it was asked for.
    EXPECT_EQ(Texts(kxERR_FAILED), std::vector<std::string>{"Can't read missing.ini"});
}

TEST_F(kxInstructionTest, AnEmptyFileRunsNothing)
{
    WriteFile("empty.ini", "");
    // An empty file was read successfully, so the result is true although no line ran.
    EXPECT_TRUE(m_table.ExecuteFile("empty.ini"));
    EXPECT_TRUE(s_lines.empty());
}

TEST_F(kxInstructionTest, IncludeRunsTheFileNamedByTheJoinedParameters)
{
    kxInstruction* table = GlobalTable();
    ASSERT_NE(table, nullptr);
    // The file name contains a space, so the line splits into "my" and "file.ini"; the include has
    // to join them with a space again to find the file. The order of the records shows that the
    // inner file runs before the line after the include.
    WriteFile("main.ini", "rec before\nkxInclude my file.ini\nrec after\n");
    WriteFile("my file.ini", "rec inner");
    EXPECT_TRUE(table->ExecuteFile("main.ini"));
    EXPECT_EQ(s_lines,
              (std::vector<std::vector<std::string>>{{"rec", "before"}, {"rec", "inner"}, {"rec", "after"}}));
}

TEST_F(kxInstructionTest, AFileIncludingItselfStopsAtTheNestingLimit)
{
    kxInstruction* table = GlobalTable();
    ASSERT_NE(table, nullptr);
    WriteFile("loop.ini", "rec x\nkxInclude loop.ini\n");
    // The outermost file was read, so the result is true even though the innermost include is
    // refused.
    EXPECT_TRUE(table->ExecuteFile("loop.ini"));
    // Each level records one "rec x" before it includes the file again, so the number of records
    // equals the depth reached. The level beyond the limit is reported once and records nothing.
    EXPECT_EQ(s_lines.size(), static_cast<size_t>(kxInstruction::MAX_FILE_DEPTH));
    EXPECT_EQ(Texts(kxERR_FAILED).size(), 1u);
    // The table is usable again afterwards.
    s_lines.clear();
    WriteFile("once.ini", "rec y");
    EXPECT_TRUE(table->ExecuteFile("once.ini"));
    EXPECT_EQ(s_lines.size(), 1u);
}

TEST_F(kxInstructionTest, TheHelpListIsPaddedAndSortedWithoutRegardToCase)
{
    kxInstruction table;
    table.RegisterList(kxCoreInstruction);
    // Starts with text in the string to show that GetHelp replaces the content instead of
    // appending to it.
    kxString help("junk to be cleared");
    table.GetHelp(help);
    const std::string expected =
        "help                 (0,1)      ecrit la liste des instructions dans un fichier : kxInstruction [File]\n"
        "kxaddzipfile         (1,1)      Add zip file into the path of the data for kxLib : kxAddZipFile <File>.zip\n"
        "kxdatalibpath        (1,1)      Add the path of the data for kxLib : kxDataLibPath <Path>\n"
        "kxinclude            (1,-1)     Decode each file given by argument\n"
        "kxprint              (1,-1)     Display the parameters as a trace\n";
    // The list is sorted by the lowered names, so "help" comes before the kx names whatever case
    // they were declared in. A missing maximum is printed as -1.
    EXPECT_EQ(std::string(help.GetText()), expected);
}

TEST_F(kxInstructionTest, HelpWritesItsListToAFileOfTheWorkingFolder)
{
    kxInstruction* table = GlobalTable();
    ASSERT_NE(table, nullptr);
    kxString help;
    // The expected text comes from the same global table that will run the instruction, because it
    // also holds "rec", which a table with just the core list lacks.
    table->GetHelp(help);
    struct Case
    {
        const char* line;
        const char* file;
    };
    // Without a parameter the fixed default name is used; a name without an extension gets ".txt",
    // and one that has an extension keeps it.
    const Case cases[] = {
        {"help", "intruction.txt"},
        {"Help list", "list.txt"},
        {"HELP list.doc", "list.doc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(table->Execute(c.line));
        EXPECT_EQ(ReadFile(c.file), help.GetText());
    }
}

TEST_F(kxInstructionTest, HelpRefusesANameOutsideTheWorkingFolder)
{
    kxInstruction* table = GlobalTable();
    ASSERT_NE(table, nullptr);
    // The folder exists, so "sub/inside.txt" could be opened if it were accepted. Its absence
    // afterwards therefore comes from the refusal and not from a missing folder.
    std::filesystem::create_directory("sub");
    // The names cover a step upwards, both kinds of slash, an absolute path, a drive prefix and
    // the two special folder names.
    const char* names[] = {"../outside.txt", "sub/inside.txt", "sub\\inside.txt", "/tmp/kxhelp_absolute.txt",
                           "C:drive.txt", "..", "."};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        m_capture.Clear();
        // Execute is still true, because the instruction was known and its callback ran; the
        // refusal shows up just as a failure report.
        EXPECT_TRUE(table->Execute((std::string("help ") + name).c_str()));
        EXPECT_EQ(Texts(kxERR_FAILED).size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists("sub/inside.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/kxhelp_absolute.txt"));
    EXPECT_FALSE(std::filesystem::exists("../outside.txt"));
    EXPECT_TRUE(std::filesystem::is_empty("sub"));
}

TEST_F(kxInstructionTest, WriteHelpReportsAFileItCannotOpen)
{
    // A folder that already has the target name makes opening it for writing fail, though the name
    // itself is acceptable.
    std::filesystem::create_directory("folder.txt");
    EXPECT_FALSE(m_table.WriteHelp("folder.txt"));
    EXPECT_EQ(Texts(kxERR_FAILED), std::vector<std::string>{"Can't write folder.txt"});
}

TEST_F(kxInstructionTest, TheSetUpMakesOneGlobalTableAndReportsASecondCall)
{
    kxInstruction* table = GlobalTable();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->Find("kxprint"), nullptr);
    m_capture.Clear();
    // The second call hands back the existing table along with the warning, so earlier
    // registrations are kept.
    EXPECT_EQ(kxInitDecodeInstruction(), table);
    EXPECT_EQ(Texts(kxERR_WARNING), std::vector<std::string>{"InitDecodeInstruction appelé deux fois"});
}
} // namespace
