/*
 * Keeps the groups free of shared ids while storing, and recalls a group through selection events
 * instead of changing the selection itself.
 */
#include "VIEW/View3D/v3SelectionGroups.h"

#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"

#include <algorithm>

bool v3SelectionGroups::StoreGroup(uint32_t n, const kxVector<uint32_t>& selection)
{
    if (n >= GROUP_COUNT)
        return false;
    const kxVector<uint32_t> list(selection); // the caller's list may be a group itself
    m_groups[n].clear();
    for (uint32_t uid : list)
    {
        for (uint32_t other = 0; other < GROUP_COUNT; ++other)
        {
            if (other == n)
                continue;
            kxVector<uint32_t>& group = m_groups[other];
            if (auto it = std::find(group.begin(), group.end(), uid); it != group.end())
                group.erase(it);
        }
        // Example: storing 7, 9 in group 2 while group 5 holds 9, 4 leaves 7, 9 in group 2 and 4
        // in group 5.
        m_groups[n].push_back(uid);
    }
    return true;
}

bool v3SelectionGroups::SelectGroup(uint32_t n) const
{
    if (n >= GROUP_COUNT)
        return false;
    vbaServices* services = vbaServices::s_GetInstance();
    vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
    // True only says that n is a valid group: it is returned even when there is no stack to push
    // to.
    if (!events)
        return true;
    // The group is copied: the events reach listeners that may store groups meanwhile.
    const kxVector<uint32_t> group(m_groups[n]);
    // Must precede the ids, or it would deselect them again; an empty group therefore just clears
    // the selection.
    events->PushEntityDeselected(0);
    for (uint32_t uid : group)
        events->PushEntitySelected(uid);
    return true;
}

void v3SelectionGroups::ClearAll()
{
    for (kxVector<uint32_t>& group : m_groups)
        group.clear();
}

uint32_t v3SelectionGroups::s_GroupOfKey(uint32_t key)
{
    if (key >= 48 && key <= 57)
        return key - 48;
    if (key >= 96 && key <= 105)
        return key - 96;
    // Digit 0 gives the same answer, so the caller has to know beforehand that the key is a digit.
    return 0;
}
