#pragma once
// The fixed-function emulation: what of the device's states changes the generated code, the GLSL 330
// vertex and fragment pair made for it, and the cache of linked programs keyed by it. Values
// (matrices, lights, material, factors, fog, the alpha reference) are not part of the key: they sit
// in the uniform block laid out by pl3DUniforms.
#include <cstdint>
#include <string>
#include <unordered_map>

// Attribute locations of the vertex elements.
enum : uint32_t
{
    pl3DATTR_POSITION = 0, pl3DATTR_NORMAL = 1, pl3DATTR_DIFFUSE = 2, pl3DATTR_SPECULAR = 3, pl3DATTR_TEXCOORD0 = 4,
    pl3DATTR_BLENDWEIGHT = 12, pl3DATTR_BLENDINDICES = 13, pl3DATTR_PSIZE = 14,
};

struct pl3DStageKey
{
    uint8_t colorOp, colorArg0, colorArg1, colorArg2;
    uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint8_t resultTemp;   // the stage writes TEMP instead of CURRENT
    uint8_t textureKind;  // 0 none bound, 1 2D, 2 cube, 3 2D of a depth format (compared)
    uint8_t coordSet;     // the vertex's texture coordinate set
    uint8_t coordGen;     // 0 pass-through, 1 camera-space normal, 2 position, 3 reflection vector
    uint8_t transformCount; // 0: no texture transform; else the coordinates kept (1 to 4)
    uint8_t projected;
};

// Every byte counts in the key: build it zeroed, then fill what applies.
struct pl3DProgramKey
{
    uint8_t pretransformed;
    uint8_t hasNormal, hasDiffuse, hasSpecular;
    uint8_t texCoordSize[8]; // floats of each coordinate set the vertices carry; 0: none
    uint8_t lighting;
    uint8_t lightType[8];    // of the first enabled lights in index order, 0 after the last
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource; // 0 material, 1 diffuse, 2 specular
    uint8_t specularEnable, localViewer, normalizeNormals;
    uint8_t fogEnable, fogMode, fogPerPixel, rangeFog; // fogMode 0 with fogEnable: the specular alpha
    uint8_t alphaFunc;       // 0: no alpha test; else the comparison
    uint8_t stageCount;
    pl3DStageKey stages[8];
    uint32_t pixelShader;    // serial of the translated pixel program in place of the stages' operations; 0: none
    uint32_t vertexShader;   // serial of the GLSL vertex program in place of the generated one; 0: none
};

// The uniform block, std140, as both shaders declare it.
struct pl3DUniforms
{
    float worldView[16];    // rows
    float normalMatrix[16]; // inverse transpose of worldView's 3 x 3, rows
    float worldViewProj[16];
    float texture[8][16];
    float viewport[4];      // x, y, width, height in pixels
    float depth[4];         // minZ, maxZ
    float textureFactor[4];
    float stageConstant[8][4];
    float fogColor[4];
    float fog[4];           // start, end, density, alpha reference (0 to 255)
    float ambient[4];
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower[4];
    float lights[8][7][4];  // diffuse, specular, ambient, position, direction (camera space),
                            // (range, falloff, cos theta/2, cos phi/2), (attenuation 0, 1, 2, -)
};

class pl3DProgramCache
{
public:
    pl3DProgramCache() = default;
    ~pl3DProgramCache(); // deletes the programs (the context must be current)
    // The program for a key, made on a miss; 0 when it does not compile or link (reported once).
    // `pixel`: the translated pixel program the key's pixelShader names (null without one).
    // `vertexGlsl`, `pixelGlsl`: a pass's GLSL programs in place of the generated halves (the key's
    // vertexShader and pixelShader name them).
    uint32_t Get(const pl3DProgramKey& key, const struct pl3DShaderCode* pixel = nullptr,
                 const std::string* vertexGlsl = nullptr, const std::string* pixelGlsl = nullptr);
    uint64_t Misses() const { return m_misses; }
    uint32_t Count() const { return uint32_t(m_programs.size()); }

    // The generated sources, for reports and tests.
    static std::string VertexSource(const pl3DProgramKey& key);
    static std::string FragmentSource(const pl3DProgramKey& key, const struct pl3DShaderCode* pixel = nullptr);
    static std::string Describe(const pl3DProgramKey& key); // the key in hex, for reports
    // A pass's GLSL programs as compiled: the device's declarations (c[], the defaults of the
    // fixed-function varyings a vertex program leaves out) put after the #version line.
    static std::string PassVertexSource(const std::string& glsl);
    static std::string PassPixelSource(const std::string& glsl);

private:
    std::unordered_map<std::string, uint32_t> m_programs;
    std::string m_lastKey;
    uint32_t m_lastProgram = 0;
    uint64_t m_misses = 0;
};
