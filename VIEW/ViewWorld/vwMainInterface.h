#pragma once
// The game's main interface: the menus and the in-game panels. What exists so far is its hook on the
// main window's messages; the interface itself comes with the user interface.
#include "PLATFORM/Window/plWindowMessage.h"

#include <cstdint>

class vwMainInterface
{
public:
    // Every message of the main window passes here first (the application's window procedure). A
    // WM_KEYDOWN goes to the console (ccConsole::OnKeyDown) when there is one; keys would go on to the
    // interface only while the console is hidden.
    static void s_OnWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
};
