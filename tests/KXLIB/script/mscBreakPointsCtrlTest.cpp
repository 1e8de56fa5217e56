/*
 * Drives the script debugger's break point controller through a test engine: path normalising,
 * blocking of functions whose source failed to compile, stopping on lines, and the call hooks.
 * Tests that need line records compile a short script first, then pass the records to CheckLine in
 * code order, as a stand-alone substitute for running it. A static hook notes every break and
 * returns a preset answer, which decides whether CheckLine lets the run go on.
 */
#include "mscTestEngine.h"

#include "PLATFORM/System/plFileSystem.h"

#include <gtest/gtest.h>

namespace
{
class mscBreakPointsCtrlTest : public ::testing::Test
{
protected:
    // The current directory as the controller writes it.
    static std::string Here()
    {
        std::string cwd;
        plGetCurrentDirectory(cwd);
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char may hold for non-ASCII letters.
        for (char& c : cwd)
            c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Trailing separators are dropped because the expected paths append "\\data..." and would
        // otherwise hold two in a row. The size check keeps a bare root from becoming empty.
        while (cwd.size() > 1 && cwd.back() == '\\')
            cwd.pop_back();
        return cwd;
    }
    // Cuts at the last backslash, so it expects a path in the form Here() returns; without a
    // backslash the whole path comes back.
    static std::string Parent(const std::string& path) { return path.substr(0, path.rfind('\\')); }

    // OnBreak is a static function with no fixture object to reach, so its record and its answer
    // are static too. They outlive a single test, so a test that uses them must reset them first.
    static std::vector<std::pair<std::string, uint16_t>> s_breaks;
    static bool s_goOn;
    static bool OnBreak(const kxString& file, uint16_t line)
    {
        s_breaks.push_back({file.GetText(), line});
        return s_goOn;
    }

    mscTestEngine engine;
};
std::vector<std::pair<std::string, uint16_t>> mscBreakPointsCtrlTest::s_breaks;
bool mscBreakPointsCtrlTest::s_goOn = true;
}

TEST_F(mscBreakPointsCtrlTest, RelativePathsAreMadeAbsoluteLowerCaseWithBackslashes)
{
    const std::string here = Here();
    // Relative paths are joined to the current directory, with "." dropped and ".." removing the
    // folder before it: in "Data\\.\\..\\B.scp" the ".." cancels Data, leaving here + "\\b.scp".
    // The last two rows, already absolute, keep their case and slashes untouched.
    const std::pair<const char*, std::string> cases[] = {
        {"Data/Script/Mission.SCP", here + "\\data\\script\\mission.scp"},
        {"..\\Common.scp", Parent(here) + "\\common.scp"},
        {"./a.scp", here + "\\a.scp"},
        {".\\a.scp", here + "\\a.scp"}, // "." names the folder itself, ".." its parent
        {"Data\\.\\Script\\.\\M.scp", here + "\\data\\script\\m.scp"},
        {"Data\\.\\..\\B.scp", here + "\\b.scp"},
        {"x/../y/b.scp", here + "\\y\\b.scp"},
        {"C:\\Game\\A.scp", "C:\\Game\\A.scp"},
        {"/tmp/Mission.scp", "/tmp/Mission.scp"},
    };
    for (const auto& [path, expected] : cases)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::string(mscBreakPointsCtrl::NormalizePath(kxString(path)).GetText()), expected);
    }
}

TEST_F(mscBreakPointsCtrlTest, FailedFilesBlockTheirFunctionsWhateverTheCase)
{
    mscBreakPointsCtrl& bp = engine.breakPoints;
    EXPECT_TRUE(bp.IsBlocked(7)); // no source
    bp.RegisterFunctionSource(7, kxString("c:\\game\\a.scp"), 3);
    // An empty path counts as no source, so function 8 stays blocked although it has been
    // registered.
    bp.RegisterFunctionSource(8, kxString(""), 1);
    EXPECT_FALSE(bp.IsBlocked(7));
    EXPECT_TRUE(bp.IsBlocked(8));
    bp.OnCompileFailed(kxString("C:/Game/A.scp"));
    // The same file is reported failed twice under different spellings. The single success below
    // clears it, so failures are matched regardless of case and slash and are not counted.
    bp.OnCompileFailed(kxString("c:\\game\\a.scp"));
    bp.OnCompileFailed(kxString(""));
    EXPECT_TRUE(bp.IsBlocked(7));
    bp.OnCompileSucceeded(kxString("C:\\GAME\\a.scp"));
    EXPECT_FALSE(bp.IsBlocked(7));
    kxString path;
    int32_t line = 0;
    bp.GetFunctionSource(7, path, line);
    EXPECT_STREQ(path.GetText(), "c:\\game\\a.scp");
    EXPECT_EQ(line, 3);
    bp.GetFunctionSource(9, path, line);
    EXPECT_STREQ(path.GetText(), "");
    EXPECT_EQ(line, 0);
    bp.ResetDebugInfo();
    EXPECT_TRUE(bp.IsBlocked(7));
}

TEST_F(mscBreakPointsCtrlTest, WithoutABreakHookEveryLineGoesOn)
{
    ASSERT_TRUE(engine.CompileText("s32 x;\nvoid f()\n{\n  x = 1;\n}\n"));
    for (int32_t mode : {mscDEBUG_RUN, mscDEBUG_STEP_OVER, mscDEBUG_STEP_INTO})
    {
        engine.breakPoints.SetMode(mode);
        for (int32_t i = 0; i < engine.breakPoints.GetLineRecordCount(); ++i)
        {
            mscCodeLine* record = engine.breakPoints.GetLineRecord(i);
            // Every word is marked as a breakpoint and tried in all three modes, yet CheckLine
            // must return true, since there is no hook to ask.
            record->breakpoint = 1;
            EXPECT_TRUE(engine.breakPoints.CheckLine(*record));
        }
    }
}

TEST_F(mscBreakPointsCtrlTest, BreakpointsStopOncePerLineAndTheHookMayAbort)
{
    ASSERT_TRUE(engine.CompileText("s32 x;\nvoid f()\n{\n  x = 1;\n  x = 2;\n}\n"));
    mscBreakPointsCtrl& bp = engine.breakPoints;
    bp.SetHooks(OnBreak, nullptr, nullptr);
    s_breaks.clear();
    s_goOn = true;
    const int32_t entry = static_cast<int32_t>(engine.functions.GetEntryPoint(engine.Function("f")));
    // A breakpoint on every word of line 4: the first word breaks, the others of that line do not.
    std::vector<int32_t> line4;
    // Walks from the function's entry point to the end of the code; the words before it do not
    // belong to f.
    for (int32_t i = entry; i < engine.byteCode.GetSize(); ++i)
        if (bp.GetLineRecord(i)->line == 4)
        {
            bp.GetLineRecord(i)->breakpoint = 1;
            line4.push_back(i);
        }
    // With a single word on the line, the check that later words of the same line do not break
    // again would prove nothing.
    ASSERT_GE(line4.size(), 2u);
    // Checks the words in code order, as a straight run through f would. The controller remembers
    // the line it last saw, which is why the order of these calls matters.
    for (int32_t i = entry; i < engine.byteCode.GetSize(); ++i)
        EXPECT_TRUE(bp.CheckLine(*bp.GetLineRecord(i)));
    ASSERT_EQ(s_breaks.size(), 1u);
    EXPECT_EQ(s_breaks[0].second, 4);
    // Step into: a break on each new line; a hook answering false stops the run.
    bp.SetMode(mscDEBUG_STEP_INTO);
    s_goOn = false;
    EXPECT_FALSE(bp.CheckLine(*bp.GetLineRecord(line4.back() + 1)));
    // The breakpoint's own instruction, met again (a loop), breaks again.
    s_goOn = true;
    bp.SetMode(mscDEBUG_RUN);
    EXPECT_TRUE(bp.CheckLine(*bp.GetLineRecord(line4[0])));
    // One break from the walk, one from the step and one from meeting the breakpoint again.
    EXPECT_EQ(s_breaks.size(), 3u);
}

TEST_F(mscBreakPointsCtrlTest, CallHooksAreCalledWhenSet)
{
    // Being static, the vector can be used by the lambdas without a capture. It is cleared because
    // it would keep its contents if the test ran twice in one process.
    static std::vector<int32_t> calls;
    calls.clear();
    engine.breakPoints.OnCallStart(1, 0); // no hook: nothing
    // Each call is folded into one number, so a single comparison covers arguments and order:
    // function 4 with latent 1 gives 4 * 10 + 1 = 41, and a refused function 5 gives -5.
    engine.breakPoints.SetHooks(nullptr, [](int32_t f, int32_t latent) { calls.push_back(f * 10 + latent); },
                                [](int32_t f) { calls.push_back(-f); });
    engine.breakPoints.OnCallStart(4, 1);
    engine.breakPoints.OnCallRefused(5);
    EXPECT_EQ(calls, (std::vector<int32_t>{41, -5}));
}
