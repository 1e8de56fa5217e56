// The script service over the real compiler and machine, and its console commands.
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/script/mscInit.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// Sets up the instruction table and the script machine before it creates the script service, and
// resets that service for each test. The tests reach scripts both directly and through console
// command lines.
class cscScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxInitDecodeInstruction();
        mscInit();
        script = cscScript::s_Create("Data\\Script");
        script->Reset();
    }
    std::vector<std::string> Failed() const
    {
        // The capture also takes warnings and traces; only failures are compared, so other output
        // does not disturb the tests.
        return capture.Texts(kxERR_FAILED);
    }
    kxErrorCapture capture{kxERR_FAILED, kxERR_WARNING, kxERR_TRACE};
    cscScript* script = nullptr;
};

TEST_F(cscScriptTest, TheFolderEndsWithABackslash)
{
    // SetUp passes the folder without the final backslash; the service adds it.
    EXPECT_STREQ(script->GetFolder().GetText(), "Data\\Script\\");
}

TEST_F(cscScriptTest, CompilingAMissingFileReportsWithoutTheCompiler)
{
    EXPECT_FALSE(script->Compile("nowhere.scp"));
    // The list must hold exactly this one text, so a further failure would show up too.
    EXPECT_EQ(Failed(), std::vector<std::string>{"File 'nowhere.scp' not found"});
}

TEST_F(cscScriptTest, ExecRunsAFunctionAndReportsAnUnknownOne)
{
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before Compile reads it.
    std::ofstream("exec.scp", std::ios::binary) << "s32 g_runs;\nvoid Bump()\n{\n  g_runs += 1;\n}\n"
                                                   "s32 Runs()\n{\n  return g_runs;\n}\n";
    ASSERT_TRUE(script->Compile("exec.scp"));
    kxInstruction* table = kxInstruction::s_GetInstance();
    ASSERT_NE(table, nullptr);
    table->Execute("Exec Bump");
    table->Execute("Exec Bump");
    // Without a function name nothing runs, which the count of 2 below confirms. The capture is
    // cleared afterwards, so only the unknown name is compared.
    table->Execute("Exec");
    capture.Clear();
    table->Execute("Exec NoSuch");
    EXPECT_EQ(Failed(), std::vector<std::string>{"Script function 'NoSuch' not found"});
    int32_t runs = 0;
    // The script's return value is written through the pointer.
    script->CallFunction(script->GetFunction("Runs"), &runs);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(script->IsRunning());
}

TEST_F(cscScriptTest, TheConsoleCommandsKeepTheirHelp)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    ASSERT_NE(table, nullptr);
    for (const char* name : {"Exec", "ExecL"})
    {
        SCOPED_TRACE(name);
        const kxInstructionDesc* desc = table->Find(name);
        ASSERT_NE(desc, nullptr);
        EXPECT_STREQ(desc->help, "Execute script function");
    }
    kxString help;
    table->GetHelp(help);
    // The listing shows the name in lower case and padded to a column, although Find took it as
    // "ExecL".
    EXPECT_NE(std::string(help.GetText()).find("execl                (0,5)      Execute script function\n"),
              std::string::npos);
}
