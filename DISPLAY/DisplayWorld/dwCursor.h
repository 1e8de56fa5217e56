#pragma once
// The world cursors' base: a cursor knows the level scene (graph engine and root node) and hears of the
// frame time. The builder and life cursors are placeholders that the cursor manager makes and releases.
class sgGraphEngine;
class sgINode;

class dwCursor
{
public:
    virtual ~dwCursor() = default;

    virtual void Init(sgGraphEngine* graph, sgINode* root) // stores both
    {
        m_graph = graph;
        m_root = root;
    }
    virtual void Reset() {}
    virtual void Update(const float* /*seconds*/) {}

    sgGraphEngine* GetGraphEngine() const { return m_graph; }
    sgINode* GetRootNode() const { return m_root; }

protected:
    sgINode* m_root = nullptr;
    sgGraphEngine* m_graph = nullptr;
};

class dwCursorBuilder : public dwCursor
{
public:
    void Init(sgGraphEngine*, sgINode*) override {}
    void OnGrab(sgINode* /*node*/, float /*size*/) {}
};

class dwCursorLife : public dwCursor
{
public:
    void OnGrab(sgINode* /*node*/, float /*size*/) {}
};
