#pragma once
// Pixel-shader programs of the ps.1.0 to ps.1.3 assembly, translated at load into the body of a
// GLSL 330 fragment program that runs behind the device's fixed-function vertex program.
//
// Accepted: `tex tN`, `texbem tN, tM` (u' = u + m00 du + m10 dv, v' = v + m01 du + m11 dv, the matrix
// from stage N's BUMPENVMAT states, du dv the red and green of tM), `mov add sub mul mad lrp dp3`,
// instruction modifiers `_x2 _x4 _d2 _sat`, source modifiers `-x`, `1-x`, `x_bx2`, `x_bias` and the
// alpha replicate `.a` / `.aaaa`, destination masks `.rgb`, `.a`, `.rgba`, the co-issue `+`, comments
// after `;` or `//`. Registers t0-t3, r0-r1, v0 (diffuse), v1 (specular), c0-c7. Every instruction
// result is clamped to [-1, 1] (to [0, 1] with `_sat`), r0 to [0, 1] at the output.
// Vertex-shader and ps.2.0 (or later) assembly is refused: those programs come as GLSL 330 text
// (pl3DCreateGlslPixelShader, pl3DCreateVertexShader) and are linked at the draw with the other
// half, theirs or the fixed function's. Their interface: vertex inputs named by their semantic
// (`in vec3 POSITION;`, NORMAL, COLOR0, TEXCOORD0..7, TANGENT, ...), the outside constants as `c[]`
// (declared by the device: the vertex constants in a vertex program, the pixel constants in a pixel
// one), stage N's texture as `uStageN` (declared by the program, 2D or cube), the colour left in
// `out vec4 oColor`. A vertex program drawn with the fixed-function pixel side may write vDiffuse,
// vSpecular, vFogDepth and vStageN; what it does not declare is given a default (white diffuse,
// the rest zero).
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t pl3DPS_MAX_TEXTURES = 4;
constexpr uint32_t pl3DPS_CONSTANTS = 8;
constexpr size_t pl3DPS_MAX_SOURCE = 16384; // bytes of assembly text accepted
constexpr uint32_t pl3DGLSL_VS_CONSTANTS = 96; // c[] of a GLSL vertex program
constexpr uint32_t pl3DGLSL_PS_CONSTANTS = 32; // c[] of a GLSL pixel program

struct pl3DShaderCode
{
    // The fragment body. It reads vStageN (the stage's coordinates after the stage's coordinate
    // generation and transform), vDiffuse, vSpecular, uPSConst[8] and uBumpEnv[N] = (m00, m01, m10,
    // m11), samples through psTexN(vec4 coordinates), and leaves the colour in `psColor`.
    std::string body;
    uint32_t textureMask = 0; // bit N: stage N's coordinates and sampler are used
    uint32_t instructions = 0;
};

// The translation; false with a message ("line 3: unknown instruction 'foo'") on a fault.
bool pl3DTranslatePixelShader(const char* source, size_t length, pl3DShaderCode& out, std::string& error);

// A pixel program held by the device (SetPixelShader takes it): translated from ps.1.x, or a GLSL
// fragment program. Reference counted.
class pl3DPixelShader
{
public:
    explicit pl3DPixelShader(const pl3DShaderCode& code);
    explicit pl3DPixelShader(std::string glsl); // textureMask: the stages whose uStageN it names
    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release(); // 0 destroys it
    const pl3DShaderCode& GetCode() const { return m_code; }
    uint32_t GetSerial() const { return m_serial; } // never 0, never reused in a run
    bool IsGlsl() const { return !m_glsl.empty(); }
    const std::string& GetGlsl() const { return m_glsl; }

private:
    ~pl3DPixelShader() = default;
    pl3DShaderCode m_code;
    std::string m_glsl;
    uint32_t m_refs = 1;
    uint32_t m_serial;
};

// A GLSL vertex program held by the device (SetVertexShader takes it). Reference counted.
class pl3DVertexShader
{
public:
    explicit pl3DVertexShader(std::string glsl);
    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release(); // 0 destroys it
    const std::string& GetGlsl() const { return m_glsl; }
    uint32_t GetSerial() const { return m_serial; } // never 0, never reused in a run (shared with pixel programs)

private:
    ~pl3DVertexShader() = default;
    std::string m_glsl;
    uint32_t m_refs = 1;
    uint32_t m_serial;
};

// Whether the text is GLSL (its first word, after blanks, is "#version").
bool pl3DIsGlsl(const char* source, size_t length);
// True when the program text names the identifier as a whole word.
bool pl3DNamesIdentifier(const std::string& text, const std::string& name);
// GLSL programs; pl3DERR_INVALIDCALL with a message when the text is not GLSL or too long. Compile
// and link faults are reported when first drawn.
pl3DResult pl3DCreateGlslPixelShader(const char* source, size_t length, pl3DPixelShader** out, std::string* error);
pl3DResult pl3DCreateVertexShader(const char* source, size_t length, pl3DVertexShader** out, std::string* error);

// D3DXAssembleShader's place: a pixel shader from its assembly text; pl3DERR_INVALIDCALL with the
// message in `error` (when given) when the text does not translate.
pl3DResult pl3DXAssembleShader(const char* source, size_t length, pl3DPixelShader** out, std::string* error);
