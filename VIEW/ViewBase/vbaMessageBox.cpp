/*
 * Runs one message box from request to answer. Build finds the widgets and hooks both buttons, and
 * must come before Show for anything to appear. Show fills the widgets, stores each button's
 * result in the button and keeps the callback; a press then comes back through OnButtonAction to
 * Press, which hides the box and reports the result. Dismiss ends a box without an answer. The
 * active flag ties these together: Show works only while it is off, Press and Dismiss only while
 * it is on.
 */
#include "VIEW/ViewBase/vbaMessageBox.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

vbaMessageBox::vbaMessageBox()
    : vbaPanel(ID, "PANEL_MESSAGE_BOX")
{
    s_instance = this;
}

vbaMessageBox::~vbaMessageBox()
{
    // A box made later may have taken the slot, and destroying an older one must not unregister
    // it.
    if (s_instance == this)
        s_instance = nullptr;
}

namespace
{
void OnButtonAction(moWidget* button, E_MO_ACTION, const T_MO_INPUT_STATE&);
} // namespace

bool vbaMessageBox::Build()
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    auto find = [widgets](const char* name) { return widgets ? widgets->FindWidget(name) : nullptr; };
    m_box = find("WID_MESSAGEBOX");
    m_icon = find("WID_MESSAGEBOX_ICON");
    moWidget* text = find("LIS_MESSAGEBOX_TEXTWRAP");
    // A widget of another kind leaves m_text null, and Show then skips the text.
    m_text = text && text->IsListBox() ? dynamic_cast<moWidgetListBox*>(text) : nullptr;
    m_ok = find("BUT_MOK");
    m_cancel = find("BUT_MCANC");
    m_workspace = find("WID_WORKSPACE");
    if (m_text && m_text->GetColumnCount() == 0)
        m_text->SetColumnCount(1);
    for (moWidget* button : {m_ok, m_cancel})
        if (button)
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = &moWidget::s_OnButtonDownAction;
            button->GetCallbacks()->onButtonDownAction = &OnButtonAction;
        }
    m_type = 0;
    vbaPanel::Activate(false);
    if (m_box)
        m_box->SetVisibleEnabled(false);
    return m_box != nullptr;
}

void vbaMessageBox::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (m_box)
        m_box->SetVisibleEnabled(on);
    // Modal input is released only if this box holds it, so another widget's modal hold survives.
    if (moWidgetManager* widgets = moWidgetManager::s_Get(); widgets && !on && m_box &&
                                                             widgets->GetModalWidget() == m_box)
        widgets->SetModalWidget(nullptr);
}

const char* vbaMessageBox::s_IconTexture(uint32_t type)
{
    // Only bits 8 to 11 count: 0x1204 gives 0x200, the information icon. No icon bits, or a mix
    // such as 0x600, falls to the exclamation mark.
    switch (type & 0xF00)
    {
    case 0x200: return "TC_MESSAGEBOX_ICONINFORMATION";
    case 0x400: return "TC_MESSAGEBOX_ICONQUESTION";
    case 0x800: return "TC_MESSAGEBOX_ICONSTOP";
    default: return "TC_MESSAGEBOX_ICONEXCLAMATION";
    }
}

void vbaMessageBox::s_ButtonResults(uint32_t buttons, int32_t* ok, int32_t* cancel)
{
    // Only the low byte counts: 0x1204 gives 4, so OK reports 1 and cancel 2.
    switch (buttons & 0xFF)
    {
    case 2: *ok = 0, *cancel = 3; break;
    case 4:
    case 8: *ok = 1, *cancel = 2; break;
    case 16: *ok = 5, *cancel = 3; break;
    case 32: *ok = 4, *cancel = 5; break;
    default: *ok = 0, *cancel = -1; break;
    }
}

void vbaMessageBox::Show(const char16_t* text, const char16_t*, uint32_t type, Callback callback, void* user)
{
    // Tested before anything is written, so the box on screen keeps its text, buttons and
    // callback.
    if (m_active)
    {
        kxERROR(kxERR_TRACE, "vbaMessageBox::Show () : a message box is shown already, request (type 0x%x) dropped",
                type);
        return;
    }
    vbaPanel::s_CentreOnScreen(m_box);
    Activate(true);
    m_type = type;
    m_callback = callback;
    m_user = user;
    if (m_text)
    {
        m_text->Clear();
        m_text->AddText(text ? text : u"", 0);
        m_text->UpdateLinePositions();
    }
    if (m_icon)
    {
        // The whole type word is tested, not just the icon bits: type 4 still shows an icon, the
        // exclamation mark, and only type 0 hides it.
        m_icon->SetVisibleEnabled(type != 0);
        if (type != 0)
            m_icon->SetTexture(s_IconTexture(type));
    }
    int32_t ok = 0, cancel = -1;
    s_ButtonResults(type, &ok, &cancel);
    if (m_ok)
    {
        // The press handler receives nothing but the widget, so the result rides in its user data
        // for Press to read.
        m_ok->SetUserData(ok);
        m_ok->SetVisibleEnabled(true);
    }
    if (m_cancel)
    {
        m_cancel->SetVisibleEnabled(cancel >= 0);
        if (cancel >= 0)
            m_cancel->SetUserData(cancel);
    }
    if (m_workspace)
        m_workspace->SetEnabled((type & MODAL) == 0);
    // The pages lie outside the workspace: a modal box holds the whole screen's input.
    if (moWidgetManager* widgets = moWidgetManager::s_Get(); widgets && m_box && (type & MODAL))
        widgets->SetModalWidget(m_box);
}

void vbaMessageBox::Dismiss()
{
    if (!m_active)
        return;
    // The last result is left alone, so GetLastResult still tells of the latest real press.
    m_callback = nullptr;
    m_user = nullptr;
    if (m_workspace)
        m_workspace->SetVisibleEnabled(true);
    Activate(false);
}

void vbaMessageBox::Press(moWidget* button)
{
    if (!m_active || !button)
        return;
    m_lastResult = button->GetUserData();
    if (m_workspace)
        m_workspace->SetVisibleEnabled(true);
    Activate(false);
    if (Callback callback = m_callback)
    {
        // Cleared before the call, with the box already inactive, so the callback may open a new
        // box through Show without its fresh callback being wiped afterwards.
        m_callback = nullptr;
        callback(m_lastResult, m_user);
    }
}

namespace
{
// A plain function has no object of its own, so it reaches the box through s_Get; with no box
// alive the press does nothing.
void OnButtonAction(moWidget* button, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    if (vbaMessageBox* box = vbaMessageBox::s_Get())
        box->Press(button);
}
} // namespace
