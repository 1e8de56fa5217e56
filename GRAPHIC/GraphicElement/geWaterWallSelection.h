#pragma once
// The placement marker of a water wall (class id 37), driven by the water wall display, which writes
// whether it is shown, its two angles (radians) and its scales directly. Culled as a graphic; drawn
// whenever culling left it in view.
#include "KXLIB/SceneObject/sgGraphic.h"

class sgIActionDepthFirst;

class geWaterWallSelection : public sgGraphic
{
public:
    static constexpr int32_t CLASS_ID = 37;

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geWaterWallSelection"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return true; }

    // Stores whether the placement is valid; false when it was already the value.
    bool SetValid(bool valid);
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
};
