#pragma once
// Collects the named nodes of a graph into a map by name (a later node replaces an earlier one of the
// same name; unnamed nodes are skipped); a switch runs it over every item's subtree.
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

using sgNodeMap = kxStringHashMap<sgINode*>;

class sgActionCollect : public sgIActionDepthFirst
{
public:
    explicit sgActionCollect(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}

    void SetMap(sgNodeMap* map) { m_map = map; } // not owned
    sgNodeMap* GetMap() const { return m_map; }

private:
    sgNodeMap* m_map = nullptr;
};
