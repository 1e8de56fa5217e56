#pragma once
// An image-space effect: one quad in screen pixels (pre-transformed positions) drawn with a one-pass
// shader that reads a render target as a texture. The base layer copies its input; the blur, the
// post-process layers and the game's frame composers derive from it and replace some of the virtual
// operations below. Texture coordinates are shifted by half a texel of the texture read, so that on
// a quad covering a target of the same size every pixel reads exactly its own texel.
//
// Init (once, with a device) builds the vertex declaration, the quad and the shader. A layer keeps its
// last input until the next call replaces it. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"

#include <cstdint>
#include <memory>

class fxRenderTarget;
class mgVBDx;
class shdPass;
class shdShader;

class fxLayer
{
public:
    static constexpr uint32_t PIXEL_SHADER_1_1 = 0xFFFF0101;

    fxLayer() = default;
    fxLayer(const fxLayer&) = delete;
    fxLayer& operator=(const fxLayer&) = delete;

    // Declaration POSITIONT FLOAT4, COLOR D3DCOLOR, TEXCOORD FLOAT2 (28 bytes), then CreateQuad, then
    // CreateShader. Without a device nothing is made (the layer then draws nothing).
    virtual void Init();
    // One pass: no culling, no depth test or write, the texture copied (SELECTARG1 TEXTURE for colour
    // and alpha), blending ONE / ZERO, no alpha test, lighting or specular, MIPFILTER LINEAR on every
    // stage; with pixel shader 1.1 the program "fxLayerPixelShader" (tex t0, mov r0, t0).
    virtual void CreateShader();
    // Four vertices of the declaration's size: dynamic, write-only, triangle fan. Nothing without a
    // vertex-buffer manager.
    virtual void CreateQuad();
    virtual void BeginTarget(); // input.Begin(1, 1, 1)
    virtual void EndTarget();   // input.End
    // input = source; destination.Begin(1, 1, 1); Render; destination.End.
    virtual void Apply(const std::shared_ptr<fxRenderTarget>& destination, const std::shared_ptr<fxRenderTarget>& source);
    // The quad over a rectangle of the current target (pixels): FillQuad, BindInputs, DrawQuad; the
    // device is left without a pixel program. Nothing without a quad or a shader.
    virtual void RenderRect(float x, float y, float width, float height);
    // RenderRect over the device's current viewport.
    virtual void Render();
    virtual ~fxLayer();
    // Vertices in fan order (x, y), (x + w, y), (x + w, y + h), (x, y + h), z 0 and rhw 1, texture
    // coordinates (g, h') to (g + 1, h' + 1) with (g, h') the input's half texel; colour white.
    virtual void FillQuad(float x, float y, float width, float height);
    virtual void BindInputs(); // pass 0 begun, input on stage 0
    virtual void DrawQuad();   // the quad on stream 0 with its declaration, 2 primitives from vertex 0
    // Hooks of the derived layers: their pixel programs from the bank, and their program constants.
    // Nothing here.
    virtual void SetupPixelShader() {}
    virtual void SetShaderConstants() {}

    void SetInput(const std::shared_ptr<fxRenderTarget>& input) { m_input = input; }
    const std::shared_ptr<fxRenderTarget>& GetInput() const { return m_input; }
    const std::shared_ptr<mgVBDx>& GetQuad() const { return m_quad; }
    uint32_t GetVertexSize() const { return m_vertexSize; }
    const std::shared_ptr<shdShader>& GetShader() const { return m_shader; }
    mgVBDeclaration& GetDeclaration() { return m_declaration; }

    // Whether the engine's device runs pixel shader 1.1 or later (false without an engine).
    static bool s_HasPixelShader11();

protected:
    // Writes the quad: positions as FillQuad; every colour element k of the declaration gets
    // colours[k] (white beyond `colourCount`); texture set s gets the base coordinates from (u0, v0)
    // moved by offsets[s] (no move beyond `setCount`).
    void WriteQuad(float x, float y, float width, float height, float u0, float v0, const float (*offsets)[2],
                   uint32_t setCount, const uint32_t* colours, uint32_t colourCount);
    // For the layers drawn by one program of their own: the declaration POSITIONT FLOAT4 then `sets`
    // TEXCOORD FLOAT2, the quad, the base shader (fxLayer's, not an override), and in its pass 0 the
    // program (name, ps.1.x source) with stage s reading coordinate set s. Null without a device.
    std::shared_ptr<shdPass> InitProgramQuad(uint8_t sets, const char* programName, const char* programSource);
    // Begins pass 0 of the shader (states, program, stages); false without one.
    bool BeginPass0() const;
    // Pixel-shader constants from register `start` (nothing without a device).
    static void SetConstants(uint32_t start, const float* values, uint32_t count);

    std::shared_ptr<fxRenderTarget> m_input;
    std::shared_ptr<mgVBDx> m_quad;
    uint32_t m_vertexSize = 0;
    std::shared_ptr<shdShader> m_shader;
    mgVBDeclaration m_declaration;
};
