#pragma once
// An edit-text widget: one line the keyboard edits while the widget is in edit mode. Only one widget
// edits at a time (the manager's edit focus); editing ends with Enter, with the loss of the active
// state, when another edit text starts or when the manager removes a widget. Keys reach the editing
// widget as event 10: codes with 0xFFFF in the high half carry a virtual key, others a character.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetEditText : public moWidget
{
public:
    enum : uint32_t
    {
        EV_EDIT_TYPE = 48,   // a: i32
        EV_EDIT_MODE = 49,   // a: bool
        EV_MAX_LENGTH = 50,  // a: characters, -1 none
        EV_TO_UPPER = 51,    // a: bool
        EV_TO_LOWER = 52,    // a: bool
        EV_CURSOR = 53,      // a: index (only when the text exists)
        EV_INSERT_MODE = 54, // a: bool
    };
    enum : int32_t
    {
        VK_BACK = 8,
        VK_RETURN = 13,
        VK_END = 0x23,
        VK_HOME = 0x24,
        VK_LEFT = 0x25,
        VK_RIGHT = 0x27,
        VK_INSERT = 0x2D,
        VK_DELETE = 0x2E,
    };

    moWidgetEditText() { SetType(TYPE_EDIT); }

    // Starts (stopping another widget's editing first; the cursor goes to the end) or stops editing
    // through the manager's edit focus.
    void SetEditMode(bool on);
    bool IsEditing() const { return m_editMode; }
    int32_t GetCursor() const { return m_cursor; }
    bool IsInsertMode() const { return m_insert; }
    int32_t GetMaxLength() const { return m_maxLength; }

    // The process-wide caret blink at a time in milliseconds: it toggles when more than 500 ms have
    // passed since its last toggle; true while the caret shows.
    static bool s_UpdateCaretBlink(int64_t nowMs);
    static void s_ResetCaretBlink() { s_caretOn = false, s_caretToggled = 0; }
    // The caret's rectangle (x, y, width, height in pixels): false without a font to place it.
    bool GetCaretRect(float rect[4]) const;
    // Pixels the text is moved left so that the caret stays in the field while a text wider than the
    // field is edited; 0 otherwise (the field then shows the text's start, cut at its right margin).
    float GetScroll() const { return m_scroll; }
    // Brings the scrolling to the present text and cursor (done at each Render).
    void UpdateScroll();

    void Renew() override;            // also stops editing; the edit settings of a new edit text
    bool SetActive(bool on) override; // losing the active state ends editing
    void Render() override;           // the caret while editing, then the widget
    bool OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override; // action 0 starts editing
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;
    void CopyFrom(const moWidget& other) override;
    // The keys of every widget, then EDIT_MAX_LENGTH, EDIT_TO_UPPER, EDIT_TO_LOWER and EDIT_TYPE.
    void LoadProperties(kxINI& ini, const char* section) override;
    int32_t GetEditType() const { return m_editType; }
    bool IsToUpper() const { return m_toUpper; }
    bool IsToLower() const { return m_toLower; }

protected:
    void DrawOwnText(const float rect[4], float z) override; // within the margins, scrolled, cut there

private:
    // Where the text's top-left goes: the style's place, or for a text wider than the room between
    // the margins, the room's left edge less the scrolling. Also the text's width and whether it overflows.
    void TextOrigin(float& x, float& y, int32_t& width, bool& overflows) const;
    void OnKey(int32_t code);
    void SetCursor(int32_t cursor) { SendEvent(EV_CURSOR, cursor); }

    int32_t m_editType = 0;
    int32_t m_maxLength = -1;
    int32_t m_cursor = 0;
    bool m_insert = true;
    bool m_editMode = false;
    bool m_toUpper = false;
    bool m_toLower = false;
    float m_scroll = 0.0f;

    static inline bool s_caretOn = false;
    static inline int64_t s_caretToggled = 0; // milliseconds
};
