#pragma once
// The top-level window object: owns its system window (plWindow), which it destroys with itself
// when it still exists.
#include "KXLIB/Overlay/moWin32.h"
#include "PLATFORM/Window/plWindow.h"

class moWin32Window : public moWin32
{
public:
    moWin32Window();
    ~moWin32Window() override; // destroys the system window when it still exists

    // Creates the system window from the description with the control id; when visible, shows it
    // with the show command. False (plGetWindowError says why) when the window cannot be made.
    bool Create(const plWindowDesc& desc, int32_t controlId, bool visible, int32_t showCommand);
};
