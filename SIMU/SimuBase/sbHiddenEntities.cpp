/*
 * Changes the set of hidden entities first and notifies afterwards, so an observer that calls
 * IsHidden during its callback already gets the new state.
 */
#include "SIMU/SimuBase/sbHiddenEntities.h"

void sbHiddenEntities::Hide(uint32_t uid)
{
    m_hidden.insert(uid);
    Notify(uid, true);
}

void sbHiddenEntities::Show(uint32_t uid)
{
    // The erase count tells whether the UID was hidden, which saves a separate lookup and keeps
    // repeated calls silent.
    if (m_hidden.erase(uid) == 0)
        return;
    Notify(uid, false);
}

void sbHiddenEntities::AddObserver(const sbHiddenObserver& observer)
{
    m_observers.push_back(observer);
}

bool sbHiddenEntities::RemoveObserver(const sbHiddenObserver& observer)
{
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
        if (it->callback == observer.callback && it->user == observer.user)
        {
            m_observers.erase(it);
            return true;
        }
    return false;
}

void sbHiddenEntities::Notify(uint32_t uid, bool hidden)
{
    // Returning early avoids copying an empty list.
    if (m_observers.empty())
        return;
    const kxVector<sbHiddenObserver> observers(m_observers); // observers may change the list meanwhile
    for (const sbHiddenObserver& observer : observers)
        if (observer.callback)
            observer.callback(uid, hidden, observer.user);
}
