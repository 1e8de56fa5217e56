#pragma once
// A switch (class id 20) shows one of its items: it owns every item, and only the active one is its
// child (the others have no parent). Items and the active index are not stored by Serialize. An item
// that is given another parent meanwhile belongs to that parent: the switch neither takes it back
// from there nor destroys it.
#include "KXLIB/SceneObject/sgNode.h"

class sgSwitch : public sgNode
{
public:
    sgSwitch(); // no item, none active
    ~sgSwitch() override; // destroys every item whose parent is the switch or none, once

    int32_t GetClassId() const override { return sgCLASS_SWITCH; }
    const char* GetClassName() const override { return "sgSwitch"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_SWITCH || sgNode::IsKindOf(classId); }

    // The item leaves its current parent and is appended to the items (once); it is not made active (when it
    // was the active item, the switch has none active until SetActive).
    void AddItem(sgINode* item);
    // Index -1 deactivates; another index makes that item the switch's (only item) child. The same
    // index again, or an index outside the items, changes nothing.
    void SetActive(int32_t index);
    int32_t GetActiveIndex() const { return m_activeIndex; }
    sgINode* GetActive() const { return m_active; } // null when none is active
    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    sgINode* GetItem(int32_t index) const { return m_items[static_cast<size_t>(index)]; } // no bounds check

private:
    int32_t m_activeIndex;
    kxVector<sgINode*> m_items; // owned
    sgINode* m_active;
};
