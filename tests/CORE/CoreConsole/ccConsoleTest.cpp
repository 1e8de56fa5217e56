/*
 * Feeds key presses to a console and checks its line, its history, the messages it leaves in the
 * screen log and what it draws. The fixture registers a test command that records its calls in a
 * global list, and gives the engine a recording font and a recording drawer. Helpers turn text
 * into virtual key codes, and since a console starts hidden, a test has to call Toggle before
 * typed keys have an effect. The last test goes through a real window and its message queue
 * instead of calling OnKeyDown directly.
 */
#include "CORE/CoreConsole/ccConsole.h"

#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/System/plKeyboard.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgRecordingDevice.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Call
{
    std::vector<std::string> words;
    void* context;
};
// The command handler is a plain function, so its records go to this global; SetUp empties it
// before each test.
std::vector<Call> s_calls;

void RecordCommand(const kxVString& words, void* context)
{
    Call call{{}, context};
    for (const kxString& w : words)
        call.words.push_back(w.GetText());
    s_calls.push_back(call);
}

// Its address is what counts: a test compares it with the context handed to the command.
int s_context = 0;
// The 0 and 2 bound the number of parameters, so "cctest a b c" is refused. The tests type the
// name in lower case, so they also rely on a lookup that ignores case.
const kxInstructionDeclWithData s_testCommand = {"ccTest", RecordCommand, 0, 2, &s_context, "records its words"};

// The scan code sits in bits 16 to 23 of a key message's lParam, so 0x29 becomes 0x290000.
constexpr uint32_t TOGGLE_KEY_DATA = 0x29u << 16;

class ccConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An interpreter left by an earlier test is used again, so the registration below has to
        // succeed on each repeat.
        if (!kxInstruction::s_GetInstance())
            kxInitDecodeInstruction();
        ASSERT_TRUE(ccConsole::RegisterCommand(s_testCommand));
        s_calls.clear();
        // The key state is global, and a key left down by an earlier test would change what the
        // next presses mean.
        plResetKeyboard();
        m_engine.SetDebugFont(&m_font);
        m_engine.SetDraw2D(&m_draw);
    }

    void TearDown() override { plResetKeyboard(); }

    // Key data 0 means scan code 0, so a key pressed this way is not taken for the toggle key with
    // its 0x29.
    void Press(int vk) { m_console.OnKeyDown(static_cast<uint32_t>(vk), 0); }

    // Types letters, digits and spaces (lower case).
    void Type(const std::string& text)
    {
        // Digit and letter key codes are consecutive, so '7' becomes plVK_0 + 7 and 'c' becomes
        // plVK_A + 2. Another character, such as an upper-case letter, would land on an unrelated
        // key code.
        for (char c : text)
        {
            if (c == ' ')
                Press(plVK_SPACE);
            else if (c >= '0' && c <= '9')
                Press(plVK_0 + (c - '0'));
            else
                Press(plVK_A + (c - 'a'));
        }
    }

    void Enter(const std::string& text)
    {
        Type(text);
        Press(plVK_RETURN);
    }

    void Toggle()
    {
        // The key message itself says nothing about Ctrl. It is read from the keyboard state, so
        // it must be down during the call and up again afterwards, or later keys would count as
        // pressed with Ctrl.
        plSetKeyDown(plVK_CONTROL, true);
        m_console.OnKeyDown(plVK_OEM_3, TOGGLE_KEY_DATA);
        plSetKeyDown(plVK_CONTROL, false);
    }

    std::string Line() const { return m_console.GetLine().GetText(); }

    // Members are destroyed in reverse order, so the console goes first, while the log, engine,
    // font and drawer still exist.
    kxErrorCapture m_capture{kxERR_TRACE};
    kxScreenLog m_log;
    mgEngineDx m_engine;
    mgRecordingFont m_font;
    mgRecordingDraw2D m_draw;
    ccConsole m_console;
};

TEST_F(ccConsoleTest, CtrlWithScanCode0x29TogglesItEvenWhileHidden)
{
    EXPECT_FALSE(m_console.IsVisible());
    Toggle();
    EXPECT_TRUE(m_console.IsVisible());
    Toggle();
    EXPECT_FALSE(m_console.IsVisible());
}

TEST_F(ccConsoleTest, TheToggleKeyAloneNeitherTogglesNorTypesWhileHidden)
{
    m_console.OnKeyDown(plVK_OEM_3, TOGGLE_KEY_DATA);
    EXPECT_FALSE(m_console.IsVisible());
    // A hidden console drops letters; it does not keep them for when it is shown.
    Type("abc");
    EXPECT_EQ(Line(), "");
}

TEST_F(ccConsoleTest, TheLineAndTheHistorySurviveHiding)
{
    Toggle();
    Enter("first");
    Type("second");
    Toggle();
    Toggle();
    EXPECT_EQ(Line(), "second");
    EXPECT_STREQ(m_console.GetHistory()[0].GetText(), "first");
}

TEST_F(ccConsoleTest, TypingSixtyCharactersKeepsTheFirstFifty)
{
    Toggle();
    std::string sixty;
    // The letters repeat after z, so the kept line ends with index 49, an 'x' (49 % 26 = 23).
    // Dropping characters from the front instead would give a different line.
    for (int i = 0; i < 60; ++i)
        sixty += static_cast<char>('a' + i % 26);
    Type(sixty);
    EXPECT_EQ(Line(), sixty.substr(0, 50));
}

TEST_F(ccConsoleTest, BackspaceRemovesTheLastCharacterAndIgnoresAnEmptyLine)
{
    Toggle();
    Type("ab");
    Press(plVK_BACK);
    EXPECT_EQ(Line(), "a");
    Press(plVK_BACK);
    Press(plVK_BACK);
    EXPECT_EQ(Line(), "");
}

TEST_F(ccConsoleTest, KeysThatTypeNothingLeaveTheLine)
{
    Toggle();
    Type("a");
    Press(plVK_SHIFT);
    Press(plVK_F1);
    EXPECT_EQ(Line(), "a");
}

TEST_F(ccConsoleTest, EnterRunsTheLineAndShowsItWasDoneForFiveSeconds)
{
    Toggle();
    Enter("cctest x 7");
    ASSERT_EQ(s_calls.size(), 1u);
    // The name of the command comes first in its own word list, as it was typed.
    EXPECT_EQ(s_calls[0].words, (std::vector<std::string>{"cctest", "x", "7"}));
    EXPECT_EQ(s_calls[0].context, &s_context);
    EXPECT_STREQ(m_log.GetText(0).GetText(), "<Command 'cctest x 7' done.>");
    // Checked as a range because time may pass between the message and this line.
    const uint64_t left = m_log.GetExpiry(0) - m_log.GetTime();
    EXPECT_LE(left, 5000u);
    EXPECT_GT(left, 4000u);
    EXPECT_EQ(Line(), "");
    EXPECT_STREQ(m_console.GetHistory()[0].GetText(), "cctest x 7");
}

TEST_F(ccConsoleTest, ALineTheInterpreterDoesNotRunShowsUnknownCommandAndIsStillStored)
{
    struct Case
    {
        const char* typed;
        const char* why;
    };
    // All three failures lead to the same message, so a known command with a wrong number of
    // parameters is also shown as unknown.
    const Case cases[] = {
        {"nosuchcommand 1", "unknown name"},
        {"cctest a b c", "too many parameters"},
        {"kxprint", "too few parameters"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Toggle();
        Enter(c.typed);
        Toggle();
        // The write position is the next slot to fill, so the latest message is one before it.
        // Adding LINES first keeps position 0 from giving -1 and wraps it to the last slot.
        const int32_t slot = (m_log.GetWritePosition() + kxScreenLog::LINES - 1) % kxScreenLog::LINES;
        EXPECT_EQ(std::string(m_log.GetText(slot).GetText()), std::string("<UNKNOWN COMMAND '") + c.typed + "'>");
        EXPECT_GT(m_log.GetExpiry(slot), m_log.GetTime() + 4000);
        // The history index is the slot of the line stored last, which moves on with each case.
        EXPECT_STREQ(m_console.GetHistory()[static_cast<size_t>(m_console.GetHistoryIndex())].GetText(), c.typed);
    }
    // Shows that "cctest a b c" was refused before its handler was called.
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(ccConsoleTest, EnterOnAnEmptyLineDoesNothing)
{
    Toggle();
    const int32_t writePos = m_log.GetWritePosition();
    Press(plVK_RETURN);
    EXPECT_EQ(m_log.GetWritePosition(), writePos);
    for (const kxString& line : m_console.GetHistory())
        EXPECT_TRUE(line.IsEmpty());
    // With nothing stored there is no line to recall, and the result is null.
    EXPECT_EQ(m_console.GetPreviousLine(-1), nullptr);
}

TEST_F(ccConsoleTest, UpWalksFromTheNewestLineToOlderOnesAndWraps)
{
    Toggle();
    Enter("a");
    Enter("b");
    Enter("c");
    // With three lines stored, the fourth Up skips the slots that are still empty and returns to
    // "c".
    const char* expected[] = {"c", "b", "a", "c", "b"};
    for (const char* e : expected)
    {
        Press(plVK_UP);
        EXPECT_EQ(Line(), e);
    }
}

TEST_F(ccConsoleTest, EscapeOrDownStopsBrowsingWithoutChangingTheLine)
{
    Toggle();
    Enter("a");
    Enter("b");
    for (int vk : {plVK_ESCAPE, plVK_DOWN})
    {
        SCOPED_TRACE(vk);
        // This call itself takes the step to the newest line "b", so the Up that follows gives
        // "a". It also puts both passes of the loop in the same state.
        m_console.GetPreviousLine(-1); // browsing from the newest line again
        Press(plVK_UP);
        EXPECT_EQ(Line(), "a");
        Press(vk);
        // -1 means that no browsing is under way, so the next Up begins at the newest line.
        EXPECT_EQ(m_console.GetBrowseIndex(), -1);
        EXPECT_EQ(Line(), "a");
        Press(plVK_UP);
        EXPECT_EQ(Line(), "b");
    }
}

TEST_F(ccConsoleTest, TypingAfterRecallRestartsFromTheNewestLine)
{
    Toggle();
    Enter("a");
    Enter("b");
    Press(plVK_UP);
    Press(plVK_UP);
    // The two Ups left "a" in the line, and typing adds to the recalled text.
    Type("x");
    EXPECT_EQ(Line(), "ax");
    Press(plVK_UP);
    EXPECT_EQ(Line(), "b");
}

TEST_F(ccConsoleTest, TheSeventhLineOverwritesTheFirst)
{
    Toggle();
    for (const char* line : {"l1", "l2", "l3", "l4", "l5", "l6", "l7"})
        Enter(line);
    std::vector<std::string> recalled;
    for (int i = 0; i < 6; ++i)
    {
        Press(plVK_UP);
        recalled.push_back(Line());
    }
    // The history is a ring of six slots: "l7" lands in slot 0 over "l1", and six Ups end at "l2",
    // the oldest one left.
    EXPECT_EQ(recalled, (std::vector<std::string>{"l7", "l6", "l5", "l4", "l3", "l2"}));
    EXPECT_STREQ(m_console.GetHistory()[0].GetText(), "l7");
}

TEST_F(ccConsoleTest, DrawShowsTheBackgroundThePromptAndTheLineOnlyWhileVisible)
{
    m_console.Draw();
    EXPECT_TRUE(m_draw.drawn.empty());
    EXPECT_TRUE(m_font.drawn.empty());

    Toggle();
    m_console.Draw();
    ASSERT_EQ(m_draw.drawn.size(), 1u);
    const mgDrawnRect& rect = m_draw.drawn[0];
    EXPECT_FLOAT_EQ(rect.p0.x, 60.0f);
    EXPECT_FLOAT_EQ(rect.p0.y, 405.0f);
    EXPECT_FLOAT_EQ(rect.p1.x, 500.0f);
    EXPECT_FLOAT_EQ(rect.p1.y, 431.0f);
    EXPECT_EQ(rect.colour, mgColor(64, 64, 64, 128));
    EXPECT_TRUE(rect.filled);
    ASSERT_EQ(m_font.drawn.size(), 1u); // an empty line is not drawn
    EXPECT_EQ(m_font.drawn[0].text, ">>");
    EXPECT_FLOAT_EQ(m_font.drawn[0].x, 70.0f);
    EXPECT_FLOAT_EQ(m_font.drawn[0].y, 410.0f);
    EXPECT_FLOAT_EQ(m_font.drawn[0].z, 0.0f);
    EXPECT_EQ(m_font.drawn[0].colour, mgColor(255, 255, 255, 255));

    Type("go");
    // Removes the first frame's prompt, so that entries 0 and 1 are the prompt and the line of the
    // next Draw.
    m_font.drawn.clear();
    m_console.Draw();
    ASSERT_EQ(m_font.drawn.size(), 2u);
    EXPECT_EQ(m_font.drawn[1].text, "go");
    EXPECT_FLOAT_EQ(m_font.drawn[1].x, 90.0f);
    EXPECT_FLOAT_EQ(m_font.drawn[1].y, 410.0f);
}

TEST_F(ccConsoleTest, DrawWithoutFontShowsOnlyTheRectangleAndWithoutDrawerOnlyTheText)
{
    Toggle();
    m_engine.SetDebugFont(nullptr);
    m_console.Draw();
    EXPECT_EQ(m_draw.drawn.size(), 1u);
    EXPECT_TRUE(m_font.drawn.empty());

    m_engine.SetDebugFont(&m_font);
    m_engine.SetDraw2D(nullptr);
    m_console.Draw();
    // Still the one rectangle from the Draw before, so this Draw added text only.
    EXPECT_EQ(m_draw.drawn.size(), 1u);
    EXPECT_EQ(m_font.drawn.size(), 1u);
}

TEST(ccConsoleLifeTest, CreateMakesOneConsoleAndDestroyClearsIt)
{
    ccConsole::s_Destroy(); // nothing when absent
    EXPECT_EQ(ccConsole::s_GetConsole(), nullptr);
    ccConsole* console = ccConsole::s_Create();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(ccConsole::s_GetConsole(), console);
    // A second create hands back the existing console and does not replace it.
    EXPECT_EQ(ccConsole::s_Create(), console);
    EXPECT_FALSE(console->IsVisible());
    ccConsole::s_Destroy();
    EXPECT_EQ(ccConsole::s_GetConsole(), nullptr);
}
// A window procedure has no parameter for the console, so the target is passed through this
// pointer. While it is null, key presses go only to the default procedure.
ccConsole* s_keyTarget = nullptr;

// Gives the window's key presses to the console, as the game's main interface does.
plLRESULT ToConsole(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    if (message == plWM_KEYDOWN && s_keyTarget)
        s_keyTarget->OnKeyDown(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    return plDefWindowProc(window, message, wParam, lParam);
}

TEST_F(ccConsoleTest, AQuickCtrlToggleInOneFrameTogglesOnceAndTypesNothingOfItsOwn)
{
    // Ctrl, the key left of "1" pressed and released, Ctrl released, then V: all before one dispatch.
    const struct
    {
        bool visibleBefore;
        bool visibleAfter;
        const char* line; // V typed without Ctrl once the console is shown
    } cases[] = {{false, true, "v"}, {true, false, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.visibleBefore);
        if (m_console.IsVisible() != c.visibleBefore)
            Toggle();
        plResetKeyboard();
        s_keyTarget = &m_console;
        plKeyBatch keys(ToConsole);
        ASSERT_NE(keys.GetWindow(), 0u);
        // Ctrl is already up again when the dispatch begins. The toggle can therefore work only if
        // the Ctrl state follows the messages one by one; reading the state after the whole queue
        // would miss it.
        ASSERT_TRUE(keys.Queue({{SDL_SCANCODE_LCTRL, true},
                                {SDL_SCANCODE_GRAVE, true},
                                {SDL_SCANCODE_GRAVE, false},
                                {SDL_SCANCODE_LCTRL, false},
                                {SDL_SCANCODE_V, true},
                                {SDL_SCANCODE_V, false}}));
        plKeyBatch::Dispatch();
        s_keyTarget = nullptr;
        EXPECT_EQ(m_console.IsVisible(), c.visibleAfter);
        EXPECT_EQ(Line(), c.line);
        // Removes the "v" of the first case, since the second case expects an empty line.
        if (m_console.IsVisible())
            Press(plVK_BACK);
    }
}
} // namespace
