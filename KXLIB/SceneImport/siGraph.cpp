/*
 * Owns an imported scene tree and keeps lookups beside it: a map from name to node, the set of
 * nodes held, and a list of the LOD nodes. Serialize moves the tree through the stream and, after
 * a read, rebuilds all three from the root. AddNode links a single node with its subtree, using
 * the name map to find its parent and the held set to refuse a node twice. The lookups hold plain
 * pointers into the tree, so they must change with it.
 */
#include "KXLIB/SceneImport/siGraph.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proBase.h"

siGraph::siGraph() : m_nodeMap(100) {}

siGraph::~siGraph()
{
    m_root.reset(); // the tree first, then the index and lists that point into it
}

bool siGraph::Serialize(kxStreamIO& stream, bool createRoot)
{
    proBase::s_Begin("siGraph::Serialize");
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint32_t version = VERSION;
    bool ok = stream.Move(version);
    if (!ok && reading)
        kxERROR(kxERR_STREAM, "Scene file: the graph version runs past the end of the data");
    if (!m_root && createRoot)
    {
        m_root = kxMakeOwner<siNode>();
        m_root->name = "Root";
        m_held.insert(m_root.get());
    }
    if (ok && m_root)
        ok = m_root->Serialize(stream);
    // The rebuild also runs after a failed read, so the lookups match whatever part of the tree
    // was loaded.
    if (reading)
    {
        proBase::s_Begin("siGraph::AddNodeNameToMap");
        // A read replaces the root's subtree: the entries of the nodes it dropped go too.
        m_nodeMap.Clear();
        m_held.clear();
        m_lodNodes.clear();
        if (m_root)
            IndexSubtree(m_root.get());
        proBase::s_End();
        for (auto& entry : m_nodeMap)
            if (entry.value && entry.value->classId == LOD_CLASS_ID)
                m_lodNodes.push_back(entry.value);
    }
    proBase::s_End();
    return ok;
}

// Names are unique in the map: when two nodes share one, the node indexed last is found, and the
// earlier one stays in the tree.
void siGraph::Index(siNode* node)
{
    auto it = m_nodeMap.Find(node->name);
    if (it != m_nodeMap.end())
        it->value = node;
    else
        m_nodeMap.Insert(node->name, node);
}

void siGraph::IndexSubtree(siNode* node)
{
    // Pre-order without recursion: the file may nest deeply.
    kxVector<siNode*> pending;
    pending.push_back(node);
    while (!pending.empty())
    {
        siNode* next = pending.back();
        pending.pop_back();
        Index(next);
        m_held.insert(next);
        // Children are pushed last to first because the stack pops from the back. For children A
        // and B, B is pushed, then A, so A and its subtree are indexed before B.
        for (size_t i = next->children.size(); i-- > 0;)
            if (next->children[i])
                pending.push_back(next->children[i].get());
    }
}

// On true the graph owns the node; on false it stays with the caller.
bool siGraph::AddNode(siNode* node)
{
    if (!node)
        return false;
    if (Holds(node))
    {
        // A second link would make two owners of one node: the graph would delete it twice.
        kxERROR(kxERR_ASSERT, "Scene graph: node '%s' is already in the graph; not added again",
                node->name.GetText());
        return false;
    }
    Index(node);
    // The node comes with whatever subtree it already carries.
    kxVector<const siNode*> pending{node};
    // The whole subtree is marked as held, so adding one of its descendants separately is refused
    // later.
    while (!pending.empty())
    {
        const siNode* next = pending.back();
        pending.pop_back();
        m_held.insert(next);
        for (const std::unique_ptr<siNode>& child : next->children)
            if (child)
                pending.push_back(child.get());
    }
    if (node->parentName.GetLength() > 0)
    {
        auto it = m_nodeMap.Find(node->parentName);
        // The node is already in the map, so a parent name equal to its own finds the node itself;
        // the last test stops it from becoming its own child. Such a node, or one whose parent is
        // unknown, goes under the root.
        if (it != m_nodeMap.end() && it->value && it->value != node)
        {
            it->value->children.emplace_back(node);
            return true;
        }
    }
    // In a graph without a root, the first node that finds no parent becomes the root.
    if (!m_root)
        m_root.reset(node);
    else
        m_root->children.emplace_back(node);
    return true;
}

siNode* siGraph::FindNode(const kxString& name) const
{
    // An unnamed node can be in the map under the empty name, but a search for that name finds
    // nothing.
    if (name.GetLength() == 0)
        return nullptr;
    auto it = m_nodeMap.Find(name);
    return it != m_nodeMap.end() ? it->value : nullptr;
}
