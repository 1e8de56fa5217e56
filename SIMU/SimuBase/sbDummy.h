#pragma once
// One dummy of an entity's model: a scene node whose name contains "Dum" and marks a point where a
// unit stands, grabs or connects (a ladder foot, a hose coupling, a stretcher handle). One unit at a
// time may hold it; calls that wait for it queue up, oldest first, and the oldest runs when the
// dummy is released. Owned by the entity's common entity component (sbCoCommunEntity).
//
// Names: a node "Dum_Ladder02" has the logical name "Ladder" (the text after the first '_' without
// its trailing digits; the whole name when there is no '_').
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

struct mmMatrix44;
class sbCoSimplePosition;
class sgINode;

class sbDummy
{
public:
    using WaitingFunction = void (*)(sbDummy* dummy, int32_t argument);
    struct WaitingCall
    {
        int32_t argument;
        WaitingFunction function;
    };

    // Free (owner 0), no waiting call. node and position are not owned; position (the entity's grid
    // position component) may be null.
    sbDummy(sgINode* node, const kxString& nodeName, const kxString& logicalName, int32_t index,
            sbCoSimplePosition* position);

    // The logical name of a node name: the text after the first '_' with every trailing decimal digit
    // removed; the whole name when it has no '_'.
    static void s_GetLogicalName(kxString& out, const kxString& nodeName);

    // Queues a call for when the dummy is released (or reserved by owner 0). Null is ignored.
    void AddWaitingCall(WaitingFunction function, int32_t argument);
    uint32_t GetWaitingCount() const { return static_cast<uint32_t>(m_waiting.size()); }
    // Removes every waiting call queued with the argument (a waiter that waits no more).
    void RemoveWaitingCalls(int32_t argument);
    // Removes the oldest waiting call and runs it with this dummy and its argument; false when none
    // waits. The call may reserve the dummy again.
    bool RunOldestWaitingCall();

    // The dummy's point in the world (cm): the node's local position carried through the local
    // matrices of its ancestors up to the entity's node (the position component's node) or the root,
    // the entity's node itself replaced by the entity's simulated pose (the position component's
    // pose, not the displayed one). Without position component the ancestors alone.
    void GetWorldPosition(mmPnt3<float>& out) const;
    // The way a unit standing at the dummy faces (radians about z; 0 faces -y, as an entity's heading):
    // the dummy node's -y axis carried as GetWorldPosition carries its position, the node's own
    // turn included. 0 without a node or when that axis stands upright.
    float GetWorldHeading() const;

    sgINode* GetNode() const { return m_node; }
    const kxString& GetNodeName() const { return m_nodeName; }
    const kxString& GetLogicalName() const { return m_logicalName; }
    int32_t GetIndex() const { return m_index; } // 1 for the entity's first dummy, then 2, 3, ...
    sbCoSimplePosition* GetPositionComponent() const { return m_position; }

    uint32_t GetOwner() const { return m_owner; } // UID of the unit holding it; 0 when free
    int32_t GetData1() const { return m_data1; }
    int32_t GetData2() const { return m_data2; }
    // Stores the owner and the two data words given with it (the common entity component decides when).
    void SetOwner(uint32_t owner, int32_t data1, int32_t data2)
    {
        m_owner = owner;
        m_data1 = data1;
        m_data2 = data2;
    }

private:
    // The node's ancestors' local matrices up to the entity's node, then the entity's simulated pose.
    void BuildParentMatrix(mmMatrix44& m) const;

    uint32_t m_reserved; // 0
    kxVector<WaitingCall> m_waiting; // oldest first
    sgINode* m_node;
    uint32_t m_owner;
    int32_t m_data1;
    int32_t m_data2;
    kxString m_nodeName;
    kxString m_logicalName;
    int32_t m_index;
    sbCoSimplePosition* m_position;
};
