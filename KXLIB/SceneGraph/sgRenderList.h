#pragma once
// The render list: (priority, node) entries built from a graph with a priority action and sorted by
// priority, ascending, with a stable sort (equal priorities keep depth-first order). With the distance
// action, only renderable, visible, in-view graphics (and dummies, at 0) enter it, near ones first.
#include "KXLIB/Core/kxVector.h"

class sgIAction;
class sgIActionPriority;
class sgINode;

struct sgRenderListEntry
{
    float priority;
    sgINode* node; // not owned
};

class sgRenderList
{
public:
    // Empties the list, evaluates the subtree (a node whose value is >= 0 enters; a false answer skips
    // its children), then sorts it.
    void Build(sgIActionPriority& action, sgINode& node);
    void Add(sgINode* node, float priority) { m_entries.push_back({priority, node}); } // no sort
    // Mode 0: Action on each entry from first to last; 1: from last to first; other modes nothing.
    void Apply(sgIAction& action, int32_t mode);
    void Clear() { m_entries.clear(); }
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    const sgRenderListEntry& GetEntry(int32_t i) const { return m_entries[static_cast<size_t>(i)]; }

private:
    void Visit(sgIActionPriority& action, sgINode& node);

    kxVector<sgRenderListEntry> m_entries;
};
