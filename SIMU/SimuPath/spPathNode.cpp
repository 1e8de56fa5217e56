/*
 * Creates and frees the one-way links of route nodes and keeps a node's two link lists in step.
 * The list links owns the records, while temporaryLinks only points at some of them, so the
 * destructor frees through links alone. A removal has to take a record out of both lists, or a
 * dangling pointer stays behind.
 */
#include "SIMU/SimuPath/spPathNode.h"

#include "SIMU/SimuBase/sbPortal.h"
#include "WORLD/WorldBase/wbMemoryPool.h"

#include <algorithm>
#include <cmath>
#include <new>

spPathLink* spPathLink::s_New(spPathNode* target, float cost, uint32_t strap)
{
    // Without a published pool, or when Alloc returns null, the link comes from the heap; pooled
    // remembers which, because s_Delete must release it the same way.
    void* memory = s_pool ? s_pool->Alloc() : nullptr;
    spPathLink* link = memory ? new (memory) spPathLink() : new spPathLink();
    link->pooled = memory != nullptr;
    link->target = target;
    link->cost = cost;
    link->strap = strap;
    return link;
}

void spPathLink::s_Delete(spPathLink* link)
{
    if (!link)
        return;
    if (link->pooled && s_pool)
    {
        link->~spPathLink();
        s_pool->Free(link);
    }
    else if (!link->pooled)
        delete link;
    // A pooled link outlived its pool: its memory went with the pool.
}

spPathNode::~spPathNode()
{
    for (spPathLink* link : links)
        spPathLink::s_Delete(link);
    if (ownsCells)
        delete cells;
}

spPathLink* spPathNode::AddLink(spPathNode* target, uint32_t strap, bool temporary)
{
    // Height is left out: from (0, 0) to (300, 400) the cost is 700.
    const float cost = std::fabs(target->position.x - position.x) + std::fabs(target->position.y - position.y);
    spPathLink* link = spPathLink::s_New(target, cost, strap);
    links.push_back(link);
    if (temporary)
        temporaryLinks.push_back(link);
    return link;
}

void spPathNode::RemoveLinksTo(const spPathNode* target)
{
    for (size_t i = 0; i < links.size();)
    {
        spPathLink* link = links[i];
        if (link->target != target)
        {
            ++i;
            continue;
        }
        // The index stays put after the erase, since the next link has moved into this place.
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
        // An entry left here would be freed a second time by RemoveTemporaryLinks.
        auto t = std::find(temporaryLinks.begin(), temporaryLinks.end(), link);
        if (t != temporaryLinks.end())
            temporaryLinks.erase(t);
        spPathLink::s_Delete(link);
    }
}

void spPathNode::RemoveTemporaryLinks()
{
    if (temporaryLinks.empty())
        return;
    for (spPathLink* link : temporaryLinks)
    {
        auto l = std::find(links.begin(), links.end(), link);
        if (l != links.end())
            links.erase(l);
        spPathLink::s_Delete(link);
    }
    temporaryLinks.clear();
}

const spPathLink* spPathNode::FindLink(const spPathNode* target) const
{
    // Searched from the back, so a link added later is found before an older one to the same
    // target.
    for (size_t i = links.size(); i-- > 0;)
        if (links[i]->target == target)
            return links[i];
    return nullptr;
}
