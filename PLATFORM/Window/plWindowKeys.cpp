/*
 * Translates SDL scancodes into Win32-style key codes: a virtual key, its left or right variant, a
 * scan code and the extended flag. Letters are computed from their position in SDL's scancode
 * range, and the other known keys are found by a search through a constant table. There is no
 * mutable state, so the answer depends only on the scancode, not on Shift, Num Lock or the
 * keyboard layout.
 */
#include "PLATFORM/Window/plWindowKeys.h"

#include "PLATFORM/System/plKeyboard.h"

#include <SDL2/SDL_scancode.h>

namespace
{
// One key that is not a letter. The fields are filled by position in kKeys, so their order must
// match the rows there.
struct KeyRow
{
    SDL_Scancode sdl;
    // The code shared by both keys of a pair: left and right Shift both have plVK_SHIFT here and
    // differ in side.
    uint8_t vk;
    uint8_t side; // 0: the same as vk
    // Not unique by itself; some keys share a value and differ only in extended.
    uint8_t scan;
    // Tells apart keys with the same scan code: Return and keypad Enter are both 0x1C, and only
    // the keypad one is extended. The same holds for Pause and Num Lock at 0x45. The two Shift
    // keys need no flag, as their scan codes differ (0x2A and 0x36).
    bool extended;
};

// Letters in scan-code order of the SDL table (A..Z), with their set-1 scan codes.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Each SDL scancode appears once, so the order of the rows does not affect the result. The reverse
// does not hold: SDL_SCANCODE_BACKSLASH and SDL_SCANCODE_NONUSHASH both give plVK_OEM_5 with 0x2B,
// so a virtual key cannot always be traced back to one row. Keypad digits share their scan codes
// with the navigation keys, which are marked extended: 0x47 is keypad 7 without the flag and Home
// with it. Letters are missing here because plMapScancode handles them before the search.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_1, '1', 0, 0x02, false},
    {SDL_SCANCODE_2, '2', 0, 0x03, false},
    {SDL_SCANCODE_3, '3', 0, 0x04, false},
    {SDL_SCANCODE_4, '4', 0, 0x05, false},
    {SDL_SCANCODE_5, '5', 0, 0x06, false},
    {SDL_SCANCODE_6, '6', 0, 0x07, false},
    {SDL_SCANCODE_7, '7', 0, 0x08, false},
    {SDL_SCANCODE_8, '8', 0, 0x09, false},
    {SDL_SCANCODE_9, '9', 0, 0x0A, false},
    {SDL_SCANCODE_0, '0', 0, 0x0B, false},
    {SDL_SCANCODE_RETURN, plVK_RETURN, 0, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, plVK_ESCAPE, 0, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, plVK_BACK, 0, 0x0E, false},
    {SDL_SCANCODE_TAB, plVK_TAB, 0, 0x0F, false},
    {SDL_SCANCODE_SPACE, plVK_SPACE, 0, 0x39, false},
    {SDL_SCANCODE_MINUS, plVK_OEM_MINUS, 0, 0x0C, false},
    {SDL_SCANCODE_EQUALS, plVK_OEM_PLUS, 0, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, plVK_OEM_4, 0, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, plVK_OEM_6, 0, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, plVK_OEM_5, 0, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, plVK_OEM_5, 0, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, plVK_OEM_1, 0, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, plVK_OEM_7, 0, 0x28, false},
    {SDL_SCANCODE_GRAVE, plVK_OEM_3, 0, 0x29, false},
    {SDL_SCANCODE_COMMA, plVK_OEM_COMMA, 0, 0x33, false},
    {SDL_SCANCODE_PERIOD, plVK_OEM_PERIOD, 0, 0x34, false},
    {SDL_SCANCODE_SLASH, plVK_OEM_2, 0, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, plVK_CAPITAL, 0, 0x3A, false},
    {SDL_SCANCODE_F1, plVK_F1 + 0, 0, 0x3B, false},
    {SDL_SCANCODE_F2, plVK_F1 + 1, 0, 0x3C, false},
    {SDL_SCANCODE_F3, plVK_F1 + 2, 0, 0x3D, false},
    {SDL_SCANCODE_F4, plVK_F1 + 3, 0, 0x3E, false},
    {SDL_SCANCODE_F5, plVK_F1 + 4, 0, 0x3F, false},
    {SDL_SCANCODE_F6, plVK_F1 + 5, 0, 0x40, false},
    {SDL_SCANCODE_F7, plVK_F1 + 6, 0, 0x41, false},
    {SDL_SCANCODE_F8, plVK_F1 + 7, 0, 0x42, false},
    {SDL_SCANCODE_F9, plVK_F1 + 8, 0, 0x43, false},
    {SDL_SCANCODE_F10, plVK_F1 + 9, 0, 0x44, false},
    {SDL_SCANCODE_F11, plVK_F1 + 10, 0, 0x57, false},
    {SDL_SCANCODE_F12, plVK_F1 + 11, 0, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, plVK_SNAPSHOT, 0, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, plVK_SCROLL, 0, 0x46, false},
    {SDL_SCANCODE_PAUSE, plVK_PAUSE, 0, 0x45, false},
    {SDL_SCANCODE_INSERT, plVK_INSERT, 0, 0x52, true},
    {SDL_SCANCODE_HOME, plVK_HOME, 0, 0x47, true},
    {SDL_SCANCODE_PAGEUP, plVK_PRIOR, 0, 0x49, true},
    {SDL_SCANCODE_DELETE, plVK_DELETE, 0, 0x53, true},
    {SDL_SCANCODE_END, plVK_END, 0, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, plVK_NEXT, 0, 0x51, true},
    {SDL_SCANCODE_RIGHT, plVK_RIGHT, 0, 0x4D, true},
    {SDL_SCANCODE_LEFT, plVK_LEFT, 0, 0x4B, true},
    {SDL_SCANCODE_DOWN, plVK_DOWN, 0, 0x50, true},
    {SDL_SCANCODE_UP, plVK_UP, 0, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, plVK_NUMLOCK, 0, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, plVK_DIVIDE, 0, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, plVK_MULTIPLY, 0, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, plVK_SUBTRACT, 0, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, plVK_ADD, 0, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, plVK_RETURN, 0, 0x1C, true},
    {SDL_SCANCODE_KP_1, plVK_NUMPAD0 + 1, 0, 0x4F, false},
    {SDL_SCANCODE_KP_2, plVK_NUMPAD0 + 2, 0, 0x50, false},
    {SDL_SCANCODE_KP_3, plVK_NUMPAD0 + 3, 0, 0x51, false},
    {SDL_SCANCODE_KP_4, plVK_NUMPAD0 + 4, 0, 0x4B, false},
    {SDL_SCANCODE_KP_5, plVK_NUMPAD0 + 5, 0, 0x4C, false},
    {SDL_SCANCODE_KP_6, plVK_NUMPAD0 + 6, 0, 0x4D, false},
    {SDL_SCANCODE_KP_7, plVK_NUMPAD0 + 7, 0, 0x47, false},
    {SDL_SCANCODE_KP_8, plVK_NUMPAD0 + 8, 0, 0x48, false},
    {SDL_SCANCODE_KP_9, plVK_NUMPAD0 + 9, 0, 0x49, false},
    {SDL_SCANCODE_KP_0, plVK_NUMPAD0 + 0, 0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, plVK_DECIMAL, 0, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, plVK_OEM_102, 0, 0x56, false},
    {SDL_SCANCODE_APPLICATION, plVK_APPS, 0, 0x5D, true},
    {SDL_SCANCODE_LCTRL, plVK_CONTROL, plVK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, plVK_SHIFT, plVK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, plVK_MENU, plVK_LMENU, 0x38, false},
    {SDL_SCANCODE_LGUI, plVK_LWIN, 0, 0x5B, true},
    {SDL_SCANCODE_RCTRL, plVK_CONTROL, plVK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, plVK_SHIFT, plVK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, plVK_MENU, plVK_RMENU, 0x38, true},
    {SDL_SCANCODE_RGUI, plVK_RWIN, 0, 0x5C, true},
};
} // namespace

// Returns false for a null out or a scancode it does not know; in the second case out keeps its
// old contents, so check the result before reading it.
bool plMapScancode(int sdlScancode, plKeyCode* out)
{
    if (!out)
        return false;
    // SDL numbers A to Z without gaps, so the range test also keeps the index within the 26
    // entries of kLetterScan.
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
    {
        // For SDL_SCANCODE_C the index is 2, which gives plVK_A + 2 and scan code 0x2E.
        const int index = sdlScancode - SDL_SCANCODE_A;
        // Letters have no left or right variant, so this value fills both virtual-key places.
        const uint8_t vk = static_cast<uint8_t>(plVK_A + index);
        *out = {vk, vk, kLetterScan[index], false};
        return true;
    }
    // A plain linear search is enough for a table this short, and it lets rows be added anywhere.
    // Where side is 0 the virtual key is repeated, so the caller gets a usable code there: left
    // Ctrl gives plVK_CONTROL and plVK_LCONTROL, while Tab gives plVK_TAB twice.
    for (const KeyRow& row : kKeys)
    {
        if (row.sdl == sdlScancode)
        {
            *out = {row.vk, row.side ? row.side : row.vk, row.scan, row.extended};
            return true;
        }
    }
    return false;
}
