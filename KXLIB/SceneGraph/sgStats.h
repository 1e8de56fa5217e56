#pragma once
// Statistics records of a scene for inspection tools: the statistics action turns each visited node
// into records (a label, an icon file, a text of "\n"-separated lines and the node described) and
// hands them, parents before children, to a sink. The engine's container is such a sink: it keeps
// the records as children of its root record; a scene-graph view derives to show them instead.
// Records live on the default heap.
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <memory>

class sgINode;

class sgStatsNode
{
public:
    sgStatsNode() : icon("data/texture/node.ico") {}
    virtual ~sgStatsNode() = default;

    uint32_t handle = 0; // the viewer's
    kxString icon;
    kxString label;
    kxString text;
    sgINode* node = nullptr; // described, not owned
    std::shared_ptr<void> viewerData;
    kxVector<std::shared_ptr<sgStatsNode>> children;
};

class sgStats
{
public:
    virtual ~sgStats() = default;
    // Takes one record; here it joins the root record's children (the root made on first use).
    virtual void AddStatsNode(const std::shared_ptr<sgStatsNode>& record)
    {
        if (!m_root)
            m_root = kxMakeHeapShared<sgStatsNode>(kxHEAP_DEFAULT);
        m_root->children.push_back(record);
    }
    const std::shared_ptr<sgStatsNode>& GetRoot() const { return m_root; }

    // The statistics callbacks of the plain node (records "name" and "Matrix") and of the graphic
    // (those, then "Graphic"): each hands its records to the action's sink; true.
    static bool NodeStats(sgINode& node, const std::shared_ptr<sgStats>& sink);
    static bool GraphicStats(sgINode& node, const std::shared_ptr<sgStats>& sink);
    // A mesh: the graphic's records, then "Mesh" holding "Vertex" (faces and vertices) and one
    // "Shader" per shader with its dump. A dummy: the node's records, then "Dummy". Both true.
    static bool MeshStats(sgINode& node, const std::shared_ptr<sgStats>& sink);
    static bool DummyStats(sgINode& node, const std::shared_ptr<sgStats>& sink);

private:
    std::shared_ptr<sgStatsNode> m_root;
};
