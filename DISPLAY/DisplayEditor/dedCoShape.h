#pragma once
// The editor shape component (type 0xB000): the shape drawn for an entity in the designers' views (a
// waypoint's marker, a trigger's volume). Its scene node, a debug shape (geShape) of the type, colour
// and size that the class file's "ENTITY_SHAPE" keys give, is merged under the entity's main node, or
// is the main node of WAYPOINT entities, whose waypoint component it is linked to; it then carries
// the pose of the entity's position component. The editor hides it unless asked to show shapes.
#include "GRAPHIC/GraphicElement/geShape.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

class sbCoWaypoint;
class sgINode;

class dedCoShape : public weComponent
{
public:
    static constexpr uint8_t VERSION = 2;        // block version written
    static constexpr float DEFAULT_SIZE = 37.5f; // cm

    dedCoShape() = default; // no node, no waypoint
    ~dedCoShape() override; // Release

    // Declares "ENTITY_SHAPE" "Shape" (enumeration, 1), "Color" (RGBA, opaque red) and "Size" (f32,
    // 37.5 cm) in the entity's property set, whose class file's values replace them, and makes the
    // shape node of that type, colour and size, its user data the entity; it is the component's node
    // unless one was given before. Setting "Color" or "Size" later changes the node at once.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // The observers go, and the node made by Init is detached and freed.
    void Release() override;
    // BEGIN, version 2, the component's block, then shape type (u32), colour (4 bytes: blue, green,
    // red, alpha) and size (f32), END. Read colour and size are applied to the node (its type stays).
    // A newer version is reported and read with this layout. False when the stream ended first.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned; replaces the node made by Init
    sbCoWaypoint* GetWaypoint() const { return m_waypoint; }
    void SetWaypoint(sbCoWaypoint* waypoint) { m_waypoint = waypoint; } // not owned; null: none
    geShape* GetShape() const { return m_shape.get(); }                 // null before Init
    void SetSize(float size);                                           // cm; the node's bounds follow
    // Detaches the shape node from the node it was merged under (an actor, a model) and returns it,
    // still owned here: whoever frees that parent calls this first, since a parent frees its
    // children. Null before Init.
    sgINode* TakeNodeBack();

private:
    void ApplyColour();
    static bool s_OnColorChanged(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnSizeChanged(const kxString* group, const kxString* name, const void* proposed, void* user);

    uint32_t m_type = 1;
    mgColor m_colour{255, 0, 0, 255};
    float m_size = DEFAULT_SIZE;
    std::unique_ptr<geShape> m_shape; // the node made by Init
    sgINode* m_node = nullptr;        // the shape, or the node given instead
    sbCoWaypoint* m_waypoint = nullptr;
};
