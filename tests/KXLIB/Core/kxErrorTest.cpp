/*
 * Follows an error from its formatted report through the registry's lookup to the handlers that
 * write to stderr or show a message box. The registry maps a code to a name and a handler and
 * falls back on a default handler for other codes. Tests of the registry itself use a private one;
 * those that go through kxReportError swap handlers on the global one and must put them back,
 * because later tests share it. Output is read by capturing stderr, box answers are scripted with
 * tsMessageBoxes, and cases that end the process or need a fresh count run in a child process.
 */
#include "KXLIB/Core/kxError.h"
#include "PLATFORM/System/plMessageBox.h"
#include "kxErrorCapture.h"
#include "tests/support/tsMessageBoxes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{
// Shared by the whole file, so a test that reads the count has to set it to zero first.
int s_calls = 0;
bool HandlerA(kxErrorReport*)
{
    ++s_calls;
    return true;
}
// Answers false, the opposite of HandlerA, so a test can see whether the handler's result is
// passed on.
bool HandlerB(kxErrorReport*)
{
    return false;
}
} // namespace

TEST(kxErrorReport, TextIsCutTo255CharactersAndTerminated)
{
    kxErrorReport report(1, "Name", "file.cpp", 3, nullptr);
    std::string longText(400, 'x');
    report.Format("%s", longText.c_str());
    // Of the 400 characters the last 145 are dropped; index 255 holds the terminator.
    EXPECT_EQ(std::strlen(report.text), 255u);
    EXPECT_EQ(report.text[255], 0);

    report.Format(nullptr); // a null format leaves the text
    EXPECT_EQ(std::strlen(report.text), 255u);
    report.Format("%d-%s", 12, "ab");
    EXPECT_STREQ(report.text, "12-ab");
}

TEST(kxErrorRegistry, RegisterReturnsThePreviousHandlerAndOverwritesTheEntry)
{
    kxErrorRegistry registry; // a private registry: the global one stays as it is
    EXPECT_NE(kxGetErrorRegistry(), &registry);
    // The result is the handler being replaced, so the first registration of a code gives nullptr.
    EXPECT_EQ(registry.Register(77, "First", HandlerA), nullptr);
    EXPECT_EQ(registry.Register(77, "Second", HandlerB), HandlerA);
    kxErrorEntry entry;
    EXPECT_TRUE(registry.Lookup(77, &entry));
    EXPECT_EQ(entry.code, 77);
    EXPECT_STREQ(entry.name, "Second");
    EXPECT_EQ(entry.handler, HandlerB);
}

TEST(kxErrorRegistry, UnknownCodesGetUnregisteredErrorAndTheCurrentDefault)
{
    kxErrorRegistry registry;
    kxErrorEntry entry{};
    // Lookup returns true and fills the entry even for a code that was never registered. A caller
    // can't use the result to tell whether a code is known; here only the name shows it.
    EXPECT_TRUE(registry.Lookup(1234, &entry));
    EXPECT_EQ(entry.code, 1234);
    EXPECT_STREQ(entry.name, "Unregistered error");
    EXPECT_EQ(entry.handler, nullptr);

    EXPECT_EQ(registry.SetDefaultCallback(HandlerA), nullptr);
    // The default is resolved at the time of the Lookup, so the same unknown code gets a different
    // handler once the default changes.
    registry.Lookup(1234, &entry);
    EXPECT_EQ(entry.handler, HandlerA);
    EXPECT_EQ(registry.SetDefaultCallback(HandlerB), HandlerA);
    registry.Lookup(1234, &entry);
    EXPECT_EQ(entry.handler, HandlerB);
}

TEST(kxErrorRegistry, TheLibraryRegistersItsChannelsBeforeMain)
{
    struct Case
    {
        int32_t code;
        const char* name;
        kxErrorHandler handler;
    };
    // Values from 0x80000000 up don't fit int32_t, and list initialisation rejects such a
    // narrowing without the cast. 0x80000023 lies between the File Error codes yet isn't
    // registered, so it gets the default handler, which is the dialog.
    const Case cases[] = {
        {static_cast<int32_t>(0x80000006), "Memory leak", kxErrorHandlerDebugLimited},
        {-4, "Assert", kxErrorHandlerDialog},
        {-3, "Warning", kxErrorHandlerSilent},
        {-2, "Trace", kxErrorHandlerDebug},
        {-1, "Failed", kxErrorHandlerDialog},
        {0, "Warning", kxErrorHandlerDebug},
        {static_cast<int32_t>(0x80000021), "File Error", kxErrorHandlerDebug},
        {static_cast<int32_t>(0x80000022), "File Error", kxErrorHandlerDebug},
        {static_cast<int32_t>(0x80000023), "Unregistered error", kxErrorHandlerDialog},
        {static_cast<int32_t>(0x80000024), "File Error", kxErrorHandlerDebug},
        {static_cast<int32_t>(0x80000025), "File Error", kxErrorHandlerDebug},
        {static_cast<int32_t>(0x80000026), "File Error", kxErrorHandlerDebug},
        {static_cast<int32_t>(0x80000000), "Unregistered error", kxErrorHandlerDialog},
    };
    // Reads the state the global registry starts with, so this test passes only if tests run
    // before it have restored their changes.
    kxErrorRegistry* registry = kxGetErrorRegistry();
    ASSERT_NE(registry, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        kxErrorEntry entry;
        registry->Lookup(c.code, &entry);
        EXPECT_STREQ(entry.name, c.name);
        EXPECT_EQ(entry.handler, c.handler);
    }
}

TEST(kxReportError, ReachesTheChannelHandlerWithFileLineAndText)
{
    // The capture replaces the handler but registers the code again under its old name, which is
    // why the name is still "Warning" below.
    kxErrorCapture capture({kxERR_WARNING_SILENT});
    kxReportError(kxERR_WARNING_SILENT, "some/file.cpp", 42, "value %d of %s", 7, "x");
    ASSERT_EQ(capture.Reports().size(), 1u);
    // This refers into the growing list. The next report may reallocate the vector, so r must not
    // be used after it; the later checks index Reports() again.
    const kxCapturedReport& r = capture.Reports()[0];
    EXPECT_EQ(r.code, -3);
    EXPECT_EQ(r.name, "Warning");
    EXPECT_EQ(r.file, "some/file.cpp");
    EXPECT_EQ(r.line, 42);
    EXPECT_EQ(r.text, "value 7 of x");

    // Unregistered codes reach the default handler under "Unregistered error".
    kxERROR(0x7654321, "lost");
    ASSERT_EQ(capture.Reports().size(), 2u);
    EXPECT_EQ(capture.Reports()[1].name, "Unregistered error");
    EXPECT_EQ(capture.Reports()[1].text, "lost");
}

TEST(kxReportError, WithoutAHandlerNothingIsReported)
{
    kxErrorRegistry* registry = kxGetErrorRegistry();
    kxErrorHandler previous = registry->SetDefaultCallback(nullptr);
    s_calls = 0;
    // With no handler at all the call still answers true, the same as a handler that wants to
    // carry on.
    EXPECT_TRUE(kxERROR(0x7654322, "dropped"));
    registry->SetDefaultCallback(HandlerA);
    EXPECT_TRUE(kxERROR(0x7654322, "seen"));
    registry->SetDefaultCallback(previous);
    // Only the second report counts: the first was dropped, not kept until a handler came back.
    EXPECT_EQ(s_calls, 1);
}

TEST(kxReportError, PassesTheHandlersAnswerOn)
{
    kxErrorRegistry* registry = kxGetErrorRegistry();
    kxErrorHandler previous = registry->SetDefaultCallback(HandlerB);
    // The false comes straight from HandlerB. The dialog handler gives the same answer when Cancel
    // is chosen on an assertion.
    EXPECT_FALSE(kxERROR(0x7654323, "no more"));
    registry->SetDefaultCallback(previous);
}

TEST(kxErrorSourceName, TakesThePartAfterTheLastSeparator)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\dev\\Core\\kxMem.cpp", "kxMem.cpp"},
        {"/work/KXLIB/Core/kxMem.cpp", "kxMem.cpp"},
        {"kxMem.cpp", "kxMem.cpp"},
        {"a/b\\c/d.cpp", "c/d.cpp"}, // a backslash wins over later slashes
        {"dir\\", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(kxErrorSourceName(c.path), c.name);
    }
    // Null stays null, unlike a path that ends in a separator, which gives an empty string.
    EXPECT_EQ(kxErrorSourceName(nullptr), nullptr);
}

TEST(kxErrorDebugOutput, WritesFileLineCodeAndMessage)
{
    // GoogleTest allows one stderr capture at a time, so each CaptureStderr needs its
    // GetCapturedStderr before the next one starts.
    CaptureStderr();
    kxErrorDebugOutput("src/a.cpp", 12, "Trace", "hello");
    EXPECT_EQ(GetCapturedStderr(), "src/a.cpp(12) : Trace ->\n hello\n");

    kxErrorReport report(-2, "Trace", "/full/path/b.cpp", 5, nullptr);
    report.Format("msg");
    CaptureStderr();
    EXPECT_TRUE(kxErrorHandlerDebug(&report));
    // The debug handler prints the path in full; the message box shortens it to the part after the
    // last separator.
    EXPECT_EQ(GetCapturedStderr(), "/full/path/b.cpp(5) : Trace ->\n msg\n");

    CaptureStderr();
    EXPECT_TRUE(kxErrorHandlerSilent(&report));
    EXPECT_EQ(GetCapturedStderr(), "");
}

// The limited handler counts over the whole process: run it in a fresh process of its own.
TEST(kxErrorHandlerDebugLimitedDeathTest, OnlyTheFirstTenReportsOfTheProcessAreWritten)
{
    // The threadsafe style starts the test binary anew for the child, so the handler's count
    // begins at zero. The default style only forks, and the child would inherit the reports
    // already counted.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kxErrorReport report(static_cast<int32_t>(0x80000006), "Memory leak", "leak.cpp", 1, nullptr);
            report.Format("block");
            int written = 0;
            bool silentSeen = false;
            for (int i = 0; i < 11; ++i)
            {
                // Each call has a capture of its own, so an empty result means that this very
                // report was dropped. Eleven calls go one past the limit: ten write, the last is
                // silent, and the child exits with 0.
                CaptureStderr();
                kxErrorHandlerDebugLimited(&report);
                const bool wrote = !GetCapturedStderr().empty();
                written += wrote;
                if (!wrote)
                    silentSeen = true;
                else if (silentSeen)
                    std::exit(2); // a report after a dropped one must not be written
            }
            std::exit(written == 10 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(kxErrorHandlerDialog, HeadlessBoxesTakeTheDefaultAnswerAndCarryOn)
{
    // The checks below expect boxes that answer themselves, so the test stops here under any other
    // policy.
    ASSERT_EQ(plGetMessageBoxPolicy(), plMESSAGEBOX_HEADLESS);

    kxErrorReport error(-1, "Failed", "C:\\src\\unit.cpp", 31, nullptr);
    error.Format("it broke");
    CaptureStderr();
    EXPECT_TRUE(kxErrorHandlerDialog(&error));
    std::string out = GetCapturedStderr();
    // The debug line and the box's caption and text land in the same capture, so each part is
    // searched for instead of comparing the whole output.
    EXPECT_NE(out.find("C:\\src\\unit.cpp(31) : Failed ->\n it broke\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error Failed"), std::string::npos) << out;
    EXPECT_NE(out.find("unit.cpp(31):\nit broke\nPress Retry for Debug"), std::string::npos) << out;

    // The fifth argument is the asserted expression, which ends up in the caption.
    kxErrorReport assertion(-4, "Assert", "src/b.cpp", 8, "x > 0");
    assertion.Format("x is %d", -1);
    CaptureStderr();
    EXPECT_TRUE(kxErrorHandlerDialog(&assertion));
    out = GetCapturedStderr();
    EXPECT_NE(out.find("Assertion failed : x > 0"), std::string::npos) << out;
    EXPECT_NE(out.find("b.cpp(8):\nx is -1\nWould you like to debug ? (Cancel for no more)"), std::string::npos) << out;

    // Without a name the code text is the code in lower-case hexadecimal.
    kxErrorReport unnamed(static_cast<int32_t>(0x8000ABCD), nullptr, "c.cpp", 1, nullptr);
    unnamed.Format("m");
    CaptureStderr();
    EXPECT_TRUE(kxErrorHandlerDialog(&unnamed));
    out = GetCapturedStderr();
    EXPECT_NE(out.find("c.cpp(1) : 8000abcd ->\n m\n"), std::string::npos) << out;
}

// The boxes as a player sees them, and what each button does: Cancel on an assertion asks for no more
// reports of its kind; Yes and Retry break into a debugger only when one is attached (none here), so
// they carry on; Abort ends the program through the normal exit with -1.
TEST(kxErrorHandlerDialog, EachButtonOfTheBoxDoesWhatItSays)
{
    kxErrorReport assertion(-4, "Assert", "src/b.cpp", 8, "x > 0");
    assertion.Format("x is %d", -1);
    kxErrorReport error(-1, "Failed", "C:\\src\\unit.cpp", 31, nullptr);
    error.Format("it broke");
    // Abort is absent because it would end the test program; it is tried in a child process at the
    // end. The report pointers let the loop tell by address which wording and buttons to expect.
    const struct
    {
        kxErrorReport* report;
        int answer;
        bool result;
    } cases[] = {
        {&assertion, plID_YES, true}, {&assertion, plID_NO, true},  {&assertion, plID_CANCEL, false},
        {&error, plID_RETRY, true},   {&error, plID_IGNORE, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // Supplies the answer for one box, and the size check below confirms that the handler
        // asked exactly once.
        tsMessageBoxes boxes({c.answer});
        CaptureStderr();
        EXPECT_EQ(kxErrorHandlerDialog(c.report), c.result);
        // The text isn't checked here, but the capture has to be closed before the next round
        // opens another.
        GetCapturedStderr();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        const tsMessageBoxes::Box& box = boxes.Shown()[0];
        if (c.report == &assertion)
        {
            EXPECT_EQ(box.caption, "Assertion failed : x > 0");
            EXPECT_EQ(box.text, "b.cpp(8):\nx is -1\nWould you like to debug ? (Cancel for no more)");
            EXPECT_EQ(box.buttons, plMB_YESNOCANCEL);
            EXPECT_EQ(box.icon, plMB_ICONINFORMATION);
        }
        else
        {
            EXPECT_EQ(box.caption, "Error Failed");
            EXPECT_EQ(box.text, "unit.cpp(31):\nit broke\nPress Retry for Debug");
            EXPECT_EQ(box.buttons, plMB_ABORTRETRYIGNORE);
            EXPECT_EQ(box.icon, plMB_ICONERROR);
        }
    }
    // An exit status keeps only the low eight bits, so -1 arrives as 255. The exit(0) after the
    // handler is reached only if Abort returns, and then the expected status doesn't match.
    EXPECT_EXIT(
        {
            tsMessageBoxes boxes({plID_ABORT});
            kxErrorHandlerDialog(&error);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "");
}
