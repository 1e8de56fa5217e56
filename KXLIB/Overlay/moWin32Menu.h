#pragma once
// A menu of a window. The window layer has no menus: loading one answers false with a report, so a
// window asked for a menu keeps none.
#include <cstdint>

class moWin32Menu
{
public:
    // False, reported on the failure channel: no menu resource can be attached here.
    bool Load(uint32_t window, int32_t menuId);
    void Destroy() { m_handle = 0; }
    uint32_t GetHandle() const { return m_handle; }

private:
    uint32_t m_handle = 0;
};
