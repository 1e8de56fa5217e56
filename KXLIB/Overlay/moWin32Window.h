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
    // with the show command. False, reported (moWin32ReportFailure), when the window cannot be made.
    bool Create(const plWindowDesc& desc, int32_t controlId, bool visible, int32_t showCommand);
    // Creates a child window of the system window parentHandle: the rectangle (x, y, width, height)
    // of its client area in pixels (plCreateChildWindow), named, with the control id. False, reported,
    // when the parent is no top-level window.
    bool CreateChild(uint32_t parentHandle, const char* name, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t controlId, bool visible);

    const kxString& GetName() const { return m_name; } // "" for a top-level window

    // The tree id of a status or tool bar re-laid out (moWin32::Relayout) when this window moves or
    // is resized; -1: none.
    void SetBarControlId(int32_t id) { m_barControlId = id; }
    int32_t GetBarControlId() const { return m_barControlId; }

    // The callback as moWin32 calls it; then, with a bar control id, the bar's Relayout, whose result
    // (1 or 0; 0 when the id names no window object of the manager) is returned instead.
    int32_t OnMove(int32_t x, int32_t y) override;
    int32_t OnSize(int32_t type, int32_t width, int32_t height) override;

private:
    int32_t RelayoutBar(int32_t callbackResult);

    kxString m_name;
    int32_t m_barControlId = -1;
};
