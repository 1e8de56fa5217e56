/*
 * Ties a world object's lifetime to its observers and to the UID map of its group. Reading a block
 * can enter the object in that map or withdraw its former entry; destruction tells the observers
 * first and then withdraws the entry. The controller is looked up at each use and may be absent:
 * the id is then still stored, but no map is touched.
 */
#include "WORLD/WorldBase/wbObject.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"

#include <algorithm>

wbObject::wbObject() : m_group(-1), m_uid(0), m_listCount(0)
{
}

wbObject::~wbObject()
{
    if (!m_observers.empty())
    {
        // A copy: an observer may remove itself (or others) from the list while it is told.
        const kxVector<wbObjectObserver*> observers(m_observers);
        for (wbObjectObserver* observer : observers)
            observer->OnObjectDestroyed(this);
    }
    if (m_group != -1)
        if (wbUIDController* controller = wbUIDController::s_Get())
            controller->ForgetObject(m_group, m_uid, this);
}

bool wbObject::Serialize(kxStreamIO& stream, uint32_t)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = 0;
    if (!wbSerializeVersion(stream, VERSION, &stored))
        return false;

    // Taken before the members change, since it decides below whether the object is entered. Group
    // -1, UID 0 reading group 2, UID 40 is entered there; an object already at 2, 40 that reads 2,
    // 41 only loses its entry.
    const bool hadNoUID = m_group == -1 || m_uid == 0;
    uint32_t uid = m_uid;
    int32_t group = m_group;
    if (stream.Serialize(&uid, sizeof(uid), 1) != 1 || stream.Serialize(&group, sizeof(group), 1) != 1)
        return false;

    if (stream.GetDirection() == kxSTREAM_READ)
    {
        wbUIDController* controller = wbUIDController::s_Get();
        if (group != -1 && controller && !controller->IsValidGroup(group))
        {
            kxERROR(kxERR_FAILED, "wbUIDController Error : invalid UID group %d for UID %u", group, uid);
            group = -1;
        }
        // An entry under the former id must not outlive the object under its new id.
        if (!hadNoUID && controller && (uid != m_uid || group != m_group))
            controller->ForgetObject(m_group, m_uid, this);
        m_uid = uid;
        m_group = group;
        if (hadNoUID && controller && group != -1)
            controller->EnterObject(group, uid, this);
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void wbObject::AddObserver(wbObjectObserver* observer)
{
    if (observer)
        m_observers.push_back(observer);
}

void wbObject::RemoveObserver(wbObjectObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}
