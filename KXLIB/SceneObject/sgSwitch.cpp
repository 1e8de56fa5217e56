#include "KXLIB/SceneObject/sgSwitch.h"

#include <algorithm>
#include <memory>
#include <utility>

sgSwitch::sgSwitch() : m_activeIndex(-1), m_active(nullptr) {}

sgSwitch::~sgSwitch()
{
    // The active item is also a child: take it out of the children so that it goes once, as an item.
    if (m_active && m_active->GetParent() == this)
        m_active->SetParent(nullptr);
    // An item that has since moved under another parent belongs to that parent now.
    for (sgINode*& item : m_items)
    {
        sgINode* parked = std::exchange(item, nullptr);
        if (parked && !parked->GetParent())
            std::unique_ptr<sgINode> destroyed(parked); // no parent holds it: it is the switch's
    }
}

void sgSwitch::AddItem(sgINode* item)
{
    if (!item)
        return;
    // The active item leaves the switch's children, so the switch shows nothing. Its index is
    // forgotten too: a later SetActive of that index puts it back, where keeping the index would
    // make that call a no-op and leave the switch empty. A second scene built under the same parent
    // does this to the level-of-detail nodes of the first (the builder adds their levels again and
    // activates level 0), which would otherwise vanish.
    if (item == m_active)
    {
        m_active = nullptr;
        m_activeIndex = -1;
    }
    item->SetParent(nullptr);
    if (std::find(m_items.begin(), m_items.end(), item) == m_items.end()) // one entry: destroyed once
        m_items.push_back(item);
}

void sgSwitch::SetActive(int32_t index)
{
    if (index == m_activeIndex || index < -1 || index >= GetItemCount())
        return;
    // The item leaves the children only when it is still the switch's child.
    if (m_active && m_active->GetParent() == this)
        m_active->SetParent(nullptr);
    m_activeIndex = index;
    m_active = index < 0 ? nullptr : m_items[static_cast<size_t>(index)];
    if (m_active)
        m_active->SetParent(this);
}
