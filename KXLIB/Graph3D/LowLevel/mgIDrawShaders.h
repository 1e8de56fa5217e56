#pragma once
// The shaders that the device layer's own drawing runs: the screen-space drawer's coloured and
// textured shaders (mgDraw2D), the world-space drawer's line, solid and wire shaders (mgDraw3D) and
// the text shader of the fonts (mgFontCtrl). Shaders and their
// passes live in a module above this one; the engine's frame logic (mgIEngineFrame) makes them in
// the device's shader bank and runs their pass through the render-state cache. The device layer
// holds them by shared pointer only. Main thread only.
#include <cstdint>
#include <memory>

class shdShader;
struct mgColor;

class mgIDrawShaders
{
public:
    enum Kind : int32_t
    {
        COLOUR_2D,  // the screen-space drawer's lines and polygons: vertex colour, blended, unlit
        TEXTURE_2D, // its textured rectangles: texture times vertex colour
        TEXT,       // the fonts' texts: alpha-tested, blended, unlit, point-sampled
        LINE_3D,    // the world-space drawer's lines and triangles: vertex colour, blended, unlit
        SOLID_3D,   // its solid mesh shapes: lit by their material's emissive colour alone, opaque
        WIRE_3D,    // its wire-frame mesh shapes: the same as wire frames, no culling
    };

    // A new shader of the kind, entered in the device's shader bank under a unique name made from
    // "DefaultShaderObject"; null when it cannot be made.
    virtual std::shared_ptr<shdShader> MakeShader(Kind kind) = 0;
    // Runs pass 0 of the shader through the render-state cache.
    virtual void RunPass(shdShader& shader) = 0;
    // Sets the emissive colour of the material of the shader's pass 0 (each byte / 255).
    virtual void SetEmissive(shdShader& shader, const mgColor& colour) = 0;

protected:
    ~mgIDrawShaders() = default; // not deleted through this interface
};
