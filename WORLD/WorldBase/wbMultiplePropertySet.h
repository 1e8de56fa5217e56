#pragma once
// A property set that follows a list of member sets (an entity group's members) and holds one
// multiple property (wbMultipleProperty) for every key that all member sets share, whose members are
// those sets' properties of that key in member-set order (a property of another type code than the
// first is left out). No other key is present. The member sets and their properties are not owned:
// their owners remove them (RemoveSet) before they die.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdint>

class wbMultipleProperty;

class wbMultiplePropertySet : public wpPropertySet
{
public:
    wbMultiplePropertySet(); // empty, no member set
    ~wbMultiplePropertySet() override; // forgets the member sets and deletes the multiple properties

    // Only multiple properties (wpPROPERTY_MULTIPLE) reach the set; any other property is ignored
    // (the caller keeps it). A multiple property is kept when its first member has wpFLAG_KEPT, as
    // every property of a set's map has; otherwise it is deleted, as any property that is not kept.
    void AddProperty(wpProperty* property) override;
    bool IsMultipleSet() const override { return true; }

    // Adds a member set: every shared key it lacks is dropped and its properties join the others; the
    // first member set gives a multiple property for each of its properties (hidden ones included).
    // Null is ignored.
    void AddSet(wpPropertySet* set);
    // Removes a member set: its properties leave their multiple properties (one left without member
    // is deleted), and the keys that only the removed set lacked get their multiple property back.
    // False when the set is not a member.
    bool RemoveSet(wpPropertySet* set);
    void Clear(); // forgets the member sets and deletes every multiple property

    uint32_t GetSetCount() const { return static_cast<uint32_t>(m_sets.size()); }
    wpPropertySet* GetSet(uint32_t i) const { return i < m_sets.size() ? m_sets[i] : nullptr; }
    // The multiple property of a key (case does not matter), or null.
    wbMultipleProperty* GetMultiple(const char* group, const char* name) const;

private:
    kxVector<wpPropertySet*> m_sets; // not owned, in the order they were added
};
