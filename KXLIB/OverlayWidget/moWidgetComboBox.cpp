/*
 * Builds a combo box from three manager-created children and keeps only their ids, looking each
 * one up again whenever it is needed. LoadProperties should run before CreateChildren, which
 * passes the scroll bar width to the list, and LoadChildProperties after it, when there is a list
 * to receive the line height. Changed lays the children out from the full height; the EV_DEPLOYED
 * event then shows or hides the list and switches the combo's own height. OnButtonUp drives
 * opening, closing and picking.
 */
#include "KXLIB/OverlayWidget/moWidgetComboBox.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

namespace
{
constexpr uint32_t kEvLineHeight = 63; // the list box's line height, pixels
}

moWidget* moWidgetComboBox::SubWidget(int32_t id, uint32_t type) const
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    moWidget* widget = manager && id >= 0 ? manager->GetWidget(id) : nullptr;
    // An id may outlive its widget or come to name another one, so parent and type are checked on
    // each lookup. The casts in GetListBox and CreateChildren rely on the type check.
    return widget && widget->GetParent() == this && widget->GetType() == type ? widget : nullptr;
}

moWidgetListBox* moWidgetComboBox::GetListBox() const
{
    return static_cast<moWidgetListBox*>(SubWidget(m_listId, TYPE_LIST));
}

moWidget* moWidgetComboBox::GetEdit() const
{
    return SubWidget(m_editId, TYPE_EDIT);
}

moWidget* moWidgetComboBox::GetDeployButton() const
{
    return SubWidget(m_buttonId, TYPE_BUTTON);
}

void moWidgetComboBox::CreateChildren()
{
    moWidgetManager* manager = moWidgetManager::s_Get();
    if (!manager)
        return;
    m_listId = manager->CreateListBox(this, m_scrollBarWidth);
    m_editId = manager->CreateEditText(this);
    m_buttonId = manager->CreateButton(this);
    moWidgetListBox* list = GetListBox();
    moWidget* edit = GetEdit();
    auto* button = static_cast<moWidgetButton*>(GetDeployButton());
    if (button)
    {
        button->SetStartState(moWidgetButton::STATE_UP);
        button->SetState(moWidgetButton::STATE_UP);
        button->SetSubType(moWidgetButton::SUB_TYPE_NORMAL);
        button->SetName("CbBtnDeploy");
        button->SetVisibleEnabled(true);
    }
    if (list)
    {
        list->SetName("CbLb");
        list->SetVisibleEnabled(true);
    }
    if (edit)
    {
        edit->SetName("CbEdit");
        edit->SetVisible(true); // it only shows the choice
        edit->SetEnabled(false);
    }
    // The layout comes before the children create their own children, so those find their parents
    // already sized. Closing comes last, because Changed needs the combo's full height to size the
    // list.
    Changed();
    if (edit)
        edit->CreateChildren();
    if (list)
        list->CreateChildren();
    if (button)
        button->CreateChildren();
    SetDeployed(false);
}

void moWidgetComboBox::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    if (ini.FindValue(section, "CB_REDUCED_HEIGHT"))
        m_reducedHeight = ini.GetInt(section, "CB_REDUCED_HEIGHT", 0);
    if (ini.FindValue(section, "CB_VSCROLL_WIDTH"))
        m_scrollBarWidth = ini.GetInt(section, "CB_VSCROLL_WIDTH", 0);
}

void moWidgetComboBox::LoadChildProperties(kxINI& ini, const char* section)
{
    if (!ini.FindValue(section, "CB_LB_LINE_HEIGHT"))
        return;
    if (moWidgetListBox* list = GetListBox())
        list->SendEvent(kEvLineHeight, ini.GetInt(section, "CB_LB_LINE_HEIGHT", 0));
}

void moWidgetComboBox::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (other.GetType() != TYPE_COMBO)
        return;
    const auto& combo = static_cast<const moWidgetComboBox&>(other);
    // The child ids are left out: they name the other combo's children, which SubWidget would
    // reject here because their parent differs.
    m_deployed = combo.m_deployed;
    m_reducedHeight = combo.m_reducedHeight;
    m_scrollBarWidth = combo.m_scrollBarWidth;
}

void moWidgetComboBox::Resize(float width, float height)
{
    moWidget::Resize(width, height);
    Changed();
}

void moWidgetComboBox::Changed()
{
    if (moWidgetListBox* list = GetListBox())
    {
        const float w = GetWidth();
        const float button = static_cast<float>(m_scrollBarWidth);
        const float reduced = static_cast<float>(m_reducedHeight);
        if (moWidget* deploy = GetDeployButton())
        {
            deploy->SetSize(button, reduced);
            deploy->SetPosition(w - button, 0.0f);
        }
        if (moWidget* edit = GetEdit())
        {
            edit->SetSize(w - button, reduced);
            edit->SetPosition(0.0f, 0.0f);
        }
        list->SetSize(w, GetHeight() - reduced);
        list->SetPosition(0.0f, reduced);
    }
    moWidget::Changed();
}

bool moWidgetComboBox::OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    moWidget* part = GetFocusedChild();
    if (action == MO_ACTION_PRIMARY && part)
    {
        moWidgetListBox* list = GetListBox();
        if (part == GetDeployButton())
            SetDeployed(!m_deployed);
        else if (list && part == list &&
                 !(list->GetFocusedChild() && list->GetFocusedChild()->GetType() == TYPE_VSCROLL))
        {
            SetDeployed(false);
            // Without a selected line or a cell 0 the list still closes, and the edit line keeps
            // its former text.
            const moWidgetListBoxLine* line = list->GetLine(list->GetSelectedLine());
            const moWidget* cell = line ? line->GetCell(0) : nullptr;
            if (moWidget* edit = GetEdit(); cell && edit)
                edit->SetText(cell->GetText().GetText());
        }
    }
    return moWidget::OnButtonUp(action, state);
}

int32_t moWidgetComboBox::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    if (code == EV_DEPLOYED)
    {
        m_deployed = (a & 1) != 0;
        if (moWidgetListBox* list = GetListBox())
        {
            // The height is stored as it is: the list keeps its size for the next opening.
            list->SetVisibleEnabled(m_deployed);
            const float reduced = static_cast<float>(m_reducedHeight);
            // A list 100 high under a reduced height of 20 gives 120 when open and 20 when closed.
            // Resize would not do here: it runs Changed, which at the closed height would shrink
            // the list to 20 - 20 = 0, and the next opening would have no height to restore.
            SetRectSize(GetWidth(), m_deployed ? reduced + list->GetHeight() : reduced);
        }
    }
    return moWidget::OnEvent(code, a, b, c, d);
}
