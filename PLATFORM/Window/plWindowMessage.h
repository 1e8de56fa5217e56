#pragma once
// The Win32 window messages, as the engine's window procedures receive them: the message numbers,
// their parameter words and the constants packed into them, with Win32's values, so the engine's
// window procedures read them as they would there.
#include <cstdint>

using plWPARAM = uintptr_t;
using plLPARAM = intptr_t;
using plLRESULT = intptr_t;

// A window procedure: (window handle, message, first word, second word) -> result.
using plWindowProc = plLRESULT (*)(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);

// One queued message. window is 0 for a message of the queue itself (WM_QUIT); time in milliseconds
// of the platform clock.
struct plMessage
{
    uint32_t window = 0;
    uint32_t message = 0;
    plWPARAM wParam = 0;
    plLPARAM lParam = 0;
    uint32_t time = 0;
};

// Messages.
enum : uint32_t
{
    plWM_NULL = 0x0000,
    plWM_CREATE = 0x0001,
    plWM_DESTROY = 0x0002,
    plWM_MOVE = 0x0003,       // lParam: client x (low 16 bits), y (high 16 bits) in screen pixels
    plWM_SIZE = 0x0005,       // wParam: plSIZE_*; lParam: client width (low), height (high)
    plWM_SETFOCUS = 0x0007,   // the window gained the keyboard focus
    plWM_KILLFOCUS = 0x0008,  // the window lost it
    plWM_PAINT = 0x000F,
    plWM_CLOSE = 0x0010,      // a request to close the window (its frame's close box, the session)
    plWM_QUIT = 0x0012,       // end of the message loop; wParam: the exit code given
    plWM_CANCELMODE = 0x001F, // a modal loop or capture is cancelled
    plWM_SETCURSOR = 0x0020,  // the pointer moves over the window; wParam: the window; lParam: plHTCLIENT
                              // (low), plWM_MOUSEMOVE (high)
    plWM_NCACTIVATE = 0x0086, // wParam: non-zero when the window's frame becomes active
    plWM_KEYDOWN = 0x0100,    // wParam: virtual key; lParam: key data (below)
    plWM_KEYUP = 0x0101,
    plWM_CHAR = 0x0102,       // wParam: the character typed; lParam: key data
    plWM_SYSKEYDOWN = 0x0104, // a key pressed while Alt is held (Ctrl not held), F10, Alt itself
    plWM_SYSKEYUP = 0x0105,
    plWM_SYSCHAR = 0x0106,
    plWM_SYSCOMMAND = 0x0112, // wParam: plSC_* (test it masked with 0xFFF0)
    plWM_MOUSEMOVE = 0x0200,  // wParam: plMK_* flags; lParam: client x (low 16 bits), y (high), signed
    plWM_LBUTTONDOWN = 0x0201,
    plWM_LBUTTONUP = 0x0202,
    plWM_LBUTTONDBLCLK = 0x0203, // only for windows whose class style has plCS_DBLCLKS
    plWM_RBUTTONDOWN = 0x0204,
    plWM_RBUTTONUP = 0x0205,
    plWM_RBUTTONDBLCLK = 0x0206,
    plWM_MBUTTONDOWN = 0x0207,
    plWM_MBUTTONUP = 0x0208,
    plWM_MBUTTONDBLCLK = 0x0209,
    plWM_MOUSEWHEEL = 0x020A, // wParam: plMK_* (low 16 bits), signed delta (high); lParam: screen x, y
    plWM_MOUSELEAVE = 0x02A3, // the pointer left the window after plTrackMouseLeave asked for it
};

// Key data of key and character messages (lParam): repeat count in bits 0-15 (always 1 here), the
// keyboard scan code in bits 16-23, extended key in bit 24, Alt held in bit 29, key already down
// (auto-repeat) in bit 30, key going up in bit 31.
enum : uint32_t
{
    plKF_EXTENDED = 0x01000000,
    plKF_ALTDOWN = 0x20000000,
    plKF_REPEAT = 0x40000000,
    plKF_UP = 0x80000000,
};

constexpr uint32_t plGetKeyScanCode(plLPARAM keyData)
{
    return (static_cast<uint32_t>(keyData) >> 16) & 0xFF;
}

// System commands (wParam of WM_SYSCOMMAND).
enum : uint32_t
{
    plSC_SIZE = 0xF000,
    plSC_MOVE = 0xF010,
    plSC_MINIMIZE = 0xF020,
    plSC_MAXIMIZE = 0xF030,
    plSC_CLOSE = 0xF060,
    plSC_KEYMENU = 0xF100, // the Alt key released alone: would open the window's system menu
    plSC_RESTORE = 0xF120,
    plSC_SCREENSAVE = 0xF140,
    plSC_MONITORPOWER = 0xF170,
};

// Where the pointer is, as WM_SETCURSOR says it: the client area.
constexpr int32_t plHTCLIENT = 1;

// WM_SIZE kinds.
enum : uint32_t
{
    plSIZE_RESTORED = 0,
    plSIZE_MINIMIZED = 1,
    plSIZE_MAXIMIZED = 2,
    plSIZE_MAXSHOW = 3, // another window was restored
    plSIZE_MAXHIDE = 4, // another window was maximised
};

// Mouse key flags of the mouse messages.
enum : uint32_t
{
    plMK_LBUTTON = 0x0001,
    plMK_RBUTTON = 0x0002,
    plMK_SHIFT = 0x0004,
    plMK_CONTROL = 0x0008,
    plMK_MBUTTON = 0x0010,
};

constexpr int32_t plWHEEL_DELTA = 120; // wheel delta of one notch

// Window styles and class styles.
enum : uint32_t
{
    plWS_MAXIMIZEBOX = 0x00010000,
    plWS_MINIMIZEBOX = 0x00020000,
    plWS_THICKFRAME = 0x00040000, // a frame the user can resize
    plWS_SYSMENU = 0x00080000,
    plWS_CAPTION = 0x00C00000,
    plWS_OVERLAPPEDWINDOW = 0x00CF0000,
    plWS_VISIBLE = 0x10000000,
    plWS_POPUP = 0x80000000, // no frame, no caption
};

enum : uint32_t
{
    plCS_VREDRAW = 0x0001,
    plCS_HREDRAW = 0x0002,
    plCS_DBLCLKS = 0x0008,
    plCS_CLASSDC = 0x0040,
};

// Show commands.
enum : int32_t
{
    plSW_HIDE = 0,
    plSW_SHOWNORMAL = 1,
    plSW_SHOWMINIMIZED = 2,
    plSW_SHOWMAXIMIZED = 3,
    plSW_SHOW = 5,
    plSW_MINIMIZE = 6,
    plSW_RESTORE = 9,
};

// plPeekMessage removal.
enum : uint32_t
{
    plPM_NOREMOVE = 0,
    plPM_REMOVE = 1,
};

// Win32's packing helpers of parameter words.
constexpr plLPARAM plMakeLParam(int32_t low, int32_t high)
{
    return static_cast<plLPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr int32_t plGetXParam(plLPARAM l) // signed low word
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(l) & 0xFFFF));
}
constexpr int32_t plGetYParam(plLPARAM l) // signed high word
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(l) >> 16));
}
constexpr int32_t plGetWheelDelta(plWPARAM w) // signed high word of WM_MOUSEWHEEL's wParam
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w) >> 16));
}
