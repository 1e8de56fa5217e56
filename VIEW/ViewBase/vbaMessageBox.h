#pragma once
// The interface's message box: one box of the widget tree with an icon, a word-wrapped text and up to
// two buttons, owned by the services. The type word holds the button set (bits 0-7), the icon (bits
// 8-11) and the modal flag (0x1000: the rest of the screen, the workspace and every page over it,
// takes no input until a button is pressed). The box is drawn in front of everything. A pressed button hides the box and calls the callback with its result. While a
// box is shown a second request is dropped (its callback is never called) and traced. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"

class moWidget;
class moWidgetListBox;

class vbaMessageBox : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39425;
    static constexpr uint32_t MODAL = 0x1000;
    using Callback = void (*)(int32_t result, void* user);

    vbaMessageBox();
    ~vbaMessageBox() override;

    // Finds the box's widgets, hides the box and gives both buttons the press handler; type 0. False
    // when the box widget is missing (the box then shows nothing).
    bool Build() override;
    void Activate(bool on) override; // shows or hides the box widget with it

    // Shows the box (nothing when it is active already). The second text is not shown.
    void Show(const char16_t* text, const char16_t* secondText, uint32_t type, Callback callback, void* user);
    // What a press on the button does: the result is the button's user data; the workspace is shown
    // and enabled again, the box deactivated, then the callback called.
    void Press(moWidget* button);
    // Hides a shown box as if it had never been asked for: no result, no callback (the game it spoke
    // of is over). The workspace takes input again.
    void Dismiss();

    uint32_t GetType() const { return m_type; }
    int32_t GetLastResult() const { return m_lastResult; } // -1 before the first press
    moWidget* GetBox() const { return m_box; }
    moWidget* GetIcon() const { return m_icon; }
    moWidgetListBox* GetTextList() const { return m_text; }
    moWidget* GetOkButton() const { return m_ok; }
    moWidget* GetCancelButton() const { return m_cancel; }
    moWidget* GetWorkspace() const { return m_workspace; }

    static vbaMessageBox* s_Get() { return s_instance; } // the last one made, null once it is gone

    // The icon's texture for a type word.
    static const char* s_IconTexture(uint32_t type);
    // The results of the two buttons for a button set; cancel -1 when the cancel button is hidden.
    static void s_ButtonResults(uint32_t buttons, int32_t* ok, int32_t* cancel);

private:
    moWidget* m_box = nullptr;
    moWidget* m_icon = nullptr;
    moWidgetListBox* m_text = nullptr;
    moWidget* m_ok = nullptr;
    moWidget* m_cancel = nullptr;
    moWidget* m_workspace = nullptr;
    uint32_t m_type = 0;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    int32_t m_lastResult = -1;

    static inline vbaMessageBox* s_instance = nullptr; // the box the buttons' handler reaches
};
