/*
 * Carries out a window object's operations. Calls on the window go to the platform layer by handle
 * and report a failure, while the On methods forward to a callback table the object owns. Without
 * a table or a matching entry nothing is called, and OnMove and OnSize give 0. OnCommand can go on
 * to raise a click on this object or a selection event on another.
 */
#include "KXLIB/Overlay/moWin32.h"

#include "KXLIB/Overlay/moWin32Manager.h"

moWin32::moWin32(int32_t type)
    : m_type(type)
{
}

moWin32::~moWin32()
{
    delete m_callbacks;
}

bool moWin32::Move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    if (plMoveWindow(GetHandle(), x, y, width, height, repaint))
        return true;
    moWin32ReportFailure("moWin32::Move", GetHandle());
    return false;
}

bool moWin32::Update()
{
    if (plUpdateWindow(GetHandle()))
        return true;
    moWin32ReportFailure("moWin32::Update", GetHandle());
    return false;
}

plWindowProc moWin32::SetWindowProc(plWindowProc procedure)
{
    // A null previous procedure is taken as the failure sign.
    const plWindowProc previous = plSetWindowProc(GetHandle(), procedure);
    if (!previous)
        moWin32ReportFailure("moWin32::SetWindowProc", GetHandle());
    return previous;
}

moWin32Callbacks* moWin32::CreateCallbacks()
{
    // Repeated calls return the same table, so entries already set are kept.
    if (!m_callbacks)
        m_callbacks = new moWin32Callbacks{};
    return m_callbacks;
}

// The system's numbering differs from the CHECK constants: wParam 0 gives CHECK_UNCHECKED, which
// is 1, and wParam 2 gives CHECK_INDETERMINATE, which is 0.
int32_t moWin32::s_CheckStateOf(plWPARAM wParam)
{
    switch (wParam)
    {
    case 0: return CHECK_UNCHECKED;
    case 1: return CHECK_CHECKED;
    case 2: return CHECK_INDETERMINATE;
    default: return CHECK_OTHER;
    }
}

void moWin32::OnCreate()
{
    if (m_callbacks && m_callbacks->create)
        m_callbacks->create(this);
}

void moWin32::OnDestroy()
{
    if (m_callbacks && m_callbacks->destroy)
        m_callbacks->destroy(this);
}

void moWin32::OnPaint()
{
    if (m_callbacks && m_callbacks->paint)
        m_callbacks->paint(this);
}

void moWin32::OnTimer(int32_t id)
{
    if (m_callbacks && m_callbacks->timer)
        m_callbacks->timer(this, id);
}

int32_t moWin32::OnMove(int32_t x, int32_t y)
{
    return m_callbacks && m_callbacks->move ? m_callbacks->move(this, x, y) : 0;
}

int32_t moWin32::OnSize(int32_t type, int32_t width, int32_t height)
{
    return m_callbacks && m_callbacks->size ? m_callbacks->size(this, type, width, height) : 0;
}

void moWin32::OnCommand(plWPARAM wParam, int32_t code, plLPARAM control)
{
    if (m_callbacks && m_callbacks->command)
        m_callbacks->command(this, wParam, code, control);
    // Code 0 is handled as a click on this object, after the general command callback has run.
    if (code == 0)
        OnClicked(wParam, control);
    else if (code == 1 && control != 0)
    {
        // Here control is a window handle, narrowed to the 32 bits the tree is searched by. An
        // accelerator command also has code 1 but a zero control, hence the test above.
        moWin32Manager* manager = moWin32Manager::s_GetInstance();
        kxTreeNode* node = manager ? manager->FindByHandle(static_cast<uint32_t>(control)) : nullptr;
        // The cast gives null both for a handle not found and for a node of another class. The
        // event goes to the control's object, not to this one.
        if (moWin32* object = dynamic_cast<moWin32*>(node))
            object->SendEvent(EVENT_SELECTION, -1, -1, -1, -1);
    }
}

void moWin32::OnClicked(plWPARAM wParam, plLPARAM control)
{
    if (m_callbacks && m_callbacks->clicked)
        m_callbacks->clicked(this, wParam, control);
}

void moWin32::OnButtonDown(int32_t button, int32_t x, int32_t y)
{
    if (m_callbacks && m_callbacks->buttonDown)
        m_callbacks->buttonDown(this, button, x, y);
}

void moWin32::OnButtonUp(int32_t button, int32_t x, int32_t y)
{
    if (m_callbacks && m_callbacks->buttonUp)
        m_callbacks->buttonUp(this, button, x, y);
}

void moWin32::OnFocus(bool gained)
{
    if (m_callbacks && m_callbacks->focus)
        m_callbacks->focus(this, gained);
}

void moWin32::OnEvent(int32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    if (m_callbacks && m_callbacks->event)
        m_callbacks->event(this, code, a, b, c, d);
}
