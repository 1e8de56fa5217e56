#pragma once
// A widget of the overlay's 2D tree: its name, its parent, its screen position, its class id (the
// high digits tell the kind: 0x2xxxx edit text, 0x7xxxx list box), its text and its visible and
// enabled states. What exists so far is this state and the operations that change it; drawing,
// input and the events the operations raise come with the widget tree. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class moWidget
{
public:
    static constexpr uint32_t CLASS_EDIT_TEXT = 0x20000;
    static constexpr uint32_t CLASS_LIST_BOX = 0x70000;

    // Visible and enabled, at the parent's position (the screen origin without parent).
    moWidget(const char* name, moWidget* parent, uint32_t classId = 0);
    virtual ~moWidget() = default;

    const kxString& GetName() const { return m_name; }
    moWidget* GetParent() const { return m_parent; }
    uint32_t GetClassId() const { return m_classId; }
    bool IsListBox() const { return (m_classId & 0xF0000) == CLASS_LIST_BOX; }
    bool IsEditText() const { return (m_classId & 0xF0000) == CLASS_EDIT_TEXT; }

    void SetText(const char16_t* text); // null clears it
    const kxWString& GetText() const { return m_text; }
    // Shows and enables (true), or hides and disables (false).
    void SetVisibleEnabled(bool on)
    {
        m_visible = on;
        m_enabled = on;
    }
    void SetEnabled(bool on) { m_enabled = on; }
    bool IsVisible() const { return m_visible; }
    bool IsEnabled() const { return m_enabled; }
    // Moves the widget to (x, y) pixels relative to its parent: its screen position is the parent's
    // plus (x, y). clamp keeps it inside the parent (a parentless widget is not clamped).
    void SetPosition(float x, float y, bool clamp);
    float GetScreenX() const { return m_x; }
    float GetScreenY() const { return m_y; }

private:
    kxString m_name;
    moWidget* m_parent;
    uint32_t m_classId;
    kxWString m_text;
    bool m_visible = true;
    bool m_enabled = true;
    float m_x = 0.0f;
    float m_y = 0.0f;
};
