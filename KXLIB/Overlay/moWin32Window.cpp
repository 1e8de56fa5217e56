/*
 * Ties a window object to its system window: creation stores the handle, and the destructor uses
 * it for cleanup. A failed creation leaves the members unchanged. Move and size callbacks run the
 * base handling first, then lay out an optional bar again.
 */
#include "KXLIB/Overlay/moWin32Window.h"

#include "KXLIB/Overlay/moWin32Manager.h"

moWin32Window::moWin32Window()
    : moWin32(TYPE_WINDOW)
{
}

int32_t moWin32Window::RelayoutBar(int32_t callbackResult)
{
    if (m_barControlId == -1)
        return callbackResult;
    moWin32Manager* manager = moWin32Manager::s_GetInstance();
    // Looked up by id each time, so no pointer to the bar is kept between calls.
    moWin32* bar = manager ? dynamic_cast<moWin32*>(manager->FindNode(m_barControlId)) : nullptr;
    return bar && bar->Relayout() ? 1 : 0;
}

int32_t moWin32Window::OnMove(int32_t x, int32_t y)
{
    return RelayoutBar(moWin32::OnMove(x, y));
}

int32_t moWin32Window::OnSize(int32_t type, int32_t width, int32_t height)
{
    return RelayoutBar(moWin32::OnSize(type, width, height));
}

moWin32Window::~moWin32Window()
{
    // A stored handle may outlive its system window, hence the second test.
    if (GetHandle() != 0 && plIsWindow(GetHandle()))
        plDestroyWindow(GetHandle());
}

bool moWin32Window::Create(const plWindowDesc& desc, int32_t controlId, bool visible, int32_t showCommand)
{
    const uint32_t handle = plCreateWindow(desc);
    if (handle == 0)
    {
        moWin32ReportFailure("moWin32Window::Create", 0);
        return false;
    }
    m_controlId = controlId;
    SetHandle(handle);
    if (visible)
        plShowWindow(handle, showCommand);
    return true;
}

bool moWin32Window::CreateChild(uint32_t parentHandle, const char* name, int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t controlId, bool visible)
{
    // Visibility goes into the creation call, so no show step follows.
    const uint32_t handle = plCreateChildWindow(parentHandle, x, y, width, height, visible);
    if (handle == 0)
    {
        moWin32ReportFailure("moWin32Window::CreateChild", parentHandle);
        return false;
    }
    m_name = name ? name : "";
    m_controlId = controlId;
    SetHandle(handle);
    return true;
}
