#include "KXLIB/Overlay/moWin32.h"

moWin32::moWin32(int32_t type)
    : m_type(type)
{
}

moWin32::~moWin32() = default;

void moWin32::OnPaint()
{
}
