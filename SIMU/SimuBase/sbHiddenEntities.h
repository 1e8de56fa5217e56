#pragma once
// The set of the UIDs of the entities taken out of the world without being destroyed (the units of a
// fire station waiting for their station, entities hidden by mission scripts), with observers told
// of every change. The simulation manager owns the one instance; the entity manager is the only one
// that hides and shows entities; scripts and the minimap ask whether an entity is hidden.
// Main thread only.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <functional>
#include <set>

using sbHiddenCallback = void (*)(uint32_t uid, bool hidden, void* user);

// An observer of the hidden set: a plain record of a function and a user word. A record whose
// callback is null is skipped.
struct sbHiddenObserver
{
    sbHiddenCallback callback;
    void* user; // passed back unchanged
};

class sbHiddenEntities
{
public:
    using UIDSet = std::set<uint32_t, std::less<uint32_t>, kxSTLAllocator<uint32_t>>;

    sbHiddenEntities() = default;
    virtual ~sbHiddenEntities() = default;
    sbHiddenEntities(const sbHiddenEntities&) = delete;
    sbHiddenEntities& operator=(const sbHiddenEntities&) = delete;

    // Inserts the UID (once), then calls every observer with (uid, true), also when it was hidden
    // already.
    void Hide(uint32_t uid);
    // When the UID is hidden: removes it and calls every observer with (uid, false). Otherwise nothing.
    void Show(uint32_t uid);
    bool IsHidden(uint32_t uid) const { return m_hidden.count(uid) != 0; }
    // Empties the set without calling any observer (every entity is being destroyed).
    void Clear() { m_hidden.clear(); }

    // The hidden UIDs in increasing order.
    UIDSet::const_iterator begin() const { return m_hidden.begin(); }
    UIDSet::const_iterator end() const { return m_hidden.end(); }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_hidden.size()); }

    // Observers are called in registration order; the same pair twice is called twice. An observer
    // may add or remove observers while it is called: the round uses the list as it was.
    void AddObserver(const sbHiddenObserver& observer);
    bool RemoveObserver(const sbHiddenObserver& observer); // the first equal pair; false when absent
    uint32_t GetObserverCount() const { return static_cast<uint32_t>(m_observers.size()); }

private:
    void Notify(uint32_t uid, bool hidden);

    UIDSet m_hidden;
    kxVector<sbHiddenObserver> m_observers;
};
