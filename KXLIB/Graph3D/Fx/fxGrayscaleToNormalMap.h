#pragma once
// Turns a grayscale image into a normal map: from the left, right, lower and upper neighbours of each
// texel, dx = left - right and dy = above - below (red and green), z = 1 - dx² - dy², and the output
// (dx + 0.5, dy + 0.5, z, z). Its input is the destination; the source is a render target or a
// texture. Needs pixel shader 1.1: below it Init makes nothing and Render must not be called (the
// post-effect engine's procedure checks).
#include "KXLIB/Graph3D/Fx/fxLayer.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

class fxGrayscaleToNormalMap : public fxLayer
{
public:
    static constexpr const char* PIXEL_SHADER_NAME = "fxGrayscaleToNormalMap";
    static constexpr const char* PIXEL_SHADER_SOURCE =
        "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nsub    r0, t0, t1\nsub    r1, t3, t2\nmul\tt0, r0, c0\n"
        "mad\tr0, r1, c1, t0\nmul_x2 t1, r0, r0\ndp3_d2 r1, 1-t1, c2\nadd\tr0, r0, c3\nmad\tr0, r1, c4, r0\n";

    // With pixel shader 1.1: POSITIONT FLOAT4 and four TEXCOORD FLOAT2, the quad, the shader and its program.
    void Init() override;
    // The base shader, then stages 0 to min(4, device stages) - 1 reading their own coordinate set,
    // colour and alpha the texture factor (what the fixed function would draw).
    void CreateShader() override;
    // Begins the destination, renders its viewport, ends it, and drops destination and source.
    void Render() override;
    // Base coordinates from the destination's half texel; set 0 one texel left, set 1 one right, set 2
    // one below, set 3 one above.
    void FillQuad(float x, float y, float width, float height) override;
    // Pass 0; the texture source (else the target source) on stages 0 to 3; c0 to c4 of the program.
    void BindInputs() override;
    void SetupPixelShader() override;

    void SetSource(const std::shared_ptr<fxRenderTarget>& source) { m_targetSource = source; }
    void SetTextureSource(const mgTextureDxPtr& source) { m_textureSource = source; }
    const std::shared_ptr<fxRenderTarget>& GetSource() const { return m_targetSource; }

private:
    mgTextureDxPtr m_textureSource;
    std::shared_ptr<fxRenderTarget> m_targetSource;
};
