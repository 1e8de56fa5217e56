/*
 * Maintains the keys that several property sets have in common, each as one multiple property. The
 * first set seeds an entry per key; each later set joins an entry or removes it, narrowing the map
 * to the intersection. RemoveSet works the other way, detaching the leaving set's properties and
 * then bringing back keys that only this set lacked.
 */
#include "WORLD/WorldBase/wbMultiplePropertySet.h"

#include "WORLD/WorldBase/wbMultipleProperty.h"

#include <algorithm>

namespace
{
// The kept properties of a set in key order, hidden ones included: a snapshot, since the callers
// change the map they walk.
kxVector<wpProperty*> Properties(const wpPropertySet& set)
{
    kxVector<wpProperty*> list;
    for (wpPropertySetIterator it = set.Begin(false); !it.IsEnd(); it.Next())
        list.push_back(it.GetProperty());
    return list;
}
} // namespace

wbMultiplePropertySet::wbMultiplePropertySet() = default;

wbMultiplePropertySet::~wbMultiplePropertySet()
{
    Clear();
}

void wbMultiplePropertySet::AddProperty(wpProperty* property)
{
    // Other type codes are dropped silently, which is what makes the casts to wbMultipleProperty
    // valid.
    if (property && property->GetTypeCode() == wpPROPERTY_MULTIPLE)
        wpPropertySet::AddProperty(property);
}

wbMultipleProperty* wbMultiplePropertySet::GetMultiple(const char* group, const char* name) const
{
    // Only multiple properties reach the map.
    return static_cast<wbMultipleProperty*>(GetProperty(group, name));
}

void wbMultiplePropertySet::AddSet(wpPropertySet* set)
{
    if (!set)
        return;
    if (GetCount() > 0)
    {
        for (wpProperty* p : Properties(*this))
        {
            auto* multiple = static_cast<wbMultipleProperty*>(p);
            wpProperty* own = nullptr;
            if (set->FindProperty(&own, multiple->GetGroup(), multiple->GetName()))
                multiple->Add(own); // a property of another type code stays out
            else
                RemoveProperty(multiple->GetGroup(), multiple->GetName());
        }
    }
    else if (m_sets.empty())
    {
        // Only the very first set seeds the map. Once sets are recorded, an empty map means they
        // share nothing, and a further set must not refill it.
        for (wpProperty* p : Properties(*set))
            AddProperty(new wbMultipleProperty(p));
    }
    // Recorded even when it shares no key, because RemoveSet checks keys against every set in this
    // list.
    m_sets.push_back(set);
}

bool wbMultiplePropertySet::RemoveSet(wpPropertySet* set)
{
    auto it = std::find(m_sets.begin(), m_sets.end(), set);
    if (it == m_sets.end())
        return false;
    // Erased first, so the search for returning keys tests only the remaining sets.
    m_sets.erase(it);

    for (wpProperty* p : Properties(*set))
    {
        wbMultipleProperty* multiple = GetMultiple(p->GetGroup(), p->GetName());
        if (!multiple)
            continue;
        // Has no effect when p was kept out for its type, since members are found by address.
        multiple->Remove(p);
        if (multiple->GetMemberCount() == 0)
            RemoveProperty(p->GetGroup(), p->GetName());
    }

    // The keys the removed set alone was missing: every remaining set holds them now.
    if (m_sets.empty() || m_sets.front()->GetCount() == 0)
        return true;
    kxVector<wbMultipleProperty*> survivors;
    // A shared key must be in the front set, so its keys are the only candidates. With sets {A,
    // B}, {A, B} and {A}, removing the third brings B back.
    for (wpProperty* p : Properties(*m_sets.front()))
    {
        if (GetProperty(p->GetGroup(), p->GetName()))
            continue;
        auto* candidate = new wbMultipleProperty(p);
        if (!candidate)
            continue; // no memory: the key stays out
        bool shared = true;
        // Starts at 1 because the candidate was built from the front set's own property.
        for (size_t i = 1; i < m_sets.size() && shared; ++i)
        {
            wpProperty* own = nullptr;
            if (m_sets[i]->FindProperty(&own, p->GetGroup(), p->GetName()))
                candidate->Add(own);
            else
                shared = false;
        }
        if (shared)
            survivors.push_back(candidate);
        else
            delete candidate;
    }
    for (wbMultipleProperty* candidate : survivors)
        AddProperty(candidate);
    return true;
}

void wbMultiplePropertySet::Clear()
{
    // Forgets the pointers only; the sets themselves are not deleted here.
    m_sets.clear();
    DeleteProperties();
}
