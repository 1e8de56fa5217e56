#pragma once
// A window object of the window manager's tree: a system window known by its handle (the tree
// node's handle, by which the manager finds the object of a message's window).
#include "KXLIB/Core/kxTreeNode.h"

#include <cstdint>

class moWin32 : public kxTreeNode
{
public:
    enum EType : int32_t
    {
        TYPE_PLAIN = 0,
        TYPE_WINDOW = 18, // moWin32Window
    };

    explicit moWin32(int32_t type = TYPE_PLAIN); // no window yet
    ~moWin32() override;

    int32_t GetType() const { return m_type; }
    int32_t GetControlId() const { return m_controlId; } // 0 for the main window
    // Paints the object; nothing in the base (a paint callback comes with the overlay's widgets).
    virtual void OnPaint();

protected:
    int32_t m_type;
    int32_t m_controlId = 0;
};
