#pragma once
// A window object: owns its system window (plWindow), a top-level window or a child window inside
// one, which it destroys with itself when it still exists.
#include "KXLIB/Core/kxStringBasic.h"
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
    // Creates a child window of the system window parentHandle: the rectangle (x, y, width, height)
    // of its client area in pixels (plCreateChildWindow), named, with the control id. False when the
    // parent is no top-level window.
    bool CreateChild(uint32_t parentHandle, const char* name, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t controlId, bool visible);

    const kxString& GetName() const { return m_name; } // "" for a top-level window

private:
    kxString m_name;
};
