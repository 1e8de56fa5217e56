/*
 * Makes the buttons of a container one exclusive choice: the siblings are released first, then
 * moWidget::OnButtonDown handles the press, and last the chosen button is put down again if it
 * ended up and an empty choice is not allowed.
 */
#include "KXLIB/OverlayWidget/moWidgetGroupBox.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"

void moWidgetGroupBox::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    if (ini.FindValue(section, "GB_NO_EMPTY_SELECTION"))
        m_noEmptySelection = (ini.GetInt(section, "GB_NO_EMPTY_SELECTION", 0) & 1) != 0;
}

bool moWidgetGroupBox::OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    moWidget* focused = GetFocusedChild();
    auto* chosen = focused && focused->GetType() == TYPE_BUTTON ? static_cast<moWidgetButton*>(focused) : nullptr;
    if (action == MO_ACTION_PRIMARY && chosen)
        ForEachChild([chosen](moWidget* child) {
            if (child != chosen && child->GetType() == TYPE_BUTTON)
            {
                auto* button = static_cast<moWidgetButton*>(child);
                // SetState is called just for a button that really changes.
                if (button->GetState() != moWidgetButton::STATE_UP)
                    button->SetState(moWidgetButton::STATE_UP);
            }
        });
    const bool handled = moWidget::OnButtonDown(action, state); // the clicked button toggles itself
    // Only the primary action chooses: another one must not put a second button down.
    if (action == MO_ACTION_PRIMARY && chosen && m_noEmptySelection && chosen->GetState() == moWidgetButton::STATE_UP)
        chosen->SetState(moWidgetButton::STATE_DOWN);
    return handled;
}
