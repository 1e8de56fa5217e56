#pragma once
// A debug shape of the debug display (class id 29, shared with the base element): a sphere, cube,
// pyramid or axes of a given size and colour at the node's place. Unlike the base, it answers the
// kind test for 29 and is drawn.
#include "GRAPHIC/GraphicElement/geBase.h"

#include <cstdint>

class mgDraw3D;

class geShape : public geBase
{
public:
    explicit geShape(uint32_t type); // size 37.5, colour 0xFFFFFFFF, no bounding sphere shown

    const char* GetClassName() const override { return "geShape"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return true; }

    // Stores the size (cm) and sets the bounds by type: 0, 6, 7: sphere of radius size / 2 at the
    // origin; 1: radius size; 5: radius 100; any other: radius size / 2 centred size / 2 above the
    // origin. The box is the sphere's centre +- its radius on every axis.
    void SetSize(float size);
    void SetColour(uint32_t argb) { m_colour = argb; }
    void SetShowBoundingSphere(bool on) { m_showSphere = on; }

    // Pass 1 only: the shape through the engine's debug drawer (see DrawShape).
    void Draw(dispPluginList& context) override;
    // The shape at the world position by type: 0 and above 7 a wire sphere of diameter size; 1 a wire
    // cube; 2 a filled cube and 3 a pyramid standing on the position; 4 a pyramid under the node's
    // matrix; 5 axes (red x, green y at 4 times the length, blue z; length the larger of 0.09 x size
    // and 150) in a dark red sphere with a wire cube of 100; 6 a solid sphere; 7 a sphere with a
    // stick of 4 x size up the node's z. Then the world bounding sphere in white when asked for.
    void DrawShape(mgDraw3D& draw);

    float GetSize() const { return m_size; }
    uint32_t GetType() const { return m_type; }
    uint32_t GetColour() const { return m_colour; }
    bool GetShowBoundingSphere() const { return m_showSphere; }

private:
    bool m_showSphere = false;
    float m_size = 0.0f;
    uint32_t m_type;
    uint32_t m_colour = 0xFFFFFFFFu;
};
