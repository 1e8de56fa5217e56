#include "KXLIB/SceneObject/sgSwitch.h"

sgSwitch::sgSwitch() : m_activeIndex(-1), m_active(nullptr) {}

sgSwitch::~sgSwitch()
{
    // The active item is also a child: take it out of the children so that it goes once, as an item.
    if (m_active)
        m_active->SetParent(nullptr);
    for (sgINode*& item : m_items)
    {
        sgINode* doomed = item;
        item = nullptr;
        delete doomed;
    }
}

void sgSwitch::AddItem(sgINode* item)
{
    if (!item)
        return;
    item->SetParent(nullptr);
    m_items.push_back(item);
}

void sgSwitch::SetActive(int32_t index)
{
    if (index == m_activeIndex || index < -1 || index >= GetItemCount())
        return;
    if (m_active)
        m_active->SetParent(nullptr);
    m_activeIndex = index;
    m_active = index < 0 ? nullptr : m_items[static_cast<size_t>(index)];
    if (m_active)
        m_active->SetParent(this);
}
