#include "KXLIB/SceneGraph/sgStats.h"

#include "KXLIB/SceneObject/sgGraphic.h"

#include <cstdio>

bool sgStats::NodeStats(sgINode& node, const std::shared_ptr<sgStats>& sink)
{
    if (!sink)
        return true;
    auto a = std::make_shared<sgStatsNode>();
    a->label = node.GetName();
    a->node = &node;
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

    auto b = std::make_shared<sgStatsNode>();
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
    auto& graphic = static_cast<sgGraphic&>(node);
    auto c = std::make_shared<sgStatsNode>();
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
