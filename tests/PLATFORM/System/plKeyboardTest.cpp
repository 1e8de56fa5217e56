/*
 * Feeds key presses into the keyboard's global state and checks the key states and characters that
 * come back. There are two separate states: plSetKeyDown changes the message state, which also
 * decides what a key types, and plSetAsyncKeyDown changes the real-time state. plVkKeyScan goes
 * the other way, from a character to a key with its shift state, and the last test checks both
 * directions against each other for all 256 character values.
 */
#include "PLATFORM/System/plKeyboard.h"

#include <gtest/gtest.h>

namespace
{
class plKeyboardTest : public ::testing::Test
{
protected:
    // The state outlives a test, so a key left down or a Caps Lock left on would change the
    // characters seen by the next one. Resetting on both sides makes the order of the tests
    // irrelevant.
    void SetUp() override { plResetKeyboard(); }
    void TearDown() override { plResetKeyboard(); }

    static void Tap(int vk)
    {
        plSetKeyDown(vk, true);
        plSetKeyDown(vk, false);
    }

    // The character a key types now, or 0 when it types none.
    static char Typed(int vk)
    {
        char c = 0;
        // A result of 1 means that one character was stored; any other result is turned into 0.
        return plToAscii(vk, 0, &c) == 1 ? c : 0;
    }
};

TEST_F(plKeyboardTest, KeyStateIsNegativeWhileDownAndTogglesOnEachPress)
{
    EXPECT_EQ(plGetKeyState(plVK_CAPITAL), 0);
    plSetKeyDown(plVK_CAPITAL, true);
    EXPECT_LT(plGetKeyState(plVK_CAPITAL), 0);
    // Bit 0 is the toggle and the sign shows whether the key is down. The toggle flips on the
    // press, not the release: the first press makes it 1, the release leaves it at 1, and the next
    // tap brings it back to 0.
    EXPECT_EQ(plGetKeyState(plVK_CAPITAL) & 1, 1);
    plSetKeyDown(plVK_CAPITAL, true); // auto-repeat: no second toggle
    plSetKeyDown(plVK_CAPITAL, false);
    EXPECT_EQ(plGetKeyState(plVK_CAPITAL), 1);
    Tap(plVK_CAPITAL);
    EXPECT_EQ(plGetKeyState(plVK_CAPITAL), 0);
    // Codes outside 0 to 255 read as a key that is up and not toggled.
    EXPECT_EQ(plGetKeyState(-1), 0);
    EXPECT_EQ(plGetKeyState(256), 0);
}

TEST_F(plKeyboardTest, EitherSideKeySetsTheCommonKey)
{
    const struct
    {
        int left, right, common;
    } keys[] = {{plVK_LCONTROL, plVK_RCONTROL, plVK_CONTROL},
                {plVK_LSHIFT, plVK_RSHIFT, plVK_SHIFT},
                {plVK_LMENU, plVK_RMENU, plVK_MENU}};
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.common);
        plSetKeyDown(k.left, true);
        plSetKeyDown(k.right, true);
        plSetKeyDown(k.left, false);
        // The right key is still held here. Clearing the common key on the release of either side
        // would fail this check.
        EXPECT_LT(plGetKeyState(k.common), 0);
        plSetKeyDown(k.right, false);
        // The toggle bit may still be set after the release, so the value can be 0 or 1; only the
        // sign matters.
        EXPECT_GE(plGetKeyState(k.common), 0);
    }
    // A common key recorded by itself is not undone by other keys.
    plSetKeyDown(plVK_CONTROL, true);
    Tap(plVK_A);
    EXPECT_LT(plGetKeyState(plVK_CONTROL), 0);
}

TEST_F(plKeyboardTest, TheRealTimeStateIsKeptApartFromTheMessageState)
{
    plSetAsyncKeyDown(plVK_LSHIFT, true);
    EXPECT_LT(plGetAsyncKeyState(plVK_SHIFT), 0);
    EXPECT_GE(plGetKeyState(plVK_SHIFT), 0);
    EXPECT_EQ(Typed(plVK_A), 'a'); // characters follow the message state
    plSetKeyDown(plVK_LSHIFT, true);
    // Releasing the key in the real-time state must not lift the Shift held in the message state,
    // so the letter is still a capital.
    plSetAsyncKeyDown(plVK_LSHIFT, false);
    EXPECT_EQ(Typed(plVK_A), 'A');
    EXPECT_GE(plGetAsyncKeyState(plVK_SHIFT), 0);
    plResetKeyboard();
    EXPECT_GE(plGetKeyState(plVK_SHIFT), 0);
    EXPECT_EQ(plGetAsyncKeyState(256), 0);
}

TEST_F(plKeyboardTest, KeysTypeTheirUsLayoutCharacters)
{
    // A 0 marks a key that types nothing. Letter and digit codes are consecutive, so plVK_A + 25
    // is Z and plVK_0 + 2 is the 2 key.
    const struct
    {
        int vk;
        char plain;
        char shifted;
    } cases[] = {
        {plVK_A, 'a', 'A'},          {plVK_A + 25, 'z', 'Z'},      {plVK_0, '0', ')'},
        {plVK_0 + 2, '2', '@'},      {plVK_SPACE, ' ', ' '},       {plVK_OEM_MINUS, '-', '_'},
        {plVK_OEM_7, '\'', '"'},     {plVK_OEM_5, '\\', '|'},      {plVK_OEM_PERIOD, '.', '>'},
        {plVK_NUMPAD0 + 7, '7', '7'}, {plVK_DECIMAL, '.', '.'},    {plVK_RETURN, '\r', '\r'},
        {plVK_BACK, '\b', '\b'},     {plVK_SHIFT, 0, 0},           {plVK_F1, 0, 0},
        {plVK_UP, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(Typed(c.vk), c.plain);
        // Only the left key is pressed, so the shifted characters depend on its press also setting
        // the common Shift.
        plSetKeyDown(plVK_LSHIFT, true);
        EXPECT_EQ(Typed(c.vk), c.shifted);
        plSetKeyDown(plVK_LSHIFT, false);
    }
}

TEST_F(plKeyboardTest, CapsLockFlipsTheCaseOfLettersOnly)
{
    Tap(plVK_CAPITAL);
    EXPECT_EQ(Typed(plVK_A + 1), 'B');
    EXPECT_EQ(Typed(plVK_0 + 1), '1');
    plSetKeyDown(plVK_SHIFT, true);
    // Shift and Caps Lock cancel each other for a letter, while a digit key follows Shift alone.
    EXPECT_EQ(Typed(plVK_A + 1), 'b');
    EXPECT_EQ(Typed(plVK_0 + 1), '!');
}

TEST_F(plKeyboardTest, CtrlTypesControlCharactersForLettersAndNothingElse)
{
    plSetKeyDown(plVK_CONTROL, true);
    // The control character is the letter's place in the alphabet: A gives 1 and Z gives 26, which
    // is 0x1A.
    EXPECT_EQ(Typed(plVK_A), '\x01');
    EXPECT_EQ(Typed(plVK_A + 25), '\x1A');
    EXPECT_EQ(Typed(plVK_OEM_3), 0);
    EXPECT_EQ(Typed(plVK_0 + 5), 0);
    EXPECT_EQ(Typed(plVK_SPACE), ' ');
    // With Alt held as well as Ctrl, the letter types nothing.
    plSetKeyDown(plVK_MENU, true);
    EXPECT_EQ(Typed(plVK_A), 0);
    char c = 'x';
    EXPECT_EQ(plToAscii(plVK_A, 0, nullptr), 0);
    EXPECT_EQ(plToAscii(300, 0, &c), 0);
    // A refused key code leaves the caller's character untouched.
    EXPECT_EQ(c, 'x');
}
TEST_F(plKeyboardTest, KeyScanGivesTheUsKeyAndTheShiftStateOfACharacter)
{
    // The low byte of the expected value is the key code, and the high byte is the shift state:
    // 0x100 for Shift, 0x200 for Ctrl. A value of -1 means no key. '\n' is character 10, so it
    // maps to Ctrl with J, the tenth letter.
    const struct
    {
        char c;
        int16_t expected;
    } cases[] = {
        {'a', plVK_A},
        {'p', 'P'},
        {'P', 0x100 | 'P'},
        {'5', '5'},
        {'%', 0x100 | '5'},
        {'=', plVK_OEM_PLUS},
        {'+', 0x100 | plVK_OEM_PLUS}, // the main keys win over the keypad's plus
        {'-', plVK_OEM_MINUS},
        {'*', 0x100 | '8'},
        {'/', plVK_OEM_2},
        {'?', 0x100 | plVK_OEM_2},
        {'"', 0x100 | plVK_OEM_7},
        {'~', 0x100 | plVK_OEM_3},
        {' ', plVK_SPACE},
        {'\r', plVK_RETURN},
        {'\x1B', plVK_ESCAPE},
        {'\x01', 0x200 | plVK_A},
        {'\n', 0x200 | 'J'},
        {'\0', -1},
        {'\x7F', -1},
        {'\xE9', -1}, // e acute in Windows-1252: no key of the US layout
    };
    for (const auto& c : cases)
    {
        // Going through unsigned char makes the trace show 0xE9 as 233, not as a negative number
        // where char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(plVkKeyScan(c.c), c.expected);
    }
}

TEST_F(plKeyboardTest, KeyScanIsTheReverseOfTyping)
{
    // Every character that some key types, with Shift, Ctrl or neither, has a key; and the key that
    // plVkKeyScan gives types that very character.
    bool typeable[256] = {};
    const int states[] = {0, plKEYSCAN_SHIFT, plKEYSCAN_CTRL};
    for (int state : states)
    {
        plSetKeyDown(plVK_SHIFT, (state & plKEYSCAN_SHIFT) != 0);
        plSetKeyDown(plVK_CONTROL, (state & plKEYSCAN_CTRL) != 0);
        for (int vk = 0; vk < 256; ++vk)
        {
            // Typed uses 0 for "no character", so typeable[0] stays false, which agrees with
            // plVkKeyScan giving -1 for '\0'.
            const char c = Typed(vk);
            if (c != 0)
                typeable[static_cast<unsigned char>(c)] = true;
        }
    }
    for (int c = 0; c < 256; ++c)
    {
        SCOPED_TRACE(c);
        plResetKeyboard();
        const int16_t scan = plVkKeyScan(static_cast<char>(c));
        EXPECT_EQ(scan != -1, typeable[c]);
        // This check must come before the value is split, because the bits of -1 would read as key
        // 0xFF with every shift flag set.
        if (scan == -1)
            continue;
        const int shiftState = (scan >> 8) & 0xFF;
        EXPECT_EQ(shiftState & plKEYSCAN_ALT, 0);
        plSetKeyDown(plVK_SHIFT, (shiftState & plKEYSCAN_SHIFT) != 0);
        plSetKeyDown(plVK_CONTROL, (shiftState & plKEYSCAN_CTRL) != 0);
        EXPECT_EQ(static_cast<unsigned char>(Typed(scan & 0xFF)), c);
    }
}
} // namespace
