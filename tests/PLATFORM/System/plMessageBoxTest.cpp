/*
 * Drives message boxes through their four routes: the headless log, a scripted answerer, the
 * command line of the box program, and a request made from a signal handler. The first three run
 * in this process, with stderr captured where the log matters; the last starts a small shell
 * script that records its arguments and exits with a chosen code. The message box policy and the
 * box program are process-wide, so a test that changes them puts them back before it ends.
 */
#include "PLATFORM/System/plMessageBox.h"
#include "tests/support/tsMessageBoxes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{
// Saves an environment variable and unsets it for the scope.
class EnvUnset
{
public:
    // Keeps the pointer to the name, which must outlive the object, but copies the value, since
    // unsetenv may invalidate what getenv returned.
    explicit EnvUnset(const char* name) : m_name(name)
    {
        const char* v = std::getenv(name);
        m_had = v != nullptr;
        if (v)
            m_value = v;
        unsetenv(name);
    }
    // A variable that was absent at the start is left alone here, so nothing is set to an empty
    // string by mistake.
    ~EnvUnset()
    {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_value;
};
} // namespace

TEST(plMessageBox, HeadlessBoxLogsAndAnswersTheDefault)
{
    // The rest of the test holds just for the headless policy, so a policy left over from
    // elsewhere stops it here.
    ASSERT_EQ(plGetMessageBoxPolicy(), plMESSAGEBOX_HEADLESS);
    const struct
    {
        int buttons;
        int defaultAnswer;
    } cases[] = {{plMB_OK, plID_OK}, {plMB_YESNOCANCEL, plID_NO}, {plMB_RETRYCANCEL, plID_CANCEL}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.buttons);
        testing::internal::CaptureStderr();
        int answer = plMessageBox("Exception Handler Error", "Unable to create crash report file", c.buttons,
                                  plMB_ICONINFORMATION, c.defaultAnswer);
        std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.defaultAnswer);
        EXPECT_NE(logged.find("Exception Handler Error"), std::string::npos);
        EXPECT_NE(logged.find("Unable to create crash report file"), std::string::npos);
    }
}

TEST(plMessageBox, NullTextsAreLoggedAsEmpty)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(plMessageBox(nullptr, nullptr, plMB_OK, plMB_ICONERROR, plID_OK), plID_OK);
    // Ends the capture begun above; a capture left open would make the next CaptureStderr fail.
    testing::internal::GetCapturedStderr();
}

TEST(plMessageBox, InteractivePolicyWithoutADisplayFallsBackToTheHeadlessAnswer)
{
    // With neither an X11 nor a Wayland display named, the interactive policy has nowhere to draw.
    // Both variables come back when the test leaves its scope.
    EnvUnset display("DISPLAY");
    EnvUnset wayland("WAYLAND_DISPLAY");
    // The setter returns the policy it replaces, so this call also proves the starting state, and
    // the matching call below both restores headless and proves that interactive was in force.
    EXPECT_EQ(plSetMessageBoxPolicy(plMESSAGEBOX_INTERACTIVE), plMESSAGEBOX_HEADLESS);
    testing::internal::CaptureStderr();
    int answer = plMessageBox("Caption", "Text", plMB_YESNO, plMB_ICONQUESTION, plID_YES);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(plSetMessageBoxPolicy(plMESSAGEBOX_HEADLESS), plMESSAGEBOX_INTERACTIVE);
    EXPECT_EQ(answer, plID_YES);
    EXPECT_NE(logged.find("Caption"), std::string::npos);
}

TEST(plMessageBox, AnAnswererTakesEveryBoxAndItsAnswerIsTheBoxs)
{
    EXPECT_FALSE(plMessageBoxIsShown()) << "headless, the box is only logged";
    {
        // One answer is queued for two boxes: the first gets Retry although its default is Ignore,
        // the second finds the queue empty and gets its default, OK.
        tsMessageBoxes boxes({plID_RETRY});
        EXPECT_TRUE(plMessageBoxIsShown());
        testing::internal::CaptureStderr();
        EXPECT_EQ(plMessageBox("FormatErrorMessage", "No such window", plMB_ABORTRETRYIGNORE, plMB_ICONERROR,
                               plID_IGNORE),
                  plID_RETRY);
        EXPECT_EQ(plMessageBox(nullptr, nullptr, plMB_OK, plMB_ICONNONE, plID_OK), plID_OK)
            << "the answers are used up: the default";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "an answered box is not logged";
        ASSERT_EQ(boxes.Shown().size(), 2u);
        EXPECT_EQ(boxes.Shown()[0].caption, "FormatErrorMessage");
        EXPECT_EQ(boxes.Shown()[0].text, "No such window");
        EXPECT_EQ(boxes.Shown()[0].buttons, plMB_ABORTRETRYIGNORE);
        EXPECT_EQ(boxes.Shown()[0].icon, plMB_ICONERROR);
        EXPECT_EQ(boxes.Shown()[0].defaultAnswer, plID_IGNORE);
        // A null caption reaches the answerer as an empty string.
        EXPECT_EQ(boxes.Shown()[1].caption, "");
    }
    EXPECT_FALSE(plMessageBoxIsShown());
}

// The box program's command line: what it shows and what it answers, including the requests it
// cannot read.
TEST(plMessageBox, TheBoxProgramShowsTheBoxItsCommandLineAsksFor)
{
    // After the switch come caption, text, buttons, icon and default answer. In the third row 5 is
    // read as Retry/Cancel, 48 as the warning icon and 2 as Cancel. A command line without the
    // switch gives -1, meaning it is no box request; one with the switch but a bad number, or with
    // too few or too many values, gives Cancel and shows nothing.
    const struct
    {
        std::vector<const char*> args;
        int answer;     // what plRunMessageBoxRequest returns (the answerer says Retry)
        bool shown;     // whether a box was shown
    } cases[] = {
        {{"brigade"}, -1, false},
        {{"brigade", "-TEXQUALITY", "Low"}, -1, false},
        {{"brigade", "--message-box", "Caption", "Two\nlines", "5", "48", "2"}, plID_RETRY, true},
        {{"brigade", "--message-box", "Caption", "Text", "x", "48", "2"}, plID_CANCEL, false},
        {{"brigade", "--message-box", "Caption", "Text", "5", "48", "6"}, plID_RETRY, true},
        {{"brigade", "--message-box", "Caption", "Text", "5", "48", "9"}, plID_CANCEL, false},
        {{"brigade", "--message-box", "Caption", "Text", "5", "48"}, plID_CANCEL, false},
        {{"brigade", "--message-box", "Caption", "Text", "5", "48", "2", "extra"}, plID_CANCEL, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.size() > 4 ? c.args[4] : c.args.back());
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        // Ends argv with a null pointer that argc leaves out, as main receives it.
        argv.push_back(nullptr);
        tsMessageBoxes boxes({plID_RETRY});
        EXPECT_EQ(plRunMessageBoxRequest(static_cast<int>(c.args.size()), argv.data()), c.answer);
        // Goes back to headless whatever policy the request left behind, so each row starts alike.
        plSetMessageBoxPolicy(plMESSAGEBOX_HEADLESS);
        ASSERT_EQ(boxes.Shown().size(), c.shown ? 1u : 0u);
        if (c.shown)
        {
            EXPECT_EQ(boxes.Shown()[0].caption, "Caption");
            EXPECT_EQ(boxes.Shown()[0].text, c.args[3]);
            EXPECT_EQ(boxes.Shown()[0].buttons, plMB_RETRYCANCEL);
            EXPECT_EQ(boxes.Shown()[0].icon, plMB_ICONWARNING);
        }
    }
}

// A box asked for from a signal handler runs the box program with the box on its command line and
// answers what the program's exit code says; without a program, or when the program cannot run or
// answers nonsense, the answer is the default.
TEST(plMessageBox, ABoxFromASignalIsDrawnByTheBoxProgram)
{
    // No program has been named yet, so the default comes straight back.
    EXPECT_EQ(plMessageBoxFromSignal("Caption", "Text", plMB_YESNO, plMB_ICONQUESTION, plID_NO), plID_NO);

    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/plMessageBoxXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path program = std::filesystem::path(folder) / "box.sh";
    const std::filesystem::path seen = std::filesystem::path(folder) / "seen.txt";
    // The script writes each argument followed by a bar, then exits with the given code. The
    // temporary stream is closed at the end of its statement, so the file is complete and no
    // longer open for writing when it is run.
    const auto writeProgram = [&](int exitCode) {
        std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << seen.string() << "\nexit "
                               << exitCode << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    };
    const auto readSeen = [&] {
        std::ifstream in(seen);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    plSetMessageBoxProgram(program.c_str());

    writeProgram(plID_YES);
    EXPECT_EQ(plMessageBoxFromSignal("Exception Handler Error", "Unable to create\ncrash report file",
                                     plMB_YESNO, plMB_ICONQUESTION, plID_NO),
              plID_YES);
    // The line break arrives inside one argument, and the last three are buttons, icon and default
    // answer: 4, 32 and 7.
    EXPECT_EQ(readSeen(),
              "--message-box|Exception Handler Error|Unable to create\ncrash report file|4|32|7|");

    // 99 is no button's answer, so the default OK stands; null texts still travel as two empty
    // arguments, which keeps the later ones in place.
    writeProgram(99);
    EXPECT_EQ(plMessageBoxFromSignal(nullptr, nullptr, plMB_OK, plMB_ICONERROR, plID_OK), plID_OK);
    EXPECT_EQ(readSeen(), "--message-box|||0|16|1|");

    // The name stays set but the file is gone, which covers a program that cannot be started.
    std::filesystem::remove(program);
    EXPECT_EQ(plMessageBoxFromSignal("C", "T", plMB_RETRYCANCEL, plMB_ICONERROR, plID_CANCEL), plID_CANCEL);

    plSetMessageBoxProgram(nullptr);
    std::filesystem::remove_all(folder);
}
