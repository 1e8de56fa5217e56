#pragma once
// The water-bomber target marker (class id 40): an actor that the play cursor puts at the picked
// point while air support is being aimed. It is always in view while shown, never picked, and its
// animation (the mesh turning on itself) advances only when the fire-station manager steps it.
#include "GRAPHIC/GraphicElement/geMarkerMesh.h"
#include "KXLIB/SceneObject/sgActor.h"

class sgIActionDepthFirst;

class geCanadairSelection : public sgActor
{
public:
    static constexpr int32_t CLASS_ID = 40;

    static constexpr const char* MESH = "Data/Gfx/Interface/Target_WaterStrike.mesh";
    static constexpr const char* MOTION = "data/gfx/interface/Target_WaterStrike.anim";

    // Animation time 0; the marker mesh loaded, the marker motion (from the engine's motion bank)
    // queued on layer 0; no shadows, a bounding sphere of radius 0 at the origin.
    geCanadairSelection();

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geCanadairSelection"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    // Not an actor for the kind test: only 40, the graphic and the node.
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return true; }

    // Adds the elapsed seconds to the animation time, then plays the actor at that time (ms).
    void AdvanceAnimation(const float& elapsed);
    float GetAnimationTime() const { return m_time; } // seconds
    // The marker mesh at the actor's (animated) world matrix, lit by the sun.
    void Draw(dispPluginList& context) override;
    const geMarkerMesh& GetMarkerMesh() const { return m_mesh; }

    // Culling of id 40: in view; the subtree is not culled.
    static bool ActionCulling(sgINode& node, sgIActionDepthFirst& action);

private:
    float m_time = 0.0f;
    geMarkerMesh m_mesh;
};
