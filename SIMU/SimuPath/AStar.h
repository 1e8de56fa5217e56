#pragma once
// The engine's A* search over a graph of node handles T, stepped one expansion at a time. Every
// search node comes from a storage sized once at creation (the node budget), so a search allocates
// nothing per node and never grows beyond its budget. What the graph offers is given by
// AStarTraits<T>:
//   using User;                                   // passed to the cost and the filter
//   static size_t LinkCount(T n); static T LinkTarget(T n, size_t i);   // outgoing links in order
//   static bool Accept(T target, User user);      // whether a link's target may be entered
//   static float Cost(T from, T to, User user);   // cost of the link
//   static float Estimate(T n, T goal);           // estimate of the rest
// The search is deterministic: the same graph, costs and budget give the same result.
#include "KXLIB/Core/kxVector.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

template <class T>
struct AStarTraits;

template <class T>
class AStar
{
public:
    using Traits = AStarTraits<T>;
    using User = typename Traits::User;

    enum EState : int32_t
    {
        IDLE = 0,
        SEARCHING = 1,
        FOUND = 2,
        FAILED = 3,      // open list empty, or cancelled
        OUT_OF_NODES = 4 // the budget ran out
    };

    struct Node
    {
        T data{};
        float g = 0.0f, h = 0.0f, f = 0.0f;
        uint32_t index = 0;
        Node* parent = nullptr;
        Node* child = nullptr; // set only on the solution
    };

    // Storage for budget nodes (at least 2), free indices 0 .. budget - 1; state IDLE.
    AStar(uint32_t budget, User user)
        : m_budget(std::max<uint32_t>(budget, 2)), m_user(user)
    {
        m_storage.resize(m_budget);
        for (uint32_t i = 0; i < m_budget; ++i)
        {
            m_storage[i].index = i;
            m_free.push_back(i);
        }
    }

    // Takes the start and goal nodes, state SEARCHING, pushes the start.
    void Start(T start, T goal)
    {
        m_start = Take(start);
        m_goal = Take(goal);
        m_state = SEARCHING;
        m_start->g = 0.0f;
        m_start->h = Traits::Estimate(start, goal);
        m_start->f = m_start->h;
        m_start->parent = nullptr;
        PushOpen(m_start);
    }

    // One expansion; the state after it.
    int32_t Step();

    void Cancel() { m_cancel = true; }
    int32_t GetState() const { return m_state; }
    uint32_t GetStepCount() const { return m_steps; }
    uint32_t GetReleaseCount() const { return m_releases; }

    // The solution after FOUND, from the start to the goal.
    void GetSolution(kxVector<T>& out) const
    {
        out.clear();
        if (m_state != FOUND)
            return;
        for (const Node* n = m_start; n; n = n->child)
        {
            out.push_back(n->data);
            if (n == m_goal)
                break;
        }
    }

private:
    Node* Take(T data)
    {
        const uint32_t i = m_free.front();
        m_free.pop_front();
        Node& n = m_storage[i];
        n.data = data;
        n.g = n.h = n.f = 0.0f;
        n.parent = n.child = nullptr;
        return &n;
    }
    void Free(Node* n)
    {
        m_free.push_back(n->index);
        ++m_releases;
    }
    static bool Greater(const Node* a, const Node* b) { return a->f > b->f; }
    void PushOpen(Node* n)
    {
        m_open.push_back(n);
        std::push_heap(m_open.begin(), m_open.end(), &Greater);
        Index(m_openIndex, n);
    }
    void ReleaseAll(kxVector<Node*>& list)
    {
        for (Node* n : list)
            Free(n);
        list.clear();
        if (&list == &m_open)
            m_openIndex.clear();
        else if (&list == &m_closed)
            m_closedIndex.clear();
    }
    // Which nodes of the open and the closed lists hold a graph node: the node (null when several do)
    // and how many, so that a lookup finds what a walk of the list finds without walking it.
    using ListIndex = std::unordered_map<T, std::pair<Node*, uint32_t>>;
    static void Index(ListIndex& index, Node* n)
    {
        auto& entry = index[n->data];
        entry.first = entry.second == 0 ? n : nullptr;
        ++entry.second;
    }
    static void Unindex(ListIndex& index, Node* n)
    {
        auto it = index.find(n->data);
        if (it == index.end())
            return;
        if (--it->second.second == 0)
            index.erase(it);
        else
            it->second.first = nullptr;
    }
    // The first node of the list holding data, or null.
    static Node* Find(const kxVector<Node*>& list, const ListIndex& index, const T& data)
    {
        auto it = index.find(data);
        if (it == index.end())
            return nullptr;
        if (it->second.first)
            return it->second.first;
        auto at = std::find_if(list.begin(), list.end(), [&data](const Node* o) { return o->data == data; });
        return at != list.end() ? *at : nullptr;
    }

    uint32_t m_budget;
    User m_user;
    kxVector<Node*> m_open;   // min-heap on f
    kxVector<Node*> m_closed; // in order of expansion
    ListIndex m_openIndex, m_closedIndex;
    kxVector<Node> m_storage;
    std::deque<uint32_t> m_free;
    kxVector<Node*> m_successors;
    int32_t m_state = IDLE;
    uint32_t m_steps = 0;
    Node* m_start = nullptr;
    Node* m_goal = nullptr;
    uint32_t m_releases = 0;
    bool m_cancel = false;
};

template <class T>
int32_t AStar<T>::Step()
{
    if (m_state == FOUND || m_state == FAILED)
        return m_state;
    if (m_state != SEARCHING)
        return m_state;
    if (m_open.empty() || m_cancel)
    {
        ReleaseAll(m_open);
        ReleaseAll(m_closed);
        m_state = FAILED;
        return m_state;
    }
    ++m_steps;
    std::pop_heap(m_open.begin(), m_open.end(), &Greater);
    Node* n = m_open.back();
    m_open.pop_back();
    Unindex(m_openIndex, n);

    if (n->data == m_goal->data)
    {
        m_goal->parent = n->parent;
        m_goal->g = n->g;
        m_goal->f = n->f;
        if (n != m_start)
            Free(n);
        Node* child = m_goal;
        for (Node* p = m_goal->parent; p; p = p->parent)
        {
            p->child = child;
            child = p;
        }
        for (Node* o : m_open)
            Free(o);
        m_open.clear();
        m_openIndex.clear();
        for (Node* c : m_closed)
            if (!c->child)
                Free(c);
        m_closed.clear();
        m_closedIndex.clear();
        m_state = FOUND;
        return m_state;
    }

    m_successors.clear();
    const size_t count = Traits::LinkCount(n->data);
    for (size_t i = 0; i < count; ++i)
    {
        T t = Traits::LinkTarget(n->data, i);
        if (!t || !Traits::Accept(t, m_user) || (n->parent && t == n->parent->data))
            continue;
        if (m_free.empty())
        {
            ReleaseAll(m_successors);
            ReleaseAll(m_open);
            ReleaseAll(m_closed);
            Free(n);
            m_state = OUT_OF_NODES;
            return m_state;
        }
        m_successors.push_back(Take(t));
    }

    for (Node* s : m_successors)
    {
        const float g = n->g + Traits::Cost(n->data, s->data, m_user);
        Node* open = Find(m_open, m_openIndex, s->data);
        if (open && !(g < open->g))
        {
            Free(s);
            continue;
        }
        Node* closed = Find(m_closed, m_closedIndex, s->data);
        if (closed && !(g < closed->g))
        {
            Free(s);
            continue;
        }
        if (closed)
        {
            // A cheaper way to an expanded node reopens it. It is updated in place rather than
            // replaced: nodes it already parents keep a valid chain back to the start.
            m_closed.erase(std::find(m_closed.begin(), m_closed.end(), closed));
            Unindex(m_closedIndex, closed);
            Free(s);
            s = closed;
        }
        s->g = g;
        s->parent = n;
        s->h = Traits::Estimate(s->data, m_goal->data);
        s->f = s->g + s->h;
        if (open)
        {
            Unindex(m_openIndex, open);
            Free(open);
            m_open.erase(std::find(m_open.begin(), m_open.end(), open));
            std::make_heap(m_open.begin(), m_open.end(), &Greater);
        }
        PushOpen(s);
    }
    m_successors.clear();
    m_closed.push_back(n);
    Index(m_closedIndex, n);
    return m_state;
}
