#pragma once
// One pass of a streak: four taps of its source along a direction, at 0, 0.33, 0.66 and 1 times the
// offset (in half texels). It initialises and binds as the blur layer, so it draws with the blur's
// program and constants: the four tap weights are kept, and the weighted program with its constants
// (SetupPixelShader, SetShaderConstants) exists without any drawing path selecting it.
#include "KXLIB/Graph3D/Fx/fxBlurLayer.h"

class fxStreaksLayer : public fxBlurLayer
{
public:
    static constexpr const char* PIXEL_SHADER_NAME = "fxStreaksPixelShader";
    static constexpr const char* PIXEL_SHADER_SOURCE = "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nmul r0, t0, c0\n"
                                                       "mad r0, t1, c1, r0\nmad r0, t2, c2, r0\nmad r0, t3, c3, r0\n";

    // Base coordinates from the source's half texel (no spread); with m, k = offset × the half texel,
    // set 0 in place, sets 1, 2, 3 moved by 0.33, 0.66 and 1 times (m, k).
    void FillQuad(float x, float y, float width, float height) override;
    // The weighted program on pass 0 (not called by the drawing path).
    void SetupPixelShader() override;
    // c0 to c3 = each weight / the sum of the four, in all four components (not called by the drawing path).
    void SetShaderConstants() override;

    void SetOffset(float x, float y) { m_offset[0] = x, m_offset[1] = y; }
    const float* GetOffset() const { return m_offset; }
    void SetWeights(const float weights[4]);
    const float* GetWeights() const { return m_weights; }

private:
    float m_offset[2] = {1.0f, 1.0f};
    float m_weights[4] = {30.0f, 15.0f, 10.0f, 5.0f};
};
