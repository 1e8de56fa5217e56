#pragma once
// A grayscale tint of its input: the luminance (dot product of the colour with the weights carried by
// the vertex colour 0x00A6BF99) times four times the tint colour, or with `inverse` one minus that,
// saturated. Below pixel shader 1.1 the fixed function multiplies the frame by the biased luminance
// (blending DESTCOLOR / ZERO).
#include "KXLIB/Graph3D/Fx/fxLayer.h"

class shdPixelShader;

class fxTintLayer : public fxLayer
{
public:
    static constexpr uint32_t LUMINANCE_WEIGHTS = 0x00A6BF99; // COLOR 0 of every vertex
    static constexpr uint32_t HALF_GREY = 0x80808080;         // COLOR 1 of every vertex
    static constexpr const char* TINT_NAME = "GrayScaleTint";
    static constexpr const char* TINT_SOURCE = "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4 r0, r0, c0\n";
    static constexpr const char* INVERSE_NAME = "GrayScaleTintInv";
    static constexpr const char* INVERSE_SOURCE = "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4_sat r0, r0, c0\nmov r0, 1-r0\n";

    // POSITIONT FLOAT4, COLOR 0 and COLOR 1 D3DCOLOR, TEXCOORD FLOAT2 (32 bytes), the quad, the shader,
    // the programs. Without a device nothing.
    void Init() override;
    // The base shader; without pixel shader 1.1 blending DESTCOLOR / ZERO; no specular; stage 0
    // colour SPECULAR + TEXTURE × SPECULAR, alpha the texture; stage 1 colour DOTPRODUCT3 of CURRENT
    // and DIFFUSE, alpha CURRENT; the texture factor the tint colour.
    void CreateShader() override;
    // Base coordinates; COLOR 0 the luminance weights, COLOR 1 half grey.
    void FillQuad(float x, float y, float width, float height) override;
    // The pass's texture factor = the tint colour; the base binding; with pixel shader 1.1 c0 = the tint
    // colour / 255 and the inverse or the tint program set on the device.
    void BindInputs() override;
    // With pixel shader 1.1: both programs from the pixel-shader bank, assembled when missing.
    void SetupPixelShader() override;

    // The tint colour as a D3DCOLOR (0xAARRGGBB; default 0xFF404040).
    void SetColor(uint32_t colour) { m_colour = colour; }
    uint32_t GetColor() const { return m_colour; }
    void SetInverse(bool inverse) { m_inverse = inverse ? 1 : 0; }
    bool GetInverse() const { return m_inverse != 0; }

private:
    uint32_t m_colour = 0xFF404040;
    uint8_t m_inverse = 0;
    std::shared_ptr<shdPixelShader> m_tint;
    std::shared_ptr<shdPixelShader> m_tintInverse;
};
