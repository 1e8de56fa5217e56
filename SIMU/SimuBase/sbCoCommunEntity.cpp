/*
 * Keeps two kinds of reservation on one entity: a single lock for the whole entity and a holder on
 * each of its dummies. BuildDummies must run before a dummy can be found or reserved, and each
 * rebuild discards the earlier dummies together with their reservations. Reserving and releasing
 * go through GetDummyByIndex, while the searches by name compare logical names. In both kinds
 * owner 0 stands for free.
 */
#include "SIMU/SimuBase/sbCoCommunEntity.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbActionFindByRootName.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

sbCoCommunEntity::sbCoCommunEntity() : m_lockOwner(0) {}

sbCoCommunEntity::~sbCoCommunEntity()
{
    DeleteDummies();
}

void sbCoCommunEntity::DeleteDummies()
{
    for (sbDummy* dummy : m_dummies)
        delete dummy;
    m_dummies.clear();
}

bool sbCoCommunEntity::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (version < FIRST_SAVED_LEVEL)
        return true; // older files have no block for this component
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (!weComponent::Serialize(stream, version))
        return false;
    // A version 2 block has one more word here. It has to be consumed, or the END tag would be
    // looked for four bytes too early.
    if (stored == 2 && stream.Serialize(&m_lockOwner, sizeof m_lockOwner, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool sbCoCommunEntity::TryLock(uint32_t owner)
{
    // The lock is not counted: after two successful calls by one owner, a single Unlock frees it.
    if (m_lockOwner != 0)
        return m_lockOwner == owner;
    m_lockOwner = owner;
    return true;
}

bool sbCoCommunEntity::Unlock(uint32_t owner)
{
    // The second test refuses owner 0 on a free entity, which would pass the first.
    if (m_lockOwner != owner || m_lockOwner == 0)
        return false;
    m_lockOwner = 0;
    return true;
}

void sbCoCommunEntity::BuildDummies(sgINode* mainNode, weEntity* entity)
{
    DeleteDummies();
    if (!mainNode)
        return;
    sbActionFindByRootName finder("Dum");
    sgTraverser traverser;
    for (int32_t i = 0, n = mainNode->GetChildCount(); i < n; ++i)
        if (sgINode* child = mainNode->GetChild(i))
            traverser.Traverse(finder, *child);

    // The grid position component is an sbCoSimplePosition underneath.
    auto* position =
        entity ? static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    // The index is raised before use, so the dummy at position 0 of the list gets index 1.
    int32_t index = 0;
    kxString logicalName;
    for (sgINode* node : finder.GetFound())
    {
        sbDummy::s_GetLogicalName(logicalName, node->GetName());
        m_dummies.push_back(new sbDummy(node, node->GetName(), logicalName, ++index, position));
    }
}

sbDummy* sbCoCommunEntity::FindDummy(const kxString& name) const
{
    for (sbDummy* dummy : m_dummies)
        if (kxStrICmp(dummy->GetLogicalName().GetText(), name.GetText()) == 0)
            return dummy;
    return nullptr;
}

int32_t sbCoCommunEntity::FindDummies(const kxString& name, kxVector<sbDummy*>& out) const
{
    for (sbDummy* dummy : m_dummies)
        if (kxStrICmp(dummy->GetLogicalName().GetText(), name.GetText()) == 0)
            out.push_back(dummy);
    // Entries already in out are counted too: with 2 there before and 3 matches, the result is 5.
    return static_cast<int32_t>(out.size());
}

sbDummy* sbCoCommunEntity::GetDummyByIndex(int32_t index) const
{
    for (sbDummy* dummy : m_dummies)
        if (dummy->GetIndex() == index)
            return dummy;
    return nullptr;
}

bool sbCoCommunEntity::ReserveDummy(int32_t index, uint32_t owner, int32_t data1, int32_t data2)
{
    sbDummy* dummy = GetDummyByIndex(index);
    if (!dummy)
        return false;
    if (dummy->GetOwner() == owner)
        return true; // also owner 0 on a free dummy: nothing changes
    if (dummy->GetOwner() != 0)
        return false;
    dummy->SetOwner(owner, data1, data2); // owner is not 0 here: a free dummy is "held" by owner 0
    return true;
}

bool sbCoCommunEntity::ReleaseDummy(int32_t index, uint32_t owner)
{
    sbDummy* dummy = GetDummyByIndex(index);
    if (!dummy || dummy->GetOwner() != owner)
        return false;
    // The owner is cleared before the waiting call runs, so a call that reserves this dummy finds
    // it free.
    dummy->SetOwner(0, 0, 0);
    dummy->RunOldestWaitingCall();
    return true;
}
