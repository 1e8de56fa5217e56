#pragma once
// Appends every visited node of one class id to a list (not emptied first); a switch runs it over
// every item's subtree, so the nodes of its active item are listed twice.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/Core/kxVector.h"

class sgActionPickByClassID : public sgIActionDepthFirst
{
public:
    explicit sgActionPickByClassID(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
    void SetClassId(int32_t value) { m_classId = value; } // the class id looked for
    int32_t GetClassId() const { return m_classId; }
    void SetNodeList(kxVector<sgINode*>* value) { m_nodeList = value; } // the list appended to; not owned
    kxVector<sgINode*>* GetNodeList() const { return m_nodeList; }

private:
    int32_t m_classId = 0;
    kxVector<sgINode*>* m_nodeList = nullptr;
};
