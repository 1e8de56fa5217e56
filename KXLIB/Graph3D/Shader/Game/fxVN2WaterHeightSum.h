#pragma once
// The water's wave heights: one quad over the current target that adds two samples of height maps,
// each read through its own texture matrix, so that two scrolling copies of the water's bump map sum
// into one height image (the water loader turns it into the normal map the water samples). Needs
// pixel shader 1.1: below it Init makes nothing and Render draws nothing. Main thread only.
#include "KXLIB/Graph3D/Fx/fxLayer.h"
#include "KXLIB/math/mmMatrix44.h"

class mgTextureDx;

class fxVN2WaterHeightSum : public fxLayer
{
public:
    static constexpr const char* PIXEL_SHADER_NAME = "fxVN2WaterHeightSum";
    static constexpr const char* PIXEL_SHADER_SOURCE = "ps.1.1\ntex t0\ntex t1\nadd r0,t0,t1\n";
    // The half texel of the 256-texel targets the waves are drawn into.
    static constexpr float HALF_TEXEL = 1.0f / 512.0f;

    fxVN2WaterHeightSum();

    // With pixel shader 1.1: POSITIONT FLOAT4, TEXCOORD0 FLOAT2, TEXCOORD1 FLOAT2, the quad, the base
    // shader with stages 0 and 1 wrapping (the waves scroll past the map's edges) and the program.
    void Init() override;
    void SetupPixelShader() override;
    // Corners in fan order; each corner's unit-square coordinate moved by the half texel, then set 0
    // transformed by matrix A and set 1 by matrix B (as 2D points with the translation row).
    void FillQuad(float x, float y, float width, float height) override;
    // Pass 0 only: Render binds the two sources.
    void BindInputs() override;

    // The sum of a (through matA) and b (through matB) over the device's current viewport.
    void Render(const std::shared_ptr<mgTextureDx>& a, const mmMatrix44& matA, const std::shared_ptr<mgTextureDx>& b,
                const mmMatrix44& matB);
    using fxLayer::Render;

    const mmMatrix44& GetMatrixA() const { return m_matA; }
    const mmMatrix44& GetMatrixB() const { return m_matB; }

private:
    mmMatrix44 m_matA;
    mmMatrix44 m_matB;
};
