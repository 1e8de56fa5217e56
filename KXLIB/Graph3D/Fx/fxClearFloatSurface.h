#pragma once
// Clears the current target's viewport to a colour of four floats (beyond 0..1 on float targets)
// with the effect file "Data/Shader/ClearFloatSurface.fx", whose passes read the colour from their
// parameter "ClearColor". Without the file nothing is built and rendering draws nothing.
#include "KXLIB/Graph3D/Fx/fxHLSL.h"
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"

#include <memory>

class mgVBDx;

class fxClearFloatSurface : public fxHLSL
{
public:
    static constexpr const char* EFFECT_FILE = "Data/Shader/ClearFloatSurface.fx";
    static constexpr float DEFAULT_COLOUR = 1.8446743e19f; // each component

    // The default colour; when the file exists (and a device does): the effect, the declaration
    // POSITIONT FLOAT4, a dynamic 4-vertex fan and a pass without culling or depth.
    fxClearFloatSurface();
    ~fxClearFloatSurface() override;

    // "ClearColor" = the colour; effect pass i over the current viewport (pre-transformed quad).
    void RenderPass(int32_t pass) override;

    void SetColor(const float colour[4]);
    const float* GetColor() const { return m_colour; }
    bool IsBuilt() const { return m_quad != nullptr; } // the file was found and the quad made

private:
    float m_colour[4] = {DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR};
    std::shared_ptr<mgVBDx> m_quad;
    mgVBDeclaration m_declaration;
};
