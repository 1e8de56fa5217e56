#pragma once
// The placement marker of a water wall (class id 37), driven by the water wall display, which writes
// whether it is shown, its two angles (radians) and its scales directly. Culled as a graphic; drawn
// whenever culling left it in view.
#include "GRAPHIC/GraphicElement/geMarkerMesh.h"
#include "KXLIB/SceneObject/sgGraphic.h"

class sgIActionDepthFirst;

class geWaterWallSelection : public sgGraphic
{
public:
    static constexpr int32_t CLASS_ID = 37;
    static constexpr const char* MESH = "Data/Gfx/Interface/WaterWall_Selection.mesh";
    static constexpr uint32_t VALID_COLOUR = 0xFF0000FFu;   // opaque blue
    static constexpr uint32_t INVALID_COLOUR = 0xFFFF0000u; // opaque red

    // Not shown, not valid; its own instance of the marker mesh with shaders of its own, no shadows,
    // a bounding sphere of radius 0 at the origin.
    geWaterWallSelection();

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geWaterWallSelection"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return true; }

    // Stores whether the placement is valid and tints the marker (texture factor of passes 0 and 1:
    // blue when valid, red when not); false, nothing changed, when it was already the value.
    bool SetValid(bool valid);
    // Nothing unless shown; else the mesh scaled by (1, scale y, scale z), tilted about x, then
    // turned about z, at the node's world position, lit by the sun.
    void Draw(dispPluginList& context) override;
    // The matrix the mesh is drawn with.
    mmMatrix44 GetMarkerMatrix();
    bool IsValid() const { return m_valid; }

    // Culling of id 37: the graphic culling.
    static bool ActionCulling(sgINode& node, sgIActionDepthFirst& action);

    bool shown = false;
    float angleX = 0.0f; // radians
    float angleZ = 0.0f; // radians
    float scaleY = 1000.0f;
    float scaleZ = 1000.0f;

private:
    bool m_valid = false;
    geMarkerMesh m_mesh;
};
