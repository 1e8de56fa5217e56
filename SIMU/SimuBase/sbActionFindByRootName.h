#pragma once
// A depth-first scene-graph action that collects every visited node whose name contains a root text,
// without regard to case (ASCII), in traversal order. The common entity component runs it with "Dum"
// to find the dummies of an entity's model: the points where units stand, grab or connect.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class sgINode;

class sbActionFindByRootName : public sgIActionDepthFirst
{
public:
    static constexpr int32_t MAX_CLASS_ID = 41; // the scene's class ids run from 1 to 41

    explicit sbActionFindByRootName(const char* root); // null: the empty root, which every name contains

    // Every node is tested whatever its class; the traversal always descends.
    bool Action(sgINode& node) override;

    const kxVector<sgINode*>& GetFound() const { return m_found; }
    void Clear() { m_found.clear(); }

private:
    kxString m_root; // lower-cased
    kxVector<sgINode*> m_found; // not owned
};
