/*
 * Keeps two tables of key states and translates between virtual keys and characters of the US
 * layout. Key events enter through plSetKeyDown and plSetAsyncKeyDown, which run the same logic on
 * separate tables, and the two state getters read them back. plToAscii takes its modifiers from
 * s_message, so the modifier events must be recorded there before the key is translated. The
 * tables have no lock: calls must come from one thread or be serialized by the caller.
 */
#include "PLATFORM/System/plKeyboard.h"

#include <cstring>

namespace
{
constexpr uint8_t DOWN = 0x80;
constexpr uint8_t TOGGLED = 0x01;

struct KeyTable
{
    uint8_t keys[256];
};
KeyTable s_message; // as of the last key message taken from the queue
KeyTable s_async;   // as of the last event translated

bool IsDown(const KeyTable& table, int vk)
{
    return (table.keys[vk] & DOWN) != 0;
}

// Keeps the common code down while either side is held: releasing left Shift with right Shift
// still pressed leaves plVK_SHIFT down. Its toggle bit is not touched.
void SetCommon(KeyTable& table, int common, int left, int right)
{
    if (IsDown(table, left) || IsDown(table, right))
        table.keys[common] |= DOWN;
    else
        table.keys[common] &= static_cast<uint8_t>(~DOWN);
}

void SetKeyDown(KeyTable& table, int virtualKey, bool down)
{
    if (virtualKey < 0 || virtualKey > 255)
        return;
    uint8_t& key = table.keys[virtualKey];
    if (down)
    {
        // Only the change from up to down flips the toggle, so auto-repeat does not. Starting from
        // 0, a key goes to 0x81 when pressed, 0x01 when released, 0x80 when pressed again and back
        // to 0.
        if (!(key & DOWN))
            key ^= TOGGLED;
        key |= DOWN;
    }
    else
    {
        key &= static_cast<uint8_t>(~DOWN);
    }
    switch (virtualKey)
    {
    case plVK_LSHIFT:
    case plVK_RSHIFT: SetCommon(table, plVK_SHIFT, plVK_LSHIFT, plVK_RSHIFT); break;
    case plVK_LCONTROL:
    case plVK_RCONTROL: SetCommon(table, plVK_CONTROL, plVK_LCONTROL, plVK_RCONTROL); break;
    case plVK_LMENU:
    case plVK_RMENU: SetCommon(table, plVK_MENU, plVK_LMENU, plVK_RMENU); break;
    default: break;
    }
}

// Down becomes the top bit, which makes the result negative, and the toggle stays in bit 0. A key
// out of range reads as up.
int16_t KeyState(const KeyTable& table, int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    const uint8_t key = table.keys[virtualKey];
    return static_cast<int16_t>(((key & DOWN) ? 0x8000 : 0) | (key & TOGGLED));
}

// The digit row and the punctuation keys of the US layout: unshifted and shifted symbol.
constexpr char kDigits[] = "0123456789";
// Same order as kDigits: index 2 holds '@', which is Shift with the 2 key.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";
struct SymbolKey
{
    int vk;
    char plain;
    char shifted;
};
// Read in both directions, by Symbol from key to character and by plVkKeyScan from character to
// key, so the two stay in step.
constexpr SymbolKey kSymbolKeys[] = {
    {plVK_OEM_1, ';', ':'},      {plVK_OEM_PLUS, '=', '+'},  {plVK_OEM_COMMA, ',', '<'},
    {plVK_OEM_MINUS, '-', '_'},  {plVK_OEM_PERIOD, '.', '>'}, {plVK_OEM_2, '/', '?'},
    {plVK_OEM_3, '`', '~'},      {plVK_OEM_4, '[', '{'},     {plVK_OEM_5, '\\', '|'},
    {plVK_OEM_6, ']', '}'},      {plVK_OEM_7, '\'', '"'},
};

// Unshifted and shifted symbol of the digit row and the punctuation keys; false when the key is none of them.
bool Symbol(int vk, bool shift, char* out)
{
    if (vk >= plVK_0 && vk <= plVK_0 + 9)
    {
        *out = shift ? kShiftedDigits[vk - plVK_0] : kDigits[vk - plVK_0];
        return true;
    }
    for (const SymbolKey& k : kSymbolKeys)
    {
        if (k.vk == vk)
        {
            *out = shift ? k.shifted : k.plain;
            return true;
        }
    }
    return false;
}

// Keys that type the same whatever the modifiers (Ctrl aside).
bool Plain(int vk, char* out)
{
    if (vk >= plVK_NUMPAD0 && vk <= plVK_NUMPAD0 + 9)
    {
        *out = static_cast<char>('0' + (vk - plVK_NUMPAD0));
        return true;
    }
    switch (vk)
    {
    case plVK_MULTIPLY: *out = '*'; return true;
    case plVK_ADD: *out = '+'; return true;
    case plVK_SUBTRACT: *out = '-'; return true;
    case plVK_DECIMAL: *out = '.'; return true;
    case plVK_DIVIDE: *out = '/'; return true;
    case plVK_BACK: *out = '\b'; return true;
    case plVK_TAB: *out = '\t'; return true;
    case plVK_RETURN: *out = '\r'; return true;
    case plVK_ESCAPE: *out = 0x1B; return true;
    case plVK_SPACE: *out = ' '; return true;
    default: return false;
    }
}
} // namespace

void plSetKeyDown(int virtualKey, bool down)
{
    SetKeyDown(s_message, virtualKey, down);
}

void plSetAsyncKeyDown(int virtualKey, bool down)
{
    SetKeyDown(s_async, virtualKey, down);
}

void plResetKeyboard()
{
    std::memset(&s_message, 0, sizeof(s_message));
    std::memset(&s_async, 0, sizeof(s_async));
}

int16_t plGetKeyState(int virtualKey)
{
    return KeyState(s_message, virtualKey);
}

int16_t plGetAsyncKeyState(int virtualKey)
{
    return KeyState(s_async, virtualKey);
}

// Returns the number of characters written, 0 or 1; out is left alone on 0. The second parameter
// is ignored.
int plToAscii(int virtualKey, int, char* out)
{
    if (!out || virtualKey < 0 || virtualKey > 255)
        return 0;
    const bool shift = IsDown(s_message, plVK_SHIFT);
    const bool ctrl = IsDown(s_message, plVK_CONTROL);
    const bool alt = IsDown(s_message, plVK_MENU);
    // Caps Lock counts by its toggle, not by being held, and affects only the letters below.
    const bool caps = (s_message.keys[plVK_CAPITAL] & TOGGLED) != 0;

    if (virtualKey >= plVK_A && virtualKey <= plVK_A + 25)
    {
        if (ctrl && alt)
            return 0; // AltGr: the US layout has nothing there
        // Ctrl with A to Z gives 1 to 26, whatever Shift and Caps Lock say. Without Ctrl, Shift
        // and Caps Lock cancel each other, so both together type a small letter.
        if (ctrl)
            *out = static_cast<char>(virtualKey - plVK_A + 1);
        else
            *out = static_cast<char>((shift != caps ? 'A' : 'a') + (virtualKey - plVK_A));
        return 1;
    }
    // Apart from the letters handled above, only the space bar types anything while Ctrl is held.
    if (ctrl)
    {
        if (virtualKey != plVK_SPACE)
            return 0;
        *out = ' ';
        return 1;
    }
    if (Symbol(virtualKey, shift, out) || Plain(virtualKey, out))
        return 1;
    return 0;
}

// Returns the key in the low byte and the modifiers in the high byte, or -1 if no key types the
// character. '@' gives plVK_0 + 2 with plKEYSCAN_SHIFT. Characters that the numeric pad types too,
// such as '5' or '*', give the main keyboard's key.
int16_t plVkKeyScan(char character)
{
    // The cast keeps characters above 127 from turning negative; they match nothing below and end
    // at -1.
    const int c = static_cast<unsigned char>(character);
    const auto keyScan = [](int vk, int shiftState) { return static_cast<int16_t>((shiftState << 8) | vk); };
    if (c >= 'a' && c <= 'z')
        return keyScan(plVK_A + (c - 'a'), 0);
    if (c >= 'A' && c <= 'Z')
        return keyScan(plVK_A + (c - 'A'), plKEYSCAN_SHIFT);
    for (int i = 0; i < 10; ++i)
    {
        if (c == kDigits[i])
            return keyScan(plVK_0 + i, 0);
        if (c == kShiftedDigits[i])
            return keyScan(plVK_0 + i, plKEYSCAN_SHIFT);
    }
    for (const SymbolKey& k : kSymbolKeys)
    {
        if (c == k.plain)
            return keyScan(k.vk, 0);
        if (c == k.shifted)
            return keyScan(k.vk, plKEYSCAN_SHIFT);
    }
    switch (c)
    {
    case ' ': return keyScan(plVK_SPACE, 0);
    case '\b': return keyScan(plVK_BACK, 0);
    case '\t': return keyScan(plVK_TAB, 0);
    case '\r': return keyScan(plVK_RETURN, 0);
    case 0x1B: return keyScan(plVK_ESCAPE, 0);
    default: break;
    }
    // The control characters that no key of their own types: Ctrl with their letter.
    if (c >= 1 && c <= 26)
        return keyScan(plVK_A + (c - 1), plKEYSCAN_CTRL);
    return -1;
}
