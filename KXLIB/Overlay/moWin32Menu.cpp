/*
 * Loading a menu is refused with a failure report, leaving the handle zero.
 */
#include "KXLIB/Overlay/moWin32Menu.h"

#include "KXLIB/Core/kxError.h"

bool moWin32Menu::Load(uint32_t window, int32_t menuId)
{
    kxERROR(kxERR_FAILED, "moWin32Menu::Load () : window %u has no menu %d: menus are not supported", window, menuId);
    m_handle = 0;
    return false;
}
