// The game shader generator. From the one description of the game shaders' feature keys
// (KXLIB/Graph3D/Shader/Game/shdVN2Keys.h) it writes the seven game effect files under Data/Shader, whose
// vertex and pixel shader arrays are indexed by "CurrentVertexShader" and "CurrentPixelShader", and
// the key lists the game shader registry builds its technique tables from
// (KXLIB/Graph3D/Shader/Game/shdVN2KeyLists.inc): the position of a key in its list is the position of
// its shader in the array, so the two cannot drift.
// It also writes the post-effect engine's float-surface clear (Data/Shader/ClearFloatSurface.fx).
//
// `shadergen <source folder>` writes the files there; `shadergen --check <source folder>` requires the
// committed files to equal what it would write, byte for byte, and answers 1 when any differs.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace shdVN2Key;

namespace
{
using Keys = std::vector<std::vector<uint8_t>>;

// "#define NAME value" lines of one key, then the family's body text.
std::string Body(const std::vector<std::pair<const char*, int>>& defines, const char* text)
{
    std::string out = "glsl {\n";
    for (const auto& [name, value] : defines)
        out += std::string("#define ") + name + " " + std::to_string(value) + "\n";
    out += text;
    out += "}";
    return out;
}

std::string Array(const char* kind, const char* name, const std::vector<std::string>& bodies)
{
    std::string out = std::string(kind) + " " + name + "[" + std::to_string(bodies.size()) + "] = {\n";
    for (size_t i = 0; i < bodies.size(); ++i)
        out += "// " + std::to_string(i) + "\n" + bodies[i] + (i + 1 < bodies.size() ? ",\n" : "\n");
    return out + "};\n";
}

// ---------------------------------------------------------------------------------------------- ground
const char* const kGroundParameters = R"(// The level's ground: diffuse with dirt, light map, burn traces per vertex, reflection and shadows.
float4x4 WorldViewProj;
float4x4 World;
float4x4 ShadowProj;
float4 EyePosObjSpace;
float4 NbBurnTiles = {10, 10, 0, 1};
float4 LightPosObjSpace;
float4 LightColor;
float4 Ambient;
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
float4 ShadowCasterPos;
float4 ShadowAmbientColor = {0.5, 0.5, 0.5, 1};
int CurrentVertexShader = 0;
int CurrentPixelShader = 0;
texture DiffTex;
texture DirtTex;
texture LightTex;
texture BurnTex;
texture ReflCube;
texture ShadowTex;
)";

const char* const kGroundVS = R"(in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD0;
in vec2 TEXCOORD1;
in vec4 COLOR0;
out vec2 vDiffuseUV;
out vec2 vSecondUV;
out vec2 vBurnUV;
out float vBurn;
out vec3 vLight;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vDiffuseUV = TEXCOORD0;
#if LIGHTMAP
    vSecondUV = TEXCOORD1;
#else
    vSecondUV = TEXCOORD0;
#endif
    vBurnUV = TEXCOORD0 * NbBurnTiles.xy;
    vBurn = COLOR0.a;
    vec3 toLight = normalize(LightPosObjSpace.xyz - POSITION);
    vLight = Ambient.rgb + LightColor.rgb * max(dot(normalize(NORMAL), toLight), 0.0);
}
)";

const char* const kGroundPS = R"(in vec2 vDiffuseUV;
in vec2 vSecondUV;
in vec2 vBurnUV;
in float vBurn;
in vec3 vLight;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
uniform sampler2D uStage2;
uniform sampler2D uStage3;
out vec4 oColor;
void main()
{
    vec4 colour = texture(uStage0, vDiffuseUV);
#if DIRT
    vec4 dirt = texture(uStage1, vSecondUV);
    colour.rgb = mix(colour.rgb, dirt.rgb, dirt.a);
#endif
    vec4 burnt = texture(uStage3, vBurnUV);
    colour.rgb = mix(colour.rgb, burnt.rgb, vBurn);
#if LIGHTMAP
    vec3 light = texture(uStage2, vSecondUV).rgb * 2.0;
#else
    vec3 light = vec3(1.0);
#endif
    oColor = vec4(colour.rgb * (light + vLight), colour.a);
}
)";

const char* const kGroundRest = R"(vertexshader ReflectionVS = glsl {
in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD0;
out vec3 vReflect;
out vec2 vDiffuseUV;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vec3 toEye = normalize(POSITION - EyePosObjSpace.xyz);
    vReflect = (World * vec4(reflect(toEye, normalize(NORMAL)), 0.0)).xyz;
    vDiffuseUV = TEXCOORD0;
}
};
pixelshader ReflectionPS = glsl {
in vec3 vReflect;
in vec2 vDiffuseUV;
uniform samplerCube uStage0;
uniform sampler2D uStage1;
out vec4 oColor;
void main()
{
    float mask = 1.0 - texture(uStage1, vDiffuseUV).a;
    oColor = vec4(texture(uStage0, vReflect).rgb * mask, mask);
}
};
vertexshader ShadowVS = glsl {
in vec3 POSITION;
out vec4 vShadow;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vShadow = ShadowProj * vec4(POSITION, 1.0);
}
};
pixelshader ShadowColourPS = glsl {
in vec4 vShadow;
uniform sampler2D uStage0;
out vec4 oColor;
void main()
{
    vec2 uv = vShadow.xy / vShadow.w;
    float lit = texture(uStage0, uv).r >= vShadow.z / vShadow.w ? 1.0 : 0.0;
    oColor = mix(vec4(1.0), ShadowAmbientColor, ShadowDensity * (1.0 - lit));
}
};
pixelshader ShadowDepthPS = glsl {
in vec4 vShadow;
uniform sampler2DShadow uStage0;
out vec4 oColor;
void main()
{
    float lit = textureProj(uStage0, vShadow);
    oColor = mix(vec4(1.0), ShadowAmbientColor, ShadowDensity * (1.0 - lit));
}
};
technique t0
{
    pass Main { VertexShader = GroundVS[CurrentVertexShader]; PixelShader = GroundPS[CurrentPixelShader];
                Texture[0] = DiffTex; Texture[1] = DirtTex; Texture[2] = LightTex; Texture[3] = BurnTex; }
    pass Reflection { VertexShader = ReflectionVS; PixelShader = ReflectionPS; Texture[0] = ReflCube; Texture[1] = DiffTex;
                      AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; }
    pass ShadowColour { VertexShader = ShadowVS; PixelShader = ShadowColourPS; Texture[0] = ShadowTex;
                        AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
    pass ShadowDepth { VertexShader = ShadowVS; PixelShader = ShadowDepthPS; Texture[0] = ShadowTex;
                       AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
}
// Below pixel shader 1.1 the shader draws its own fixed-function passes: diffuse, then the light map.
technique t1
{
    pass Diffuse { Texture[0] = DiffTex; Texture[1] = DirtTex; AlphaBlendEnable = false; }
    pass LightMap { Texture[0] = LightTex; AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = SrcColor; }
}
)";

std::string Ground(const Keys& vs, const Keys& ps)
{
    std::vector<std::string> v, p;
    for (const auto& k : vs)
        v.push_back(Body({{"LIGHTMAP", k[GV_LIGHTMAP]}}, kGroundVS));
    for (const auto& k : ps)
        p.push_back(Body({{"DIRT", k[GP_DIRT]}, {"LIGHTMAP", k[GP_LIGHTMAP]}}, kGroundPS));
    return std::string(kGroundParameters) + Array("vertexshader", "GroundVS", v) + Array("pixelshader", "GroundPS", p) +
           kGroundRest;
}

// ------------------------------------------------------------------------------------ people (fireman)
const char* const kFiremanParameters = R"(// People: skinned in palettes of 20 bones, up to four lights, specular, self-illumination,
// reflection, selection, shadows and the ghost seen through walls.
struct Light { float4 Color; float4 PosWorldSpace; float4 PosObjSpace; };
int Version = 102;
float4x4 WorldViewProj;
float4x4 World;
float4x4 View;
float4x4 UVWorldViewProj;
float4x4 SkinMatrixArray[20];
float MaterialPower = 4;
float4 MaterialSpecColor;
float4 EyePos;
float4 EyePosObjSpace;
float4 AmbientLight;
float4 SelectionColor = {0, 0, 0, 1};
float4 SelfColor;
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
float4 LightPos;
float4 LightPosObjSpace;
float R9700ShadowMapBias = 1;
float4 GhostColor = {1, 0.5, 0, 1};
float AlphaGhostsZOffset = 30;
float AlphaGhostInvZDecay = 0.01;
float GhostDepthOffset = 20; // object units (cm) the ghost is drawn nearer the eye
Light LightArray[10];
int CurrentVertexShader = 0;
int CurrentPixelShader = 0;
texture DiffTex;
texture SelfTex;
texture SpecTex;
texture ReflectionTex;
texture ShadowMaskTex;
texture ShadowTex;
)";

const char* const kFiremanVS = R"(in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD0;
in vec4 BLENDINDICES;
in vec4 BLENDWEIGHT;
out vec2 vUV;
out vec3 vDiffuse;
out vec3 vSpecular;
out vec2 vReflectUV;
out vec4 vShadow;
out float vGhostAlpha;
out float vDepth;
void main()
{
    vec4 position = vec4(POSITION, 1.0);
    vec3 normal = NORMAL;
#if SKINNING
    // Bone indices are bytes of a D3DCOLOR: the first byte arrives in z.
    ivec4 bone = ivec4(BLENDINDICES.zyxw * 255.001);
    mat4 skin = mat4(0.0);
    for (int i = 0; i < WEIGHTS; ++i)
        skin += SkinMatrixArray[bone[i]] * BLENDWEIGHT[i];
    position = skin * position;
    normal = mat3(skin) * normal;
#endif
    vec3 toEye = normalize(EyePosObjSpace.xyz - position.xyz);
#if GHOST
    // The see-through outline passes the greater-depth test where something stands in front of the
    // figure. Drawn GhostDepthOffset (20 cm) nearer the eye, it leaves out the floor the figure stands
    // on, which a foot grazes or dips into as the figure sways, walks or stands on a slope.
    gl_Position = WorldViewProj * vec4(position.xyz + toEye * GhostDepthOffset, 1.0);
#else
    gl_Position = WorldViewProj * position;
#endif
    vUV = TEXCOORD0;
    normal = normalize(normal);
    vDiffuse = AmbientLight.rgb;
    vSpecular = vec3(0.0);
    for (int i = 0; i < LIGHTS; ++i)
    {
        vec3 toLight = normalize(LightArray[i].PosObjSpace.xyz - position.xyz);
        vDiffuse += LightArray[i].Color.rgb * max(dot(normal, toLight), 0.0);
        vSpecular += LightArray[i].Color.rgb * pow(max(dot(normal, normalize(toLight + toEye)), 0.0), MaterialPower);
    }
    vSpecular *= MaterialSpecColor.rgb;
#if REFLECTION
    vec3 r = reflect(-toEye, normal);
    vReflectUV = r.xy * 0.5 + 0.5;
#else
    vReflectUV = vec2(0.0);
#endif
    vShadow = UVWorldViewProj * position;
    vDepth = gl_Position.z / gl_Position.w;
#if GHOST
    float height = (World * position).z;
    vGhostAlpha = clamp(1.0 - (height - AlphaGhostsZOffset) * AlphaGhostInvZDecay, 0.0, 1.0);
#else
    vGhostAlpha = 1.0;
#endif
}
)";

const char* const kFiremanPS = R"(in vec2 vUV;
in vec3 vDiffuse;
in vec3 vSpecular;
in vec2 vReflectUV;
in vec4 vShadow;
in float vGhostAlpha;
in float vDepth;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
uniform sampler2D uStage2;
uniform sampler2D uStage3;
#if MAPMODE == 2
uniform sampler2DShadow uStage7;
#else
uniform sampler2D uStage7;
#endif
out vec4 oColor;
)" R"(float ShadowLit(vec4 projected)
{
#if MAPMODE == 2
    // A depth map is compared by the sampler: the bias of colour maps does not apply.
    return textureProj(uStage7, projected);
#else
    vec2 uv = projected.xy / projected.w;
    float depth = projected.z / projected.w;
    return texture(uStage7, uv).r * R9700ShadowMapBias >= depth ? 1.0 : 0.0;
#endif
}
void main()
{
#if GHOST
    oColor = vec4(GhostColor.rgb, GhostColor.a * vGhostAlpha);
#elif CASTER
    oColor = vec4(vDepth, vDepth, vDepth, 1.0);
#elif SELECTED || HIGHLIGHT
    oColor = vec4(SelectionColor.rgb, 1.0);
#else
    vec4 diffuse = texture(uStage0, vUV);
    vec3 colour = diffuse.rgb * vDiffuse;
#if SPECTEX
    colour += vSpecular * texture(uStage2, vUV).rgb;
#else
    colour += vSpecular;
#endif
#if SELFTEX
    colour = max(colour, diffuse.rgb * texture(uStage1, vUV).rgb);
#elif SELFCOLOR
    colour = max(colour, diffuse.rgb * SelfColor.rgb);
#endif
#if REFLTEX
    colour += texture(uStage3, vReflectUV).rgb * 0.25;
#endif
#if RECEIVE
    colour *= mix(1.0 - ShadowDensity.r, 1.0, ShadowLit(vShadow));
#endif
    oColor = vec4(colour + SelectionColor.rgb * (1.0 - SelectionColor.a), diffuse.a);
#endif
}
)";

const char* const kFiremanRest = R"(technique t0
{
    pass Main { VertexShader = FiremanVS[CurrentVertexShader]; PixelShader = FiremanPS[CurrentPixelShader];
                Texture[0] = DiffTex; Texture[1] = SelfTex; Texture[2] = SpecTex; Texture[3] = ReflectionTex;
                Texture[7] = ShadowTex; }
    pass Ghost { VertexShader = FiremanVS[CurrentVertexShader]; PixelShader = FiremanPS[CurrentPixelShader];
                 ZFunc = Greater; ZWriteEnable = false; AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; }
}
// Below pixel shader 1.1: the shader's own fixed-function passes (lit diffuse, flat ghost).
technique t1
{
    pass Main { Texture[0] = DiffTex; }
    pass Ghost { ZFunc = Greater; ZWriteEnable = false; AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
                 TextureFactor = 0xFF20C820; }
}
)";

std::string Fireman(const Keys& vs, const Keys& ps)
{
    std::vector<std::string> v, p;
    for (const auto& k : vs)
        v.push_back(Body({{"LIGHTS", k[FV_LIGHTS]}, {"WEIGHTS", k[FV_WEIGHTS]}, {"REFLECTION", k[FV_REFLECTION]},
                          {"SKINNING", k[FV_SKINNING]}, {"CASTER", k[FV_CASTER]}, {"RECEIVE", k[FV_RECEIVE]},
                          {"MAPMODE", k[FV_MAPMODE]}, {"GHOST", k[FV_GHOST]}},
                         kFiremanVS));
    for (const auto& k : ps)
        p.push_back(Body({{"SELFTEX", k[FP_SELFTEX]}, {"SELFCOLOR", k[FP_SELFCOLOR]}, {"SPECTEX", k[FP_SPECTEX]},
                          {"REFLTEX", k[FP_REFLTEX]}, {"CASTER", k[FP_CASTER]}, {"RECEIVE", k[FP_RECEIVE]},
                          {"MAPMODE", k[FP_MAPMODE]}, {"GHOST", k[FP_GHOST]}, {"SELECTED", k[FP_SELECTED]},
                          {"HIGHLIGHT", k[FP_HIGHLIGHT]}},
                         kFiremanPS));
    return std::string(kFiremanParameters) + Array("vertexshader", "FiremanVS", v) +
           Array("pixelshader", "FiremanPS", p) + kFiremanRest;
}

// ---------------------------------------------------------------------------------------------- vehicle
const char* const kVehicleParameters = R"(// Vehicles and burnable items: diffuse with burn per vertex, illumination, reflection cube,
// up to four lights, selection, shadows cast and received, and the ghost seen through walls.
struct Light { float4 Color; float4 PosWorldSpace; float4 PosObjSpace; };
float4x4 WorldViewProj;
float4x4 World;
float4x4 ShadowProj;
float4 EyePos;
float4 EyePosObjSpace;
float4 MaterialSpecColor;
float4 SelectionColor = {0, 0, 0, 1};
float4 OneMinusAmbientLight;
float4 AmbientLight;
float4 GhostColor = {1, 0.5, 0, 1};
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
float4 ShadowCasterPos;
float R9700ShadowMapBias = 1;
float GF3ShadowMapZBias = 0;
Light LightArray[4];
int CurrentVertexShader = 0;
int CurrentPixelShader = 0;
texture DiffTex;
texture BurnTex;
texture ReflTex;
texture IllumTex;
texture ShadowTex;
)";

const char* const kVehicleVS = R"(in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD0;
in vec2 TEXCOORD1;
in vec4 COLOR0;
out vec2 vUV;
out vec2 vBurnUV;
out float vBurn;
out vec3 vDiffuse;
out vec3 vSpecular;
out vec3 vReflect;
out vec4 vShadow;
out float vDepth;
void main()
{
    vec4 position = vec4(POSITION, 1.0);
    gl_Position = WorldViewProj * position;
    vUV = TEXCOORD0;
    vBurnUV = TEXCOORD1;
    vBurn = COLOR0.a;
    vec3 normal = normalize(NORMAL);
    vec3 toEye = normalize(EyePosObjSpace.xyz - POSITION);
    vDiffuse = AmbientLight.rgb;
    vSpecular = vec3(0.0);
    for (int i = 0; i < LIGHTS; ++i)
    {
        vec3 toLight = normalize(LightArray[i].PosObjSpace.xyz - POSITION);
        vDiffuse += LightArray[i].Color.rgb * max(dot(normal, toLight), 0.0) * OneMinusAmbientLight.rgb;
        vSpecular += LightArray[i].Color.rgb * pow(max(dot(normal, normalize(toLight + toEye)), 0.0), 16.0);
    }
    vSpecular *= MaterialSpecColor.rgb;
    vReflect = (World * vec4(reflect(-toEye, normal), 0.0)).xyz;
    vShadow = ShadowProj * position;
    vDepth = gl_Position.z / gl_Position.w + GF3ShadowMapZBias;
}
)";

const char* const kVehiclePS = R"(in vec2 vUV;
in vec2 vBurnUV;
in float vBurn;
in vec3 vDiffuse;
in vec3 vSpecular;
in vec3 vReflect;
in vec4 vShadow;
in float vDepth;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
uniform samplerCube uStage2;
uniform sampler2D uStage3;
#if MAPMODE == 2
uniform sampler2DShadow uStage7;
#else
uniform sampler2D uStage7;
#endif
out vec4 oColor;
void main()
{
#if GHOST
    oColor = GhostColor;
#elif CASTER
    oColor = vec4(vDepth, vDepth, vDepth, texture(uStage0, vUV).a);
#elif RECEIVE && MAPMODE == 2
    float lit = textureProj(uStage7, vShadow);
    oColor = vec4(vec3(mix(1.0, 1.0 - ShadowDensity.r, 1.0 - lit)), 1.0);
#elif RECEIVE
    float lit = texture(uStage7, vShadow.xy / vShadow.w).r * R9700ShadowMapBias >= vShadow.z / vShadow.w ? 1.0 : 0.0;
    oColor = vec4(vec3(mix(1.0, 1.0 - ShadowDensity.r, 1.0 - lit)), 1.0);
#elif SELECTED || HIGHLIGHT
    oColor = vec4(SelectionColor.rgb, 1.0);
#else
    vec4 diffuse = texture(uStage0, vUV);
    vec3 colour = mix(diffuse.rgb, texture(uStage1, vBurnUV).rgb, vBurn) * vDiffuse;
    vec4 illumination = texture(uStage3, vUV);
    colour += vSpecular * illumination.a * (1.0 - vBurn);
    colour += texture(uStage2, vReflect).rgb * illumination.a * 0.25 * (1.0 - vBurn);
    colour = max(colour, illumination.rgb);
    oColor = vec4(colour, diffuse.a);
#endif
}
)";

const char* const kVehicleRest = R"(technique t0
{
    pass Main { VertexShader = VehicleVS[CurrentVertexShader]; PixelShader = VehiclePS[CurrentPixelShader];
                Texture[0] = DiffTex; Texture[1] = BurnTex; Texture[2] = ReflTex; Texture[3] = IllumTex; }
    pass Ghost { VertexShader = VehicleVS[CurrentVertexShader]; PixelShader = VehiclePS[CurrentPixelShader];
                 ZFunc = Greater; ZWriteEnable = false; AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; }
    pass ReceiveColour { VertexShader = VehicleVS[CurrentVertexShader]; PixelShader = VehiclePS[CurrentPixelShader];
                         Texture[7] = ShadowTex; AlphaBlendEnable = true; ZWriteEnable = false; SrcBlend = DestColor; DestBlend = Zero; }
    pass CastColour { VertexShader = VehicleVS[CurrentVertexShader]; PixelShader = VehiclePS[CurrentPixelShader];
                      Texture[0] = DiffTex; AlphaBlendEnable = false; }
    pass ReceiveDepth { VertexShader = VehicleVS[CurrentVertexShader]; PixelShader = VehiclePS[CurrentPixelShader];
                        Texture[7] = ShadowTex; AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
    pass CastDepth { VertexShader = VehicleVS[CurrentVertexShader]; PixelShader = VehiclePS[CurrentPixelShader];
                     Texture[0] = DiffTex; AlphaBlendEnable = false; AlphaTestEnable = true; AlphaRef = 16;
                     AlphaFunc = GreaterEqual; CullMode = CCW; ColorWriteEnable = 0; }
}
// Below pixel shader 1.1: the shader's own fixed-function pass.
technique t1
{
    pass Main { Texture[0] = DiffTex; }
}
)";

std::string Vehicle(const Keys& vs, const Keys& ps)
{
    std::vector<std::string> v, p;
    for (const auto& k : vs)
        v.push_back(Body({{"LIGHTS", k[VV_LIGHTS]}, {"CASTER", k[VV_CASTER]}, {"RECEIVE", k[VV_RECEIVE]},
                          {"MAPMODE", k[VV_MAPMODE]}, {"GHOST", k[VV_GHOST]}},
                         kVehicleVS));
    for (const auto& k : ps)
        p.push_back(Body({{"CASTER", k[VP_CASTER]}, {"RECEIVE", k[VP_RECEIVE]}, {"MAPMODE", k[VP_MAPMODE]},
                          {"GHOST", k[VP_GHOST]}, {"SELECTED", k[VP_SELECTED]}, {"HIGHLIGHT", k[VP_HIGHLIGHT]}},
                         kVehiclePS));
    return std::string(kVehicleParameters) + Array("vertexshader", "VehicleVS", v) +
           Array("pixelshader", "VehiclePS", p) + kVehicleRest;
}

// ------------------------------------------------------------------------------------------------ items
const char* const kItemParameters = R"(// Items and props: diffuse with its alpha source, environment, self-illumination for the glow
// pass, up to three point lights, selection, and the shadow variants.
int Version = 102;
float4x4 WorldViewProj;
float4x4 World;
float4x4 WorldView;
float4 SelectionColor = {0, 0, 0, 1};
float4 AmbientLight = {0.25, 0.25, 0.25, 1};
float4 LightPos[4];
float4 LightColor[4];
int CurrentVertexShader = 0;
int CurrentPixelShader = 0;
texture DiffTex;
texture SelfTex;
texture EnvTex;
)";

const char* const kItemVS = R"(in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD0;
out vec2 vUV;
out vec2 vEnvUV;
out vec3 vLight;
out float vDepth;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vUV = TEXCOORD0;
    vec3 worldPosition = (World * vec4(POSITION, 1.0)).xyz;
    vec3 normal = normalize(mat3(World) * NORMAL);
    vLight = AmbientLight.rgb;
    for (int i = 0; i < LIGHTS; ++i)
    {
        vec3 toLight = LightPos[i].xyz - worldPosition;
        float attenuation = max(1.0 - dot(toLight, toLight) * LightPos[i].w, 0.0);
        vLight += LightColor[i].rgb * max(dot(normal, normalize(toLight)), 0.0) * attenuation;
    }
#if REFLECTION
    vec3 viewNormal = normalize(mat3(WorldView) * NORMAL);
    vEnvUV = viewNormal.xy * vec2(0.5, -0.5) + 0.5;
#else
    vEnvUV = vec2(0.0);
#endif
    vDepth = gl_Position.z / gl_Position.w;
}
)";

const char* const kItemPS = R"(in vec2 vUV;
in vec2 vEnvUV;
in vec3 vLight;
in float vDepth;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
uniform sampler2D uStage2;
out vec4 oColor;
void main()
{
#if CASTER
    oColor = vec4(vDepth, vDepth, vDepth, texture(uStage0, vUV).a);
#elif SELECTED
    oColor = vec4(SelectionColor.rgb, 1.0);
#elif SELFTEX
    oColor = texture(uStage1, vUV);
#else
    vec4 diffuse = texture(uStage0, vUV);
    vec3 colour = diffuse.rgb * vLight * 2.0;
#if REFLECTION
    colour += texture(uStage2, vEnvUV).rgb * diffuse.a;
    oColor = vec4(colour, 1.0);
#else
    oColor = vec4(colour, diffuse.a);
#endif
#endif
}
)";

const char* const kItemRest = R"(technique t0
{
    pass Main { VertexShader = ItemVS[CurrentVertexShader]; PixelShader = ItemPS[CurrentPixelShader];
                Texture[0] = DiffTex; Texture[1] = SelfTex; Texture[2] = EnvTex; }
}
// Below pixel shader 1.1: the shader's own fixed-function pass.
technique t1
{
    pass Main { Texture[0] = DiffTex; }
}
)";

std::string Item(const Keys& vs, const Keys& ps)
{
    std::vector<std::string> v, p;
    for (const auto& k : vs)
        v.push_back(Body({{"LIGHTS", k[IV_LIGHTS]}, {"CASTER", k[IV_CASTER]}, {"RECEIVE", k[IV_RECEIVE]},
                          {"MAPMODE", k[IV_MAPMODE]}, {"SELFTEX", k[IV_SELFTEX]}, {"REFLECTION", k[IV_REFLECTION]}},
                         kItemVS));
    for (const auto& k : ps)
        p.push_back(Body({{"CASTER", k[IP_CASTER]}, {"RECEIVE", k[IP_RECEIVE]}, {"MAPMODE", k[IP_MAPMODE]},
                          {"SELFTEX", k[IP_SELFTEX]}, {"REFLECTION", k[IP_REFLECTION]}, {"SELECTED", k[IP_SELECTED]}},
                         kItemPS));
    return std::string(kItemParameters) + Array("vertexshader", "ItemVS", v) + Array("pixelshader", "ItemPS", p) +
           kItemRest;
}

// -------------------------------------------------------------------------------------------- buildings
// `reflection`: the reflection-building variant (reflection cube masked by the specular alpha) in
// place of the dirt layer.
std::string Building(bool reflection)
{
    std::string out = reflection ? "// Buildings with reflections: diffuse with burn and its glow, light map, reflection cube masked\n"
                                   "// by the specular map, received shadows.\n"
                                 : "// Buildings and rooms: diffuse with burn and its glow, light map, dirt, received shadows.\n";
    out += R"(float4x4 WorldViewProj;
float4x4 World;
float4x4 ShadowProj;
float4 Ambient;
float4 EyePos;
float4 BurnOffset;
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
float4 ShadowAmbientColor = {0.5, 0.5, 0.5, 1};
float4 ShadowCasterPos;
float R9700ShadowMapBias = 1;
float GF3ShadowMapZBias = 0;
texture DiffTex;
texture LightmapTex;
texture DirtTex;
texture BurnTex;
texture ReflTex;
texture ShadowTex;
vertexshader MainVS = glsl {
in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD0;
in vec2 TEXCOORD1;
in vec2 TEXCOORD2;
in vec4 COLOR0;
out vec2 vUV;
out vec2 vLightUV;
out vec2 vThirdUV;
out float vBurn;
out vec3 vReflect;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vUV = TEXCOORD0;
    vLightUV = TEXCOORD1;
    vThirdUV = TEXCOORD2;
    vBurn = COLOR0.a;
    vec3 worldPosition = (World * vec4(POSITION, 1.0)).xyz;
    vec3 normal = normalize(mat3(World) * NORMAL);
    vReflect = reflect(normalize(worldPosition - EyePos.xyz), normal);
}
};
pixelshader MainPS = glsl {
in vec2 vUV;
in vec2 vLightUV;
in vec2 vThirdUV;
in float vBurn;
in vec3 vReflect;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
uniform sampler2D uStage2;
uniform sampler2D uStage3;
)";
    out += reflection ? "uniform samplerCube uStage4;\n" : "";
    out += R"(out vec4 oColor;
void main()
{
    vec4 diffuse = texture(uStage0, vUV);
    vec3 colour = diffuse.rgb;
)";
    out += reflection ? "    colour += texture(uStage4, vReflect).rgb * diffuse.a * 0.5;\n"
                      : "    vec4 dirt = texture(uStage2, vThirdUV);\n    colour = mix(colour, dirt.rgb, dirt.a);\n";
    out += reflection ? "    vec3 burnt = texture(uStage3, vThirdUV).rgb;\n" : "    vec3 burnt = texture(uStage3, vUV).rgb;\n";
    out += R"(    // Burnt parts glow with the pulse.
    colour = mix(colour, burnt + burnt * BurnOffset.rgb, vBurn);
    colour *= texture(uStage1, vLightUV).rgb * 2.0 + Ambient.rgb;
)";
    out += reflection ? "    oColor = vec4(colour, 1.0);\n" : "    oColor = vec4(colour, diffuse.a);\n";
    out += R"(}
};
vertexshader ShadowVS = glsl {
in vec3 POSITION;
out vec4 vShadow;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vShadow = ShadowProj * vec4(POSITION, 1.0);
}
};
pixelshader ShadowColourPS = glsl {
in vec4 vShadow;
uniform sampler2D uStage0;
out vec4 oColor;
void main()
{
    vec2 uv = vShadow.xy / vShadow.w;
    float lit = texture(uStage0, uv).r * R9700ShadowMapBias >= vShadow.z / vShadow.w ? 1.0 : 0.0;
    oColor = mix(vec4(1.0), ShadowAmbientColor, ShadowDensity * (1.0 - lit));
}
};
pixelshader ShadowDepthPS = glsl {
in vec4 vShadow;
uniform sampler2DShadow uStage0;
out vec4 oColor;
void main()
{
    float lit = textureProj(uStage0, vShadow + vec4(0.0, 0.0, GF3ShadowMapZBias, 0.0));
    oColor = mix(vec4(1.0), ShadowAmbientColor, ShadowDensity * (1.0 - lit));
}
};
technique t0
{
)";
    out += reflection ? "    pass Main { VertexShader = MainVS; PixelShader = MainPS; Texture[0] = DiffTex; Texture[1] = LightmapTex;\n"
                        "                Texture[3] = BurnTex; Texture[4] = ReflTex; }\n"
                      : "    pass Main { VertexShader = MainVS; PixelShader = MainPS; Texture[0] = DiffTex; Texture[1] = LightmapTex;\n"
                        "                Texture[2] = DirtTex; Texture[3] = BurnTex; }\n";
    out += R"(    pass ShadowColour { VertexShader = ShadowVS; PixelShader = ShadowColourPS; Texture[0] = ShadowTex;
                        AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
    pass ShadowDepth { VertexShader = ShadowVS; PixelShader = ShadowDepthPS; Texture[0] = ShadowTex;
                       AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
}
// Below pixel shader 1.1: the shader's own fixed-function pass (diffuse darkened by the burn, then
// twice the light map).
technique t1
{
    pass Main { Texture[0] = DiffTex; Texture[1] = LightmapTex; }
}
)";
    return out;
}

// -------------------------------------------------------------------------------------------- water
// The water: the waves' normal map (stage 0) bends the reflection of the cube (stages 1 to 3), tinted
// by the water colour of pixel constant c0, with the density as its opacity; a shadow pass multiplies
// the colour below where a colour shadow map hides the light.
const char* const kWater = R"(// Water: a reflecting surface bent by the waves' normal map, tinted by the water colour (c0).
float4x4 WorldViewProj;
float4x4 World;
float4x4 ShadowProj;
float4 EyePos;
float4 BumpScale = {1, 1, 1, 1};
float4 Density = {0.8, 0.8, 0.8, 0.8};
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
float4 ShadowCasterPos;
texture NormalTex;
texture ReflTex;
texture ShadowTex;
vertexshader WaterVS = glsl {
in vec3 POSITION;
in vec3 NORMAL;
in vec3 TANGENT;
in vec3 BINORMAL;
in vec2 TEXCOORD0;
out vec2 vUV;
out vec3 vPosition;
out vec3 vNormal;
out vec3 vTangent;
out vec3 vBinormal;
vec3 Direction(vec3 v, vec3 fallback)
{
    return dot(v, v) > 1e-12 ? normalize(mat3(World) * v) : fallback;
}
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vUV = TEXCOORD0;
    vPosition = (World * vec4(POSITION, 1.0)).xyz;
    vNormal = Direction(NORMAL, vec3(0.0, 0.0, 1.0));
    vTangent = Direction(TANGENT, vec3(1.0, 0.0, 0.0));
    vBinormal = Direction(BINORMAL, vec3(0.0, 1.0, 0.0));
}
};
pixelshader WaterPS = glsl {
in vec2 vUV;
in vec3 vPosition;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vBinormal;
uniform sampler2D uStage0;
uniform samplerCube uStage1;
out vec4 oColor;
void main()
{
    vec3 bump = (texture(uStage0, vUV).rgb * 2.0 - 1.0) * vec3(BumpScale.xy, 1.0);
    vec3 normal = normalize(vTangent * bump.x + vBinormal * bump.y + vNormal * bump.z);
    vec3 view = normalize(vPosition - EyePos.xyz);
    vec3 reflected = texture(uStage1, reflect(view, normal)).rgb;
    // Grazing views reflect more and see less through.
    float fresnel = pow(1.0 - clamp(dot(-view, normal), 0.0, 1.0), 4.0);
    oColor = vec4(reflected * cPS[0].rgb, mix(Density.x, 1.0, fresnel));
}
};
vertexshader ShadowVS = glsl {
in vec3 POSITION;
out vec4 vShadow;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vShadow = ShadowProj * vec4(POSITION, 1.0);
}
};
pixelshader ShadowPS = glsl {
in vec4 vShadow;
uniform sampler2D uStage0;
out vec4 oColor;
void main()
{
    vec2 uv = vShadow.xy / vShadow.w;
    float lit = texture(uStage0, uv).r >= vShadow.z / vShadow.w ? 1.0 : 0.0;
    oColor = vec4(vec3(1.0) - ShadowDensity.rgb * (1.0 - lit), 1.0);
}
};
technique t0
{
    pass Water { VertexShader = WaterVS; PixelShader = WaterPS; Texture[0] = NormalTex; Texture[1] = ReflTex;
                 Texture[2] = ReflTex; Texture[3] = ReflTex; }
    pass Shadow { VertexShader = ShadowVS; PixelShader = ShadowPS; Texture[0] = ShadowTex;
                  AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
}
// Below pixel shader 1.1: the shader's own flat pass (the texture factor's colour and alpha).
technique t1
{
    pass Flat { }
}
)";

// ------------------------------------------------------------------------------ float-surface clear
// The post-effect engine's float clear (fxClearFloatSurface) draws the current viewport as a
// pre-transformed fan (top left, top right, bottom right, bottom left; w = 1) and sets "ClearColor"
// before each pass. The pass has its own vertex program: the fan's corners are the viewport's, so
// they go straight to the corners of clip space by their order, and every pixel takes the colour
// unclamped (beyond 0..1 on a float target), whatever blending the frame left on.
const char* const kClearFloatSurface = R"(// Float-surface clear: every pixel of the viewport takes ClearColor, unclamped on float targets.
float4 ClearColor = {0, 0, 0, 0};
vertexshader ClearVS = glsl {
in vec4 POSITION;
void main()
{
    // The fan's corners in their order (top left, top right, bottom right, bottom left; w 1) are the viewport's.
    const vec2 corner[4] = vec2[](vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(1.0, -1.0), vec2(-1.0, -1.0));
    gl_Position = vec4(corner[gl_VertexID % 4], 0.0, 1.0) * POSITION.w;
}
};
pixelshader ClearPS = glsl {
out vec4 oColor;
void main()
{
    oColor = ClearColor;
}
};
technique Clear
{
    pass P0 { VertexShader = ClearVS; PixelShader = ClearPS; AlphaBlendEnable = false; AlphaTestEnable = false;
              ColorWriteEnable = 15; }
}
)";

// ------------------------------------------------------------------------------------------ key lists
std::string KeyLists(const Keys (&tables)[shdVN2_TABLE_COUNT])
{
    std::string out = "// Written by tools/shadergen from shdVN2Keys: the keys of each technique table in the order of\n"
                      "// the shader arrays of the game effect files. Do not edit.\n";
    for (uint32_t t = 0; t < shdVN2_TABLE_COUNT; ++t)
    {
        const shdVN2TableDesc& desc = shdVN2GetTableDesc(shdVN2Table(t));
        out += std::string("const uint8_t kKeys") + desc.name + "[" + std::to_string(tables[t].size()) + " * " +
               std::to_string(desc.size) + "] = {\n";
        for (const auto& key : tables[t])
        {
            out += "   ";
            for (uint8_t b : key)
                out += " " + std::to_string(b) + ",";
            out += "\n";
        }
        out += "};\n";
    }
    out += "struct shdVN2KeyList\n{\n    const uint8_t* keys;\n    uint32_t count;\n};\n";
    out += "const shdVN2KeyList kKeyLists[" + std::to_string(shdVN2_TABLE_COUNT) + "] = {\n";
    for (uint32_t t = 0; t < shdVN2_TABLE_COUNT; ++t)
        out += std::string("    {kKeys") + shdVN2GetTableDesc(shdVN2Table(t)).name + ", " +
               std::to_string(tables[t].size()) + "},\n";
    return out + "};\n";
}

std::vector<std::pair<std::string, std::string>> Files()
{
    Keys tables[shdVN2_TABLE_COUNT];
    for (uint32_t t = 0; t < shdVN2_TABLE_COUNT; ++t)
        tables[t] = shdVN2EnumerateKeys(shdVN2Table(t));
    return {
        {"Data/Shader/VN2Ground.fx.bin", Ground(tables[shdVN2_GROUND_VS], tables[shdVN2_GROUND_PS])},
        {"Data/Shader/VN2Fireman.fx.bin", Fireman(tables[shdVN2_FIREMAN_VS], tables[shdVN2_FIREMAN_PS])},
        {"Data/Shader/VN2Vehicle.fx.bin", Vehicle(tables[shdVN2_VEHICLE_VS], tables[shdVN2_VEHICLE_PS])},
        {"Data/Shader/VN2Item.fx.bin", Item(tables[shdVN2_ITEM_VS], tables[shdVN2_ITEM_PS])},
        {"Data/Shader/VN2Building.fx", Building(false)},
        {"Data/Shader/VN2ReflectionBuilding.fx", Building(true)},
        {"Data/Shader/VN2Water.fx", kWater},
        {"Data/Shader/ClearFloatSurface.fx", kClearFloatSurface},
        {"KXLIB/Graph3D/Shader/Game/shdVN2KeyLists.inc", KeyLists(tables)},
    };
}
} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!check && argc != 2)
    {
        std::fprintf(stderr, "usage: shadergen <source folder> | shadergen --check <source folder>\n");
        return 2;
    }
    const std::string root = std::string(argv[check ? 2 : 1]) + "/";
    int failures = 0;
    for (const auto& [name, text] : Files())
    {
        const std::string path = root + name;
        if (check)
        {
            std::ifstream in(path, std::ios::binary);
            const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && committed.empty())
            {
                std::fprintf(stderr, "%s: missing\n", path.c_str());
                ++failures;
            }
            else if (committed != text)
            {
                std::fprintf(stderr, "%s: differs from what shadergen writes (run scripts/shaders)\n", path.c_str());
                ++failures;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.good())
        {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
