/*
 * Describes scene nodes as text records and hands them to a sink. The callbacks build on each
 * other: MeshStats calls GraphicStats, which calls NodeStats, so the general records reach the
 * sink before the specific ones. A mesh thus yields four top-level records: its name, Matrix,
 * Graphic and Mesh. The records keep plain pointers to their node and must not be used to reach it
 * once it is gone.
 */
#include "KXLIB/SceneGraph/sgStats.h"

#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgMesh.h"

#include <cstdio>

bool sgStats::NodeStats(sgINode& node, const std::shared_ptr<sgStats>& sink)
{
    // Without a sink nothing is recorded, but the answer stays true so that the children are still
    // visited.
    if (!sink)
        return true;
    auto a = kxMakeHeapShared<sgStatsNode>(kxHEAP_DEFAULT);
    a->label = node.GetName();
    a->node = &node;
    // The longest text is 10 characters of label and 11 of a negative 32-bit number, 22 bytes with
    // the terminator.
    char count[32];
    std::snprintf(count, sizeof(count), "NbChild : %d", static_cast<int>(node.GetChildCount()));
    a->text = "Class : ";
    a->text += node.GetClassName();
    a->text += "\n";
    a->text += count;
    a->text += "\nFather : ";
    a->text += node.GetParent() ? node.GetParent()->GetName().GetText() : "<None>";
    a->text += "\n";
    sink->AddStatsNode(a);

    auto b = kxMakeHeapShared<sgStatsNode>(kxHEAP_DEFAULT);
    b->label = "Matrix";
    b->node = &node;
    b->text = "Local Matrix : \n";
    node.GetLocalMatrix().Dump(b->text);
    b->text += "\nGlobal Matrix : \n";
    node.GetWorldMatrix().Dump(b->text);
    b->text += "\n";
    sink->AddStatsNode(b);
    return true;
}

bool sgStats::GraphicStats(sgINode& node, const std::shared_ptr<sgStats>& sink)
{
    NodeStats(node, sink);
    if (!sink)
        return true;
    // The cast is unchecked, so this callback may only be set for classes derived from sgGraphic.
    auto& graphic = static_cast<sgGraphic&>(node);
    auto c = kxMakeHeapShared<sgStatsNode>(kxHEAP_DEFAULT);
    c->label = "Graphic";
    c->icon = "data/texture/graphic.ico";
    c->node = &node;
    char text[96];
    std::snprintf(text, sizeof(text), "Hidden: %d\nShadow:\n\tCast:%d\n\tReceive:%d", graphic.IsHidden() ? 1 : 0,
                  graphic.GetCastShadow() ? 1 : 0, graphic.GetReceiveShadow() ? 1 : 0);
    c->text = text;
    sink->AddStatsNode(c);
    return true;
}

namespace
{
// Makes a record with an empty text; the caller fills it in and decides whether it goes to the
// sink or under another record.
std::shared_ptr<sgStatsNode> Record(sgINode& node, const char* label, const char* icon)
{
    auto record = kxMakeHeapShared<sgStatsNode>(kxHEAP_DEFAULT);
    record->label = label;
    record->icon = icon;
    record->node = &node;
    return record;
}
} // namespace

bool sgStats::MeshStats(sgINode& node, const std::shared_ptr<sgStats>& sink)
{
    GraphicStats(node, sink);
    if (!sink)
        return true;
    auto mesh = Record(node, "Mesh", "data/texture/mesh.ico");
    // A node whose mesh was never made has nothing more to tell.
    if (const std::shared_ptr<mshMesh>& drawn = static_cast<sgMesh&>(node).GetMesh())
    {
        auto vertex = Record(node, "Vertex", "data/texture/mesh.ico");
        drawn->GetStats(vertex->text);
        mesh->children.push_back(vertex);
        // Each dump becomes a child after Vertex, so two shaders give Mesh three children.
        kxVector<kxString> dumps;
        drawn->GetShaderDumps(dumps);
        for (const kxString& dump : dumps)
        {
            auto shader = Record(node, "Shader", "data/texture/node.ico");
            shader->text = dump;
            mesh->children.push_back(shader);
        }
    }
    // Handed over last, so the sink receives the record with its children already attached.
    sink->AddStatsNode(mesh);
    return true;
}

bool sgStats::DummyStats(sgINode& node, const std::shared_ptr<sgStats>& sink)
{
    NodeStats(node, sink);
    if (sink)
        sink->AddStatsNode(Record(node, "Dummy", "data/texture/mesh.ico"));
    return true;
}
