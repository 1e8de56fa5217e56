#pragma once
// A scene graph: its root (an sgRoot made with the graph; the whole tree goes with the graph) and a
// node list that no operation fills.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneObject/sgRoot.h"

class sgGraph
{
public:
    sgGraph() : m_root(kxMakeOwner<sgRoot>()) {}
    ~sgGraph() { m_root.reset(); } // the whole tree goes with its root
    sgGraph(const sgGraph&) = delete;
    sgGraph& operator=(const sgGraph&) = delete;

    sgRoot* GetRoot() const { return m_root.get(); }
    kxVector<sgINode*>& GetNodes() { return m_nodes; }

private:
    kxOwner<sgRoot> m_root;
    kxVector<sgINode*> m_nodes;
};
