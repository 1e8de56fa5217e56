#pragma once
// The keyboard in Win32 terms: each physical key (SDL2's scan code, the USB usage of the key) mapped
// to its Win32 virtual-key code and its PC keyboard scan code (set 1), with its extended-key flag. Letters and symbols follow the US layout.
#include <cstdint>

// Virtual-key codes that plKeyboard.h does not name.
enum : int
{
    plVK_PAUSE = 0x13,
    plVK_PRIOR = 0x21, // Page Up
    plVK_NEXT = 0x22,  // Page Down
    plVK_END = 0x23,
    plVK_HOME = 0x24,
    plVK_SNAPSHOT = 0x2C, // Print Screen
    plVK_INSERT = 0x2D,
    plVK_LWIN = 0x5B,
    plVK_RWIN = 0x5C,
    plVK_APPS = 0x5D,
    plVK_F10 = 0x79,
    plVK_F12 = 0x7B,
    plVK_NUMLOCK = 0x90,
    plVK_SCROLL = 0x91,
    plVK_OEM_102 = 0xE2, // the key between left Shift and Z on non-US keyboards
};

struct plKeyCode
{
    uint8_t virtualKey; // the key as messages name it (one code for both Shift keys, ...)
    uint8_t sideKey;    // the key as the key state records it (left and right Shift apart, ...)
    uint8_t scanCode;   // PC scan code, set 1
    bool extended;      // the scan code has the E0 prefix (right Ctrl and Alt, arrows, ...)
};

// The codes of a key given by its SDL2 scan code; false (out untouched) for a key with no
// Win32 virtual-key code.
bool plMapScancode(int sdlScancode, plKeyCode* out);
