#pragma once
// The window layer: top-level windows over SDL2, and a Win32-style message queue.
// Each window has a window procedure; what happens to a window (its close box, the keyboard focus,
// keys, mouse buttons and wheel, resizing, minimising, exposure) reaches that procedure as the window
// messages of plWindowMessage.h, pumped from SDL's events by plPeekMessage and handed over by
// plDispatchMessage. Keys carry Win32 virtual-key codes and scan codes (plWindowKeys.h);
// translating a key event updates the real-time key state of plKeyboard.h, and taking a key message
// from the queue (plPeekMessage with plPM_REMOVE, posted messages included) updates its message
// state, in queue order. A wheel notch is a delta of 120.
//
// The termination signals (plTerminationSignals.h) arrive as WM_CLOSE of every window. SDL's own
// signal handlers are not installed, and closing the last window does not make SDL quit on its own.
//
// SDL's video starts with the first window and stops after the last one is destroyed. Headless runs
// (tests, CI) use SDL_VIDEODRIVER=offscreen. Until a graphics device draws into it, a window shows
// what plClearWindow gives it: black. Main thread only, except plPostMessage and plPostQuitMessage,
// which any thread may call.
#include "PLATFORM/Window/plWindowMessage.h"

#include <cstdint>

// What a window is made with. Sizes are those of the client area: the frame around it belongs to
// the desktop's window manager.
struct plWindowDesc
{
    const char* title = "";   // UTF-8
    uint32_t classStyle = 0;  // plCS_*: plCS_DBLCLKS turns a second click into a double-click message
    uint32_t style = 0;       // plWS_*: plWS_POPUP has no frame, plWS_THICKFRAME can be resized,
                              // plWS_VISIBLE shows it at once
    uint32_t exStyle = 0;     // kept, not used
    int32_t x = 0;            // screen pixels
    int32_t y = 0;
    int32_t width = 0;        // pixels; values below 1 count as 1
    int32_t height = 0;
    plWindowProc procedure = nullptr; // null: plDefWindowProc
};

// Creates a window and sends it WM_CREATE. Its handle (never 0, never reused while the process runs),
// or 0 when SDL's video cannot start or the window cannot be made (plGetWindowError says why).
uint32_t plCreateWindow(const plWindowDesc& desc);
// A child window: a rectangle of a top-level window's client area (x, y from its top-left corner,
// width and height below 1 counting as 1) with a handle of its own, made hidden or visible and sent
// WM_CREATE. It has no system window of its own: it draws into its parent's surface (plClearWindow,
// plPresentPixels), its input arrives as the parent's messages, and it goes with its parent. Its
// procedure is plDefWindowProc. 0 when the parent is not a top-level window of ours.
uint32_t plCreateChildWindow(uint32_t parent, int32_t x, int32_t y, int32_t width, int32_t height, bool visible);
uint32_t plGetParentWindow(uint32_t window); // 0 for a top-level or unknown window
// Sends WM_DESTROY, destroys the window and drops its queued messages. A top-level window takes its
// child windows with it (each sent WM_DESTROY first). False for an unknown handle.
bool plDestroyWindow(uint32_t window);
bool plIsWindow(uint32_t window);
// Windows destroyed since the process started: a handle found alive stays alive while this is unchanged.
uint32_t plGetDestroyedWindowCount();
uint32_t plGetWindowCount();
// The last failure of plCreateWindow, plCreateChildWindow, plClearWindow, plPresentPixels,
// plSetWindowFullScreen, plSetWindowStyle, plGetDrawArea, plMoveWindow, plUpdateWindow or
// plSetWindowProc (an unknown handle included), "" when none. A window made clears it.
const char* plGetWindowError();

// Shows, hides, minimises, maximises or restores (plSW_*); the previous visibility.
bool plShowWindow(uint32_t window, int32_t command);
bool plIsWindowVisible(uint32_t window);
// Raises the window and asks for the keyboard focus; the window that had it (0: none or unknown).
uint32_t plSetFocus(uint32_t window);
bool plGetClientSize(uint32_t window, int32_t* width, int32_t* height); // false for an unknown handle
// A top-level window's style (plWS_*) as made or last set; 0 for an unknown handle or a child window.
uint32_t plGetWindowStyle(uint32_t window);
// Gives a top-level window another style after its creation, as plCreateWindow reads one: a frame
// unless plWS_POPUP, resizable with plWS_THICKFRAME, shown with plWS_VISIBLE (a style without it
// leaves the visibility alone). False for an unknown handle or a child window.
bool plSetWindowStyle(uint32_t window, uint32_t style);
// Puts a top-level window in full screen at width x height (the display mode nearest to that size),
// or back in a window at the client size it had before it went to full screen. False for an unknown handle or a child window, or
// when SDL refuses (plGetWindowError says why).
bool plSetWindowFullScreen(uint32_t window, bool fullScreen, int32_t width, int32_t height);
bool plIsWindowFullScreen(uint32_t window);
plWindowProc plGetWindowProc(uint32_t window); // null for an unknown handle
// Gives the window another procedure (null: plDefWindowProc), which takes its messages from now on;
// the procedure it had. Null for an unknown handle (plGetWindowError says why).
plWindowProc plSetWindowProc(uint32_t window, plWindowProc procedure);
// The SDL_Window behind a handle, for the layers that draw into it; null for an unknown handle.
void* plGetSystemWindow(uint32_t window);
// Whether top-level windows made from now on can carry an OpenGL context (the 3D device layer turns
// this on when it starts). Off by default: a plain window loads no graphics driver.
void plEnableOpenGLWindows(bool enable);
// Marks a window (a top-level one, or a child's parent) as drawn by a 3D device, or no longer: while
// marked, plClearWindow and plPresentPixels leave its surface alone and answer false.
bool plSetWindowDrawnByDevice(uint32_t window, bool drawn);
// The SDL_Window a window draws into and the rectangle of it that the window owns (a child's area in
// its parent's client area, from the top-left corner; a top-level window's whole client area). False
// for an unknown handle.
bool plGetDrawArea(uint32_t window, void** systemWindow, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// Moves and sizes a window: a child's rectangle of its parent's client area (width and height below 1
// counting as 1), or a top-level window's position on the screen and client size. Sends no message;
// with repaint, posts WM_PAINT to the window. False for an unknown handle.
bool plMoveWindow(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// Paints the window now: sends WM_PAINT to its procedure. False for an unknown handle.
bool plUpdateWindow(uint32_t window);
// Fills the client area with black and presents it. False (plGetWindowError) when it cannot.
bool plClearWindow(uint32_t window);
// Copies 32-bit pixels (bytes blue, green, red, unused in memory order; rows pitch bytes apart, top
// row first) to the window's client area at its top-left corner, clipped to the area, and presents
// the window's surface. False for an unknown handle, a hidden child window, a null or empty image,
// or when SDL cannot draw (plGetWindowError).
bool plPresentPixels(uint32_t window, const void* pixels, int32_t width, int32_t height, int32_t pitch);

// Mouse leave and capture. A window asks for one WM_MOUSELEAVE when the pointer next leaves it (the
// request ends with that message, as Win32's TrackMouseEvent with TME_LEAVE). The window where a mouse
// button goes down holds the mouse capture until every button is up again: while it holds it, the
// pointer leaving the window posts nothing, and the leave comes when the last button is released
// outside. The capture ends once the window's procedure has handled that release (plDispatchMessage),
// so its handler still sees the capture. False for an unknown handle.
bool plTrackMouseLeave(uint32_t window);
bool plIsTrackingMouseLeave(uint32_t window);
uint32_t plGetCapture(); // the window holding the mouse capture, 0: none

// Appends a message to the queue; window 0 makes a message of the queue itself. False for a handle
// that is not a window.
bool plPostMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
// Asks the message loop to end: once no other message waits, plPeekMessage gives WM_QUIT with the
// code as wParam (once).
void plPostQuitMessage(int32_t exitCode);
// Calls the window's procedure at once; 0 for an unknown handle.
plLRESULT plSendMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
// Turns SDL's pending events and a pending termination request into messages, then gives the
// oldest message for the window (0: for any window and for the queue itself), removing it with
// plPM_REMOVE; a key message removed moves the message key state (plGetKeyState). False when none waits.
bool plPeekMessage(plMessage* out, uint32_t window, uint32_t remove);
// For WM_KEYDOWN and WM_SYSKEYDOWN of a key that types a character (plToAscii), puts WM_CHAR or
// WM_SYSCHAR at the front of the queue; true when it did. Characters beyond ASCII come from SDL's
// text input as WM_CHAR (UTF-16 units) in the order typed; a key press that typed one of them (the
// next message of its window) gives no character of its own, unless it is a control character.
bool plTranslateMessage(const plMessage& message);
// Hands a message to its window's procedure and returns its result; 0 for WM_QUIT, a message of the
// queue itself or a window that is gone.
plLRESULT plDispatchMessage(const plMessage& message);

// The default answer to a message:
// - WM_CLOSE: destroys the window;
// - WM_SYSCOMMAND: plSC_CLOSE sends WM_CLOSE; plSC_MINIMIZE, plSC_MAXIMIZE and plSC_RESTORE change
//   the window; the others (plSC_KEYMENU: there is no system menu here) do nothing;
// - WM_SYSKEYUP of Alt when no other key went down since Alt did: sends WM_SYSCOMMAND plSC_KEYMENU;
// - everything else: nothing.
// Returns 0.
plLRESULT plDefWindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
