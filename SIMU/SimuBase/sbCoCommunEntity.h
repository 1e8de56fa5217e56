#pragma once
// The common entity component (weCOMP_SB_COMMUN_ENTITY) of the entities that units interact with:
// items, firemen, vehicles and civilians. It lets one unit at a time reserve the whole entity (a lock holding
// the unit's UID), and it holds the entity's dummies (sbDummy): the nodes of its model whose names
// contain "Dum", each of which one unit at a time may reserve, with a queue of waiting calls. The AI's
// tasks (move to a dummy, use, carry) use both. Locks and reservations live only in memory.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sbDummy;
class sgINode;
class weEntity;

class sbCoCommunEntity : public weComponent
{
public:
    static constexpr uint8_t VERSION = 3;           // block version written
    static constexpr uint32_t FIRST_SAVED_LEVEL = 7; // level and save versions below carry no block

    sbCoCommunEntity(); // free, no dummy
    ~sbCoCommunEntity() override; // deletes the dummies

    // Nothing at all is moved when version is below 7. Otherwise its block (version 3): BEGIN,
    // version, the component's block, [stored version 2 only: the lock owner (u32)], END; the lock is
    // therefore not saved. False when the stream ended (or refused a write) before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // The entity lock. TryLock: true when free (the owner takes it) or already held by this owner.
    // Unlock: true when held by this owner, which frees it; false otherwise.
    bool TryLock(uint32_t owner);
    bool Unlock(uint32_t owner);
    uint32_t GetLockOwner() const { return m_lockOwner; } // 0 when free

    // Collects the dummies below the main node (the main node itself is not one): every node whose
    // name contains "Dum" in any case, in depth-first order, indexed from 1, each with the entity's
    // grid position component (weCOMP_SB_ENTITY_POSITION) when it has one. Dummies built before are
    // deleted first. Called once the entity's components and main node exist. A null node gives no dummy.
    void BuildDummies(sgINode* mainNode, weEntity* entity);

    // The first dummy whose logical name equals name without regard to case; null when none.
    sbDummy* FindDummy(const kxString& name) const;
    // Appends every dummy of that logical name, in index order; the size of out.
    int32_t FindDummies(const kxString& name, kxVector<sbDummy*>& out) const;
    sbDummy* GetDummyByIndex(int32_t index) const; // null when no dummy has it
    uint32_t GetDummyCount() const { return static_cast<uint32_t>(m_dummies.size()); }
    sbDummy* GetDummy(uint32_t i) const { return i < m_dummies.size() ? m_dummies[i] : nullptr; }

    // Reserves the dummy of that index. False when there is none or another owner holds it; true when
    // this owner holds it already (owner 0 "holds" a free dummy: nothing changes). Otherwise stores
    // the owner and the two data words; true.
    bool ReserveDummy(int32_t index, uint32_t owner, int32_t data1, int32_t data2);
    // Frees the dummy of that index when this owner holds it (owner and data become 0) and runs the
    // oldest waiting call, if any; false when there is no such dummy or another owner holds it.
    bool ReleaseDummy(int32_t index, uint32_t owner);

private:
    void DeleteDummies();

    uint32_t m_lockOwner;
    kxVector<sbDummy*> m_dummies; // owned, in index order
};
