#pragma once
// The keyboard state as the engine reads it: Win32 virtual-key codes, the
// up/down and toggle state of each key, and the translation of a key press into the character it
// types. Two states are kept:
// - the message state (plGetKeyState, plToAscii): the keyboard as of the last key message taken from
//   the queue. The window layer records each key message as it is taken (plSetKeyDown), so a message
//   handler sees the modifiers that were down when that key went down, however many events came in
//   the same frame;
// - the real-time state (plGetAsyncKeyState): the keyboard as of the last event the window layer
//   translated (plSetAsyncKeyDown).
// Main thread only.
//
// Translation follows the US keyboard layout: Shift and Caps Lock choose the case of letters, Shift
// the second symbol of the digit and punctuation keys; Ctrl with a letter gives its control
// character (Ctrl+A = 1 ... Ctrl+Z = 26) and with any other key nothing, space excepted.
#include <cstdint>

// Virtual-key codes (Win32's values, which the key bindings and the console use).
enum : int
{
    plVK_BACK = 0x08,
    plVK_TAB = 0x09,
    plVK_RETURN = 0x0D,
    plVK_SHIFT = 0x10,
    plVK_CONTROL = 0x11,
    plVK_MENU = 0x12, // Alt
    plVK_CAPITAL = 0x14,
    plVK_ESCAPE = 0x1B,
    plVK_SPACE = 0x20,
    plVK_LEFT = 0x25,
    plVK_UP = 0x26,
    plVK_RIGHT = 0x27,
    plVK_DOWN = 0x28,
    plVK_DELETE = 0x2E,
    plVK_0 = 0x30, // '0'..'9' are 0x30..0x39, 'A'..'Z' are 0x41..0x5A
    plVK_A = 0x41,
    plVK_NUMPAD0 = 0x60, // ..0x69
    plVK_MULTIPLY = 0x6A,
    plVK_ADD = 0x6B,
    plVK_SUBTRACT = 0x6D,
    plVK_DECIMAL = 0x6E,
    plVK_DIVIDE = 0x6F,
    plVK_F1 = 0x70,
    plVK_LSHIFT = 0xA0,
    plVK_RSHIFT = 0xA1,
    plVK_LCONTROL = 0xA2,
    plVK_RCONTROL = 0xA3,
    plVK_LMENU = 0xA4,
    plVK_RMENU = 0xA5,
    plVK_OEM_1 = 0xBA,      // ;:
    plVK_OEM_PLUS = 0xBB,   // =+
    plVK_OEM_COMMA = 0xBC,  // ,<
    plVK_OEM_MINUS = 0xBD,  // -_
    plVK_OEM_PERIOD = 0xBE, // .>
    plVK_OEM_2 = 0xBF,      // /?
    plVK_OEM_3 = 0xC0,      // `~
    plVK_OEM_4 = 0xDB,      // [{
    plVK_OEM_5 = 0xDC,      // \|
    plVK_OEM_6 = 0xDD,      // ]}
    plVK_OEM_7 = 0xDE,      // '"
};

// Records a key going down or up in the message state (virtual keys 0-255; others are ignored). Each
// press of a key that was up flips its toggle state (Caps Lock on or off). A left or right Shift, Ctrl
// or Alt also sets the common key (plVK_SHIFT, plVK_CONTROL, plVK_MENU), which is down while either
// side is.
void plSetKeyDown(int virtualKey, bool down);
// The same for the real-time state.
void plSetAsyncKeyDown(int virtualKey, bool down);
// Every key up and untoggled, in both states.
void plResetKeyboard();
// Message state: negative while the key is down; bit 0 set while it is toggled. 0 for keys outside 0-255.
int16_t plGetKeyState(int virtualKey);
// Real-time state, in the same form.
int16_t plGetAsyncKeyState(int virtualKey);
// The character a press of the key types with the message state of Shift, Ctrl and Caps Lock: 1 with
// *out set, or 0 when it types none. scanCode is accepted as Win32's ToAscii takes it, and unused.
int plToAscii(int virtualKey, int scanCode, char* out);

// Shift-state bits of plVkKeyScan's high byte.
enum : int
{
    plKEYSCAN_SHIFT = 0x01,
    plKEYSCAN_CTRL = 0x02,
    plKEYSCAN_ALT = 0x04,
};
// The key that types a character on the US layout, whatever the current keyboard state: the virtual
// key in the low byte and the shift state it needs in the high byte (plKEYSCAN_* bits), or -1 when no
// key types it (bytes 0x80-0xFF among others). The reverse of plToAscii without Caps Lock: letters and
// the symbols of the digit row and punctuation keys (the main keys, never the numeric keypad), space,
// Backspace, Tab, Enter ('\r'), Escape, and Ctrl with a letter for the other control characters 1-26.
int16_t plVkKeyScan(char character);
