#pragma once
// What the application fills before it asks the window manager for its main window
// (moWin32Manager::Create).
#include "KXLIB/Core/kxStringBasic.h"
#include "PLATFORM/Window/plWindowMessage.h"

#include <cstdint>

struct moWin32CreateParams
{
    int32_t showCommand = plSW_SHOWNORMAL; // plSW_*: how the window first shows
    kxString title;                        // the window's caption
    const char16_t* wideTitle = nullptr;   // when not empty, the caption instead of title (UTF-16)
    uint32_t classStyle = 0;               // plCS_*
    uint32_t style = 0;                    // plWS_*; plWS_VISIBLE shows the window at creation
    uint32_t exStyle = 0;
    int32_t x = 0;                         // screen pixels
    int32_t y = 0;
    int32_t width = 0;                     // client-area pixels
    int32_t height = 0;
    int32_t iconId = 0;                    // icon resources (moWin32Manager::LoadIcon); 0: none, the desktop's icon
    int32_t smallIconId = 0;
    plWindowProc procedure = nullptr;      // null: moWin32Manager::s_MainWndProc
};
