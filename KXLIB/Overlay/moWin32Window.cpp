#include "KXLIB/Overlay/moWin32Window.h"

moWin32Window::moWin32Window()
    : moWin32(TYPE_WINDOW)
{
}

moWin32Window::~moWin32Window()
{
    if (GetHandle() != 0 && plIsWindow(GetHandle()))
        plDestroyWindow(GetHandle());
}

bool moWin32Window::Create(const plWindowDesc& desc, int32_t controlId, bool visible, int32_t showCommand)
{
    const uint32_t handle = plCreateWindow(desc);
    if (handle == 0)
        return false;
    m_controlId = controlId;
    SetHandle(handle);
    if (visible)
        plShowWindow(handle, showCommand);
    return true;
}

bool moWin32Window::CreateChild(uint32_t parentHandle, const char* name, int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t controlId, bool visible)
{
    const uint32_t handle = plCreateChildWindow(parentHandle, x, y, width, height, visible);
    if (handle == 0)
        return false;
    m_name = name ? name : "";
    m_controlId = controlId;
    SetHandle(handle);
    return true;
}
