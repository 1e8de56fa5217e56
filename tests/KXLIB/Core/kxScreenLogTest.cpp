/*
 * Drives the on-screen log with a recording font that keeps what would be drawn, so position,
 * colour and text can be compared. Lines go into a ring of slots; drawing skips the slot at the
 * write position, expired lines and untouched slots. The later tests send error reports through
 * the handler, which adds to the log in full screen and opens a message box in windowed mode. The
 * last test covers how a log takes over the default error handler and gives it back.
 */
#include "KXLIB/Core/kxScreenLog.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgRecordingDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const mgColor WHITE(255, 255, 255, 255);
const mgColor GREEN(0, 255, 0, 255);
constexpr uint64_t LONG = 600000; // milliseconds: outlives any test

// The error registry's default handler, read without changing it.
kxErrorHandler CurrentDefault()
{
    kxErrorEntry entry;
    kxGetErrorRegistry()->Lookup(static_cast<int32_t>(0x7EADBEEF), &entry); // never registered
    return entry.handler;
}

class kxScreenLogTest : public ::testing::Test
{
protected:
    void SetUp() override { m_engine.SetDebugFont(&m_font); }

    // Finds a slot's line by its height on the screen, or returns null if that slot was not drawn.
    // The pointer leads into the font's list, so look up after Draw and do not keep it across
    // another one.
    const mgDrawnText* DrawnAt(int32_t slot) const
    {
        for (const mgDrawnText& t : m_font.drawn)
            if (t.y == kxScreenLog::Y + kxScreenLog::LINE_HEIGHT * static_cast<float>(slot))
                return &t;
        return nullptr;
    }

    kxErrorCapture m_capture{kxERR_TRACE};
    kxScreenLog m_log;
    mgEngineDx m_engine;
    mgRecordingFont m_font;
};

TEST_F(kxScreenLogTest, SlotsStartAsOneSpaceAndNothingIsDrawn)
{
    EXPECT_EQ(kxScreenLog::s_GetInstance(), &m_log);
    EXPECT_EQ(m_log.GetWritePosition(), 0);
    for (int32_t i = 0; i < kxScreenLog::LINES; ++i)
        EXPECT_STREQ(m_log.GetText(i).GetText(), " ");
    m_log.Draw();
    EXPECT_TRUE(m_font.drawn.empty());
}

TEST_F(kxScreenLogTest, TheTwentyFirstLineOverwritesSlotZeroWhichIsDrawnWhite)
{
    for (int i = 1; i <= 21; ++i)
        m_log.AddLine(("line " + std::to_string(i)).c_str(), LONG);
    EXPECT_EQ(m_log.GetWritePosition(), 1);
    EXPECT_STREQ(m_log.GetText(0).GetText(), "line 21");

    m_log.Draw();
    EXPECT_EQ(m_font.drawn.size(), 19u); // every slot but the write position
    const mgDrawnText* newest = DrawnAt(0);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->text, "line 21");
    EXPECT_EQ(newest->colour, WHITE);
    EXPECT_FLOAT_EQ(newest->x, 25.0f);
    EXPECT_FLOAT_EQ(newest->y, 100.0f);
    EXPECT_EQ(DrawnAt(1), nullptr);
    const mgDrawnText* older = DrawnAt(2);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->text, "line 3");
    EXPECT_EQ(older->colour, GREEN);
    EXPECT_FLOAT_EQ(older->y, 136.0f);
}

TEST_F(kxScreenLogTest, TheSlotAtTheWritePositionIsNeverDrawnEvenUnexpired)
{
    for (int i = 0; i < kxScreenLog::LINES; ++i)
        m_log.AddLine("x", LONG);
    // After exactly twenty lines the write position is back at 0, so the oldest line is left out
    // although its time is not up, and the newest, white one is in slot 19.
    EXPECT_EQ(m_log.GetWritePosition(), 0);
    m_log.Draw();
    EXPECT_EQ(m_font.drawn.size(), 19u);
    EXPECT_EQ(DrawnAt(0), nullptr);
    ASSERT_NE(DrawnAt(19), nullptr);
    EXPECT_EQ(DrawnAt(19)->colour, WHITE);
}

TEST_F(kxScreenLogTest, ALineOfDurationZeroIsNeverDrawn)
{
    // This line still takes slot 0, but its time is up at once.
    m_log.AddLine("gone", 0);
    m_log.AddLine("kept", LONG);
    m_log.Draw();
    ASSERT_EQ(m_font.drawn.size(), 1u);
    EXPECT_EQ(m_font.drawn[0].text, "kept");
}

TEST_F(kxScreenLogTest, AnEmptyTextAddsNothing)
{
    m_log.AddLine("", LONG);
    m_log.AddLine(nullptr, LONG);
    EXPECT_EQ(m_log.GetWritePosition(), 0);
}

TEST_F(kxScreenLogTest, AHugeDurationStaysVisible)
{
    // Added to the current time this duration would wrap round: at 1000 ms the end would fall at
    // 999, already past.
    m_log.AddLine("forever", UINT64_MAX);
    m_log.AddLine("next", LONG);
    m_log.Draw();
    ASSERT_NE(DrawnAt(0), nullptr);
    EXPECT_EQ(DrawnAt(0)->text, "forever");
}

TEST_F(kxScreenLogTest, NothingIsDrawnWithoutFontOrEngine)
{
    m_log.AddLine("text", LONG);
    m_engine.SetDebugFont(nullptr);
    m_log.Draw();
    EXPECT_TRUE(m_font.drawn.empty());
}

TEST_F(kxScreenLogTest, TheHandlerAddsTheReportForFiveSecondsInFullScreen)
{
    m_engine.SetWindowed(0);
    kxErrorReport report(1234, "Test", "some/dir/source.cpp", 42, nullptr);
    report.Format("disk full");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(kxScreenLogHandler(&report));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("some/dir/source.cpp(42) : 1234 ->\n disk full"), std::string::npos) << output;
    EXPECT_EQ(output.find("MessageBox"), std::string::npos) << output;
    EXPECT_STREQ(m_log.GetText(0).GetText(), "disk full");
    // The upper limit is the five seconds themselves; the lower one leaves up to a second for the
    // test to run.
    const uint64_t left = m_log.GetExpiry(0) - m_log.GetTime();
    EXPECT_LE(left, 5000u);
    EXPECT_GT(left, 4000u);
}

TEST_F(kxScreenLogTest, TheHandlerShowsABoxInsteadInWindowedMode)
{
    m_engine.SetWindowed(1);
    struct Case
    {
        const char* assertion;
        const char* caption;
    };
    // Without an assertion text the caption shows the error code, with one it shows the failed
    // condition. The box names the file without its folder, unlike the full path printed in full
    // screen.
    const Case cases[] = {
        {nullptr, "[Error -1]"},
        {"x > 0", "[Assertion failed : x > 0]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caption);
        kxErrorReport report(-1, "Failed", "dir\\unit.cpp", 7, c.assertion);
        report.Format("bad value");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(kxScreenLogHandler(&report)); // a headless box answers Ignore
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find(std::string("MessageBox ") + c.caption + " unit.cpp(7):\nbad value"), std::string::npos)
            << output;
    }
    // The box replaces the log line: nothing was added.
    EXPECT_EQ(m_log.GetWritePosition(), 0);
}

// Does without the fixture, whose own log would already exist. A log puts its handler in only
// where the dialog handler is the default, and its destructor restores that; a silent default
// stays as it is throughout.
TEST(kxScreenLogHandlerTest, ItTakesOverTheDefaultOnlyFromTheDialogHandler)
{
    kxErrorRegistry* registry = kxGetErrorRegistry();
    const kxErrorHandler saved = registry->SetDefaultCallback(kxErrorHandlerDialog);
    {
        kxScreenLog log;
        EXPECT_EQ(CurrentDefault(), kxScreenLogHandler);
    }
    EXPECT_EQ(CurrentDefault(), kxErrorHandlerDialog);

    registry->SetDefaultCallback(kxErrorHandlerSilent);
    {
        kxScreenLog log;
        EXPECT_EQ(CurrentDefault(), kxErrorHandlerSilent);
    }
    EXPECT_EQ(CurrentDefault(), kxErrorHandlerSilent);
    EXPECT_EQ(kxScreenLog::s_GetInstance(), nullptr);
    // The registry is shared by the whole process, so the handler found at the start goes back.
    registry->SetDefaultCallback(saved);
}
} // namespace
