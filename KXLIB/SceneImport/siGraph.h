#pragma once
// An imported scene: its root node, a name index over its nodes and the list of its level-of-detail
// nodes (class id 21). The scene file is the graph record: u32 version (written 102, not checked on
// reading), then the root's node record (siNode), absent when the graph has no root.
//
// The game also builds graphs in memory, node by node (AddNode), and writes them as scene files.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneImport/siNode.h"

#include <unordered_set>

class siGraph
{
public:
    static constexpr uint32_t VERSION = 102;
    static constexpr int32_t LOD_CLASS_ID = 21;

    siGraph(); // no root, empty index and list
    virtual ~siGraph(); // deletes the root with its subtree
    siGraph(const siGraph&) = delete;
    siGraph& operator=(const siGraph&) = delete;

    // Reads or writes the graph record. Without a root and with createRoot, an empty root named
    // "Root" is made first. Reading then indexes the root and its descendants in pre-order by name
    // (a later node of a name replaces an earlier one) and lists the indexed nodes of class 21, in place
    // of the index and list of an earlier read or of added nodes (the read replaced them). False
    // when the stream could not give or take the whole record (reported; what was read stays).
    bool Serialize(kxStreamIO& stream, bool createRoot);
    // Takes the node, indexes it by its name (replacing an entry of that name) and links it: under the
    // indexed node named by its parentName when there is one, else it becomes the root, else a child
    // of the root. A node the graph already holds (added before, or read with the file) is refused
    // with a report and stays where it is: the graph owns each node once. False when refused or null.
    bool AddNode(siNode* node);
    // Whether the node is in the graph (the root, read with the file or added).
    bool Holds(const siNode* node) const { return m_held.count(node) != 0; }
    // The indexed node of exactly this name (case-sensitive); null for an empty name or when absent.
    siNode* FindNode(const kxString& name) const;

    siNode* GetRoot() const { return m_root.get(); }
    const kxVector<siNode*>& GetLodNodes() const { return m_lodNodes; }
    const kxStringHashMap<siNode*>& GetNodeMap() const { return m_nodeMap; }

private:
    void Index(siNode* node); // enters the node under its name, replacing an entry
    void IndexSubtree(siNode* node);

    kxOwner<siNode> m_root; // with its subtree
    kxStringHashMap<siNode*> m_nodeMap;
    std::unordered_set<const siNode*> m_held; // every node of the root's subtree
    kxVector<siNode*> m_lodNodes;
};
