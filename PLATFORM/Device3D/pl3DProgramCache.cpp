/*
 * Builds GL programs from pipeline-state keys: GLSL text is written for a key, compiled, linked
 * and kept under the key's raw bytes. Get is the way in, and on a miss it asks VertexSource and
 * FragmentSource for the two halves. Both must see the same key, because the outputs of the one
 * (vDiffuse, vSpecular, vFogDepth, vStage0 onward) are the inputs of the other. A translated pixel
 * program can stand in for the texture stages, and ready GLSL for either half, fitted by
 * PassVertexSource and PassPixelSource. Get and the destructor call GL, so the context must be
 * current for them.
 */
#include "PLATFORM/Device3D/pl3DProgramCache.h"

#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DReport.h"
#include "PLATFORM/Device3D/pl3DShaderAsm.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// The declarations both shaders share: the uniform block, laid out as pl3DUniforms.
const char* const kBlock = R"(
layout(std140) uniform FixedFunction
{
    layout(row_major) mat4 uWorldView;
    layout(row_major) mat4 uNormalMatrix;
    layout(row_major) mat4 uWorldViewProj;
    layout(row_major) mat4 uTextureMatrix[8];
    vec4 uViewport;
    vec4 uDepth;
    vec4 uTextureFactor;
    vec4 uStageConstant[8];
    vec4 uFogColor;
    vec4 uFog;
    vec4 uAmbient;
    vec4 uMaterialDiffuse;
    vec4 uMaterialAmbient;
    vec4 uMaterialSpecular;
    vec4 uMaterialEmissive;
    vec4 uMaterialPower;
    vec4 uLights[56];
};
)";

// The vertex template: $INPUTS, $OUTPUTS and $BODY are filled per key.
const char* const kVertexTemplate = R"(#version 330 core
$BLOCK
$INPUTS
out vec4 vDiffuse;
out vec4 vSpecular;
out float vFogDepth;
$OUTPUTS
void main()
{
$BODY
}
)";

// The fragment template.
const char* const kFragmentTemplate = R"(#version 330 core
$BLOCK
in vec4 vDiffuse;
in vec4 vSpecular;
in float vFogDepth;
$INPUTS
out vec4 oColor;
void main()
{
    vec4 diffuse = vDiffuse;
    vec4 specular = vSpecular;
    vec4 current = diffuse;
    vec4 temp = vec4(0.0);
$BODY
    oColor = current;
}
)";

// Fills the first occurrence of a placeholder and leaves the text as it is when there is none. One
// call per placeholder is enough because each stands once in its template.
void Replace(std::string& text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
}

std::string N(uint32_t value)
{
    return std::to_string(value);
}

// Pre-transformed vertices with texture coordinates: the generated pair moves them on pixel centres.
bool TexturedPretransformed(const pl3DProgramKey& key)
{
    if (!key.pretransformed)
        return false;
    // One coordinate set of non-zero size is enough. VertexSource and FragmentSource both ask this
    // function, so they agree on whether vNudge exists.
    for (uint8_t size : key.texCoordSize)
        if (size != 0)
            return true;
    return false;
}

// A depth texture's lookup: the comparison of the coordinate's depth with the stored one (1 lit, 0 in
// shadow), in every channel. A projected 4-component coordinate is divided by its w first.
std::string ShadowLookup(const pl3DStageKey& st, const std::string& sampler, const std::string& c)
{
    // textureProj divides the depth to compare as well as x and y. With fewer than four
    // transformed components there is no such w, so the plain lookup is used.
    if (st.projected && st.transformCount == 4)
        return "textureProj(" + sampler + ", " + c + ")";
    return "texture(" + sampler + ", " + c + ".xyz)";
}

// Whether a stage reads its texture.
bool UsesTexture(const pl3DStageKey& s)
{
    // The mask drops the modifier bits, so a complemented or alpha-replicated texture argument
    // still counts.
    auto isTex = [](uint8_t arg) { return (arg & pl3DTA_SELECTMASK) == pl3DTA_TEXTURE; };
    // These operations read the texture's alpha as their blend weight even when no argument names
    // the texture. Missing them here would leave tN undeclared in the shader, which then would not
    // compile.
    if (s.colorOp == pl3DTOP_BLENDTEXTUREALPHA || s.colorOp == pl3DTOP_BLENDTEXTUREALPHAPM ||
        s.alphaOp == pl3DTOP_BLENDTEXTUREALPHA || s.alphaOp == pl3DTOP_BLENDTEXTUREALPHAPM)
        return true;
    // Colour arguments count even if the operation ignores them; that costs a lookup at worst.
    // Alpha arguments are left out under DISABLE, since FragmentSource then takes current.a and
    // does not use them.
    return isTex(s.colorArg0) || isTex(s.colorArg1) || isTex(s.colorArg2) ||
           (s.alphaOp != pl3DTOP_DISABLE && (isTex(s.alphaArg0) || isTex(s.alphaArg1) || isTex(s.alphaArg2)));
}

// An argument as a vec4 expression.
std::string Arg(uint8_t arg, uint32_t stage)
{
    // The result has to stay something a ".rgb" or ".a" can be appended to, because Op does just
    // that. For example, the texture of stage 1 with both modifiers becomes "(vec4(1.0) -
    // t1.aaaa)", and the brackets keep the suffix on the whole difference.
    std::string base;
    switch (arg & pl3DTA_SELECTMASK)
    {
    case pl3DTA_DIFFUSE: base = "diffuse"; break;
    case pl3DTA_CURRENT: base = "current"; break;
    case pl3DTA_TEXTURE: base = "t" + N(stage); break;
    case pl3DTA_TFACTOR: base = "uTextureFactor"; break;
    case pl3DTA_SPECULAR: base = "specular"; break;
    case pl3DTA_TEMP: base = "temp"; break;
    case pl3DTA_CONSTANT: base = "uStageConstant[" + N(stage) + "]"; break;
    default: base = "current"; break;
    }
    if (arg & pl3DTA_ALPHAREPLICATE)
        base = base + ".aaaa";
    if (arg & pl3DTA_COMPLEMENT)
        base = "(vec4(1.0) - " + base + ")";
    return base;
}

// The result of an operation on one part (".rgb" or ".a") of its arguments.
std::string Op(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, const std::string& part,
               uint32_t stage)
{
    // Yields a vec3 expression for ".rgb" and a float for ".a". MODULATE of t0 and diffuse gives
    // "t0.rgb * diffuse.rgb". Results may leave 0..1 here; FragmentSource clamps them when it
    // stores the stage's result.
    const std::string x0 = a0 + part, x1 = a1 + part, x2 = a2 + part;
    const std::string one = part == ".a" ? "1.0" : "vec3(1.0)";
    const std::string tex = "t" + N(stage);
    switch (op)
    {
    case pl3DTOP_SELECTARG1: return x1;
    case pl3DTOP_SELECTARG2: return x2;
    case pl3DTOP_MODULATE: return x1 + " * " + x2;
    case pl3DTOP_MODULATE2X: return x1 + " * " + x2 + " * 2.0";
    case pl3DTOP_MODULATE4X: return x1 + " * " + x2 + " * 4.0";
    case pl3DTOP_ADD: return x1 + " + " + x2;
    case pl3DTOP_ADDSIGNED: return x1 + " + " + x2 + " - 0.5";
    case pl3DTOP_ADDSIGNED2X: return "(" + x1 + " + " + x2 + " - 0.5) * 2.0";
    case pl3DTOP_SUBTRACT: return x1 + " - " + x2;
    // The sum less the product, which cannot pass 1 for inputs in 0..1: 0.5 and 0.5 give 0.75.
    case pl3DTOP_ADDSMOOTH: return x1 + " + " + x2 + " - " + x1 + " * " + x2;
    // mix weighs its second operand by the factor, so argument 1 shows at alpha 1 and argument 2
    // at alpha 0. The order x2, x1 matters in all the blends written with mix.
    case pl3DTOP_BLENDDIFFUSEALPHA: return "mix(" + x2 + ", " + x1 + ", diffuse.a)";
    case pl3DTOP_BLENDTEXTUREALPHA: return "mix(" + x2 + ", " + x1 + ", " + tex + ".a)";
    case pl3DTOP_BLENDFACTORALPHA: return "mix(" + x2 + ", " + x1 + ", uTextureFactor.a)";
    // Argument 1 is taken as already multiplied by its alpha, so only argument 2 is scaled.
    case pl3DTOP_BLENDTEXTUREALPHAPM: return x1 + " + " + x2 + " * (1.0 - " + tex + ".a)";
    case pl3DTOP_BLENDCURRENTALPHA: return "mix(" + x2 + ", " + x1 + ", current.a)";
    case pl3DTOP_PREMODULATE: return x1;
    // This operation and the next three combine the colour of one argument with the alpha of the
    // same one, so they build on a1 and a2 whole instead of x1 and x2. Their alpha part is just
    // argument 1's alpha.
    case pl3DTOP_MODULATEALPHA_ADDCOLOR:
        return part == ".a" ? x1 : a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb";
    case pl3DTOP_MODULATECOLOR_ADDALPHA:
        return part == ".a" ? x1 : a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".aaa";
    case pl3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return part == ".a" ? x1 : "(1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb";
    case pl3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return part == ".a" ? x1 : "(vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".aaa";
    case pl3DTOP_DOTPRODUCT3:
    {
        // Maps 0..1 colours to signed vectors: the 4.0 makes up for both sides being halved. Two
        // colours of (0.5, 0.5, 1.0) give 4 * 0.25 = 1.0.
        const std::string dot = "clamp(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5), 0.0, 1.0)";
        return part == ".a" ? dot : "vec3(" + dot + ")";
    }
    case pl3DTOP_MULTIPLYADD: return x0 + " + " + x1 + " * " + x2;
    // Argument 0 is the weight, per channel: 1 gives argument 1, 0 gives argument 2.
    case pl3DTOP_LERP: return "mix(" + x2 + ", " + x1 + ", " + x0 + ")";
    default: return "current" + part; // bump-environment operations pass the current colour on
    }
    (void)one;
}

const char* Compare(uint8_t func)
{
    // The expressions use the names a and r, which the alpha-test block at the end of
    // FragmentSource declares. ALWAYS and unknown values end up in the default and let the pixel
    // pass.
    switch (func)
    {
    case pl3DCMP_NEVER: return "false";
    case pl3DCMP_LESS: return "a < r";
    case pl3DCMP_EQUAL: return "a == r";
    case pl3DCMP_LESSEQUAL: return "a <= r";
    case pl3DCMP_GREATER: return "a > r";
    case pl3DCMP_NOTEQUAL: return "a != r";
    case pl3DCMP_GREATEREQUAL: return "a >= r";
    default: return "true";
    }
}

std::string MaterialColour(uint8_t source, const char* material, const pl3DProgramKey& key)
{
    // Source 1 is the vertex's diffuse colour, 2 its specular. If the vertex lacks that colour the
    // material is used, since the attribute is then not declared and naming it would break the
    // compile.
    if (source == 1 && key.hasDiffuse)
        return "aDiffuse";
    if (source == 2 && key.hasSpecular)
        return "aSpecular";
    return material;
}
} // namespace

// Collects the inputs, outputs and body as separate strings and puts them into the template at the
// end. The body's order counts: position, P and N come first, since lighting, fog and generated
// coordinates read them.
std::string pl3DProgramCache::VertexSource(const pl3DProgramKey& key)
{
    // Four components, because pre-transformed vertices carry the reciprocal of w in the last one.
    // The other path ignores it and sets 1.0.
    std::string inputs = "layout(location = 0) in vec4 aPosition;\n";
    if (key.hasNormal)
        inputs += "layout(location = 1) in vec3 aNormal;\n";
    if (key.hasDiffuse)
        inputs += "layout(location = 2) in vec4 aDiffuse;\n";
    if (key.hasSpecular)
        inputs += "layout(location = 3) in vec4 aSpecular;\n";
    for (uint32_t i = 0; i < 8; ++i)
        if (key.texCoordSize[i])
            inputs += "layout(location = " + N(pl3DATTR_TEXCOORD0 + i) + ") in vec4 aTexCoord" + N(i) + ";\n";
    std::string outputs;
    // Outputs go by stage, not by coordinate set: two stages may read the same set through
    // different matrices.
    for (uint32_t s = 0; s < key.stageCount; ++s)
        outputs += "out vec4 vStage" + N(s) + ";\n";
    if (TexturedPretransformed(key))
        outputs += "out float vNudge;\n";

    std::string body;
    const bool cameraSpace = !key.pretransformed;
    if (key.pretransformed)
    {
        // Screen pixels with D3D's integer centres: half a pixel right and down, then back to clip space
        // through the viewport, w from the reciprocal for perspective-correct interpolation. An edge on
        // a pixel centre belongs to the pixel below it in D3D (top-left rule) but to the one above in
        // GL's bottom-up window: 1/256 pixel up (the rasteriser's step) gives such ties to D3D's side.
        // Textured vertices move only when they lie on a pixel centre (a whole y, as a full-screen quad
        // with half-texel coordinates), and tell the fragment side by how much (vNudge) so that it
        // reads their coordinates where they were: a texel-exact copy stays exact.
        const bool textured = TexturedPretransformed(key);
        if (textured)
            body += "    vNudge = fract(aPosition.y) == 0.0 ? 1.0 / 256.0 : 0.0;\n";
        // A reciprocal of 0 or infinity would give a useless w, so 1 stands in. The position is
        // multiplied by w at the end because the GPU divides by it again: the point stays where it
        // was and only the interpolation feels w. With x = 0 in a 640-wide viewport starting at 0,
        // ndc.x is 0.5 / 640 * 2 - 1 = -0.9984375.
        body += "    float rhw = aPosition.w;\n"
                "    float w = (rhw != 0.0 && !isinf(rhw)) ? 1.0 / rhw : 1.0;\n"
                "    vec2 ndc = vec2((aPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
                "                    1.0 - (aPosition.y + ";
        // 0.49609375 is 0.5 - 1/256, the fixed shift for vertices without coordinates. There is
        // nothing to read back in that case, so no vNudge is needed.
        body += textured ? "0.5 - vNudge" : "0.49609375";
        // The depth is taken back to 0..1 within the viewport's depth range, with 0 for an empty
        // range. P is zero as there is no camera-space position, and fog works from the screen
        // depth.
        body += " - uViewport.y) / uViewport.w * 2.0);\n"
                "    float range = uDepth.y - uDepth.x;\n"
                "    float z = range != 0.0 ? (aPosition.z - uDepth.x) / range : 0.0;\n"
                "    gl_Position = vec4(ndc, z, 1.0) * w;\n"
                "    vec3 P = vec3(0.0);\n"
                "    vFogDepth = aPosition.z;\n";
    }
    else
    {
        // Vectors stand on the left of the matrices, as rows. The last two lines move the result
        // half a pixel right and down: clip space is 2 units wide, so in a 640-wide viewport half
        // a pixel is 1/640, scaled by w to survive the divide.
        body += "    vec4 position = vec4(aPosition.xyz, 1.0);\n"
                "    vec3 P = (position * uWorldView).xyz;\n"
                "    gl_Position = position * uWorldViewProj;\n"
                "    gl_Position.x += gl_Position.w / uViewport.z;\n"
                "    gl_Position.y -= gl_Position.w / uViewport.w;\n";
        // Range fog measures the distance from the eye, the other kind only the depth along the
        // view axis.
        body += key.rangeFog ? "    vFogDepth = length(P);\n" : "    vFogDepth = abs(P.z);\n";
    }
    if (cameraSpace)
    {
        // Without a normal N is zero, so lights add their ambient part but no diffuse. The length
        // test before normalize is needed because normalising a zero vector is undefined.
        body += key.hasNormal ? "    vec3 N = (vec4(aNormal, 0.0) * uNormalMatrix).xyz;\n" : "    vec3 N = vec3(0.0);\n";
        if (key.normalizeNormals)
            body += "    if (dot(N, N) > 0.0) N = normalize(N);\n";
    }
    else
        body += "    vec3 N = vec3(0.0);\n";

    const std::string vertexDiffuse = key.hasDiffuse ? "aDiffuse" : "vec4(1.0)";
    const std::string vertexSpecular = key.hasSpecular ? "aSpecular" : "vec4(0.0)";
    // Pre-transformed vertices have no camera-space position or normal to light, so they pass
    // their colours through even when the key asks for lighting.
    if (key.lighting && cameraSpace)
    {
        body += "    vec4 md = " + MaterialColour(key.diffuseSource, "uMaterialDiffuse", key) + ";\n";
        body += "    vec4 ma = " + MaterialColour(key.ambientSource, "uMaterialAmbient", key) + ";\n";
        body += "    vec4 ms = " + MaterialColour(key.specularSource, "uMaterialSpecular", key) + ";\n";
        body += "    vec4 me = " + MaterialColour(key.emissiveSource, "uMaterialEmissive", key) + ";\n";
        body += "    vec3 ambient = uAmbient.rgb;\n    vec3 lit = vec3(0.0);\n    vec3 shine = vec3(0.0);\n";
        // In camera space the eye is at the origin, so -P points to it. Otherwise one fixed
        // direction serves all vertices.
        body += key.localViewer ? "    vec3 V = dot(P, P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, 1.0);\n"
                                : "    vec3 V = vec3(0.0, 0.0, 1.0);\n";
        // Stops at the first light type of 0, so the lights in use must be packed at the front of
        // the key. A light takes seven vec4s: diffuse, specular, ambient, position, direction,
        // then range with the spot's falloff and cone cosines, then attenuation. Eight lights fill
        // the 56 entries of uLights; a new field means changing the 7 and that size together.
        for (uint32_t i = 0; i < 8 && key.lightType[i]; ++i)
        {
            const std::string b = "uLights[" + N(i * 7);
            // Entry k of light i: the range of light 2 is in uLights[19].
            auto at = [&](uint32_t k) { return "uLights[" + N(i * 7 + k) + "]"; };
            body += "    {\n        vec3 L;\n        float f = 1.0;\n";
            // L points from the surface to the light, hence the minus. Distance plays no part and
            // f stays 1.
            if (key.lightType[i] == pl3DLIGHT_DIRECTIONAL)
                body += "        L = normalize(-" + at(4) + ".xyz);\n";
            else
            {
                // Beyond the range the light gives nothing. Within it f is the reciprocal of the
                // attenuation polynomial: (0, 1, 0) at distance 4 gives 0.25. A sum that is not
                // positive counts as no attenuation, and a vertex right at the light gets a fixed
                // direction, which avoids dividing by zero.
                body += "        vec3 d = " + at(3) + ".xyz - P;\n"
                        "        float dist = length(d);\n"
                        "        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
                        "        vec3 att = " + at(6) + ".xyz;\n"
                        "        float denominator = att.x + att.y * dist + att.z * dist * dist;\n"
                        "        f = dist <= " + at(5) + ".x ? (denominator > 0.0 ? 1.0 / denominator : 1.0) : 0.0;\n";
                // rho is the cosine of the angle off the spot's axis, so larger means nearer the
                // middle. At or below cone.w the light is dark, above cone.z it is full, and
                // between them it ramps with exponent cone.y. With cosines 0.9 and 0.7 and
                // exponent 1, rho = 0.8 halves the light.
                if (key.lightType[i] == pl3DLIGHT_SPOT)
                    body += "        float rho = dot(-L, normalize(" + at(4) + ".xyz));\n"
                            "        vec4 cone = " + at(5) + ";\n"
                            "        if (rho <= cone.w) f = 0.0;\n"
                            "        else if (rho <= cone.z) f *= cone.y == 1.0 ? (rho - cone.w) / (cone.z - cone.w)\n"
                            "                                    : pow(max((rho - cone.w) / (cone.z - cone.w), 0.0), cone.y);\n";
            }
            // The light's ambient part fades with f but does not depend on the normal.
            body += "        ambient += f * " + at(2) + ".rgb;\n"
                    "        float ndl = max(dot(N, L), 0.0);\n"
                    "        lit += f * ndl * " + at(0) + ".rgb;\n";
            // The highlight comes from the vector halfway between eye and light. It is skipped for
            // surfaces turned away and for power 0, where pow of zero would be undefined.
            if (key.specularEnable)
                body += "        vec3 H = normalize(V + L);\n"
                        "        if (ndl > 0.0 && uMaterialPower.x > 0.0) shine += f * pow(max(dot(N, H), 0.0), uMaterialPower.x) * " + at(1) + ".rgb;\n";
            body += "    }\n";
            (void)b;
        }
        // Alpha comes from the diffuse source alone; lights do not touch it.
        body += "    vDiffuse = clamp(vec4(me.rgb + ma.rgb * ambient + md.rgb * lit, md.a), 0.0, 1.0);\n";
        // The vertex's own specular alpha is kept through lighting, because FragmentSource reads
        // it as the fog factor when fogMode is 0.
        body += "    vSpecular = clamp(vec4(ms.rgb * shine, " + vertexSpecular + ".a), 0.0, 1.0);\n";
    }
    else
    {
        body += "    vDiffuse = " + vertexDiffuse + ";\n";
        body += "    vSpecular = " + vertexSpecular + ";\n";
    }

    // Vertex fog: the factor travels in the fog depth's place.
    if (key.fogEnable && key.fogMode && !key.fogPerPixel)
    {
        // The depth is copied first, as the lines below overwrite vFogDepth with the factor.
        // FragmentSource tests the same key fields to know which of the two it receives.
        body += "    float fd = vFogDepth;\n";
        // uFog.x is the start and uFog.y the end: from 10 to 110, a depth of 35 gives 75 / 100 =
        // 0.75. An empty span gives 1, which means no fog, instead of a division by zero.
        if (key.fogMode == pl3DFOG_LINEAR)
            body += "    vFogDepth = uFog.y != uFog.x ? (uFog.y - fd) / (uFog.y - uFog.x) : 1.0;\n";
        else if (key.fogMode == pl3DFOG_EXP)
            body += "    vFogDepth = exp(-uFog.z * fd);\n";
        else
            body += "    vFogDepth = exp(-(uFog.z * fd) * (uFog.z * fd));\n";
    }

    for (uint32_t s = 0; s < key.stageCount; ++s)
    {
        const pl3DStageKey& st = key.stages[s];
        std::string c;
        // Generated coordinates: 1 is the camera-space normal, 2 the camera-space position, 3 the
        // view direction reflected about the normal. Other values read the vertex's own set.
        switch (st.coordGen)
        {
        case 1: c = "vec4(N, 1.0)"; break;
        case 2: c = "vec4(P, 1.0)"; break;
        case 3: c = "vec4(reflect(dot(P, P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, -1.0), N), 1.0)"; break;
        default:
        {
            // A set number of 8 or more, or a set the vertex lacks, counts as size 0. The fixed
            // coordinate used then avoids naming an attribute that is not declared.
            const uint32_t size = st.coordSet < 8 ? key.texCoordSize[st.coordSet] : 0;
            if (size == 0)
                c = "vec4(0.0, 0.0, 0.0, 1.0)";
            else
            {
                // The coordinates carried, a 1 after them, 0 beyond: what a texture transform multiplies.
                const std::string a = "aTexCoord" + N(st.coordSet);
                // The 1 after the last component lets the matrix row that follows act as a
                // translation: (u, v, 1, 0) adds the third row to the result.
                if (size == 1)
                    c = "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
                else if (size == 2)
                    c = "vec4(" + a + ".xy, 1.0, 0.0)";
                else if (size == 3)
                    c = "vec4(" + a + ".xyz, 1.0)";
                else
                    c = a;
            }
        }
        }
        // A count of 0 means no transform. The count itself matters later, where FragmentSource
        // picks the component to divide by.
        if (st.transformCount)
            c = "(" + c + " * uTextureMatrix[" + N(s) + "])";
        body += "    vStage" + N(s) + " = " + c + ";\n";
    }

    std::string text = kVertexTemplate;
    Replace(text, "$BLOCK", kBlock);
    Replace(text, "$INPUTS", inputs);
    Replace(text, "$OUTPUTS", outputs);
    Replace(text, "$BODY", body);
    return text;
}

// The pixel program or the stage chain leaves its colour in `current`; fog and the alpha test then
// work on it in the same way for both.
std::string pl3DProgramCache::FragmentSource(const pl3DProgramKey& key, const pl3DShaderCode* pixel)
{
    std::string inputs;
    std::string body;
    // Coordinates of vertices moved up by vNudge pixels (see VertexSource), read where they were.
    const bool nudged = TexturedPretransformed(key) && !key.vertexShader;
    // An input that is read here without a matching vertex output would fail to link, so this
    // condition must stay in step with what the vertex half writes.
    if (nudged)
        inputs += "in float vNudge;\n";
    for (uint32_t s = 0; s < key.stageCount; ++s)
    {
        const std::string v = "vStage" + N(s);
        inputs += "in vec4 " + v + ";\n";
        if (nudged)
        {
            // The adjusted coordinate goes into a global of its own, since inputs cannot be
            // written. The #define then sends later uses of vStageN to it, in a pixel program's
            // body too. It must follow the assignment, which still has to read the real input.
            inputs += "vec4 " + v + "Read;\n";
            body += "    " + v + "Read = " + v + " - vNudge * dFdy(" + v + ");\n#define " + v + " " + v + "Read\n";
        }
        // Kind 1 is a 2D texture, 2 a cube, 3 a depth texture with comparison. Kind 0 declares no
        // sampler, so the code below must not name one for it.
        if (key.stages[s].textureKind == 1)
            inputs += "uniform sampler2D uSampler" + N(s) + ";\n";
        else if (key.stages[s].textureKind == 2)
            inputs += "uniform samplerCube uSampler" + N(s) + ";\n";
        else if (key.stages[s].textureKind == 3)
            inputs += "uniform sampler2DShadow uSampler" + N(s) + ";\n";
    }
    if (pixel)
    {
        // A translated pixel program: its samplers by stage, then its body in place of the stages.
        inputs += "uniform vec4 uPSConst[8];\nuniform vec4 uBumpEnv[8];\n";
        // One lookup function per bit set in the mask: 5 gives psTex0 and psTex2. They hide the
        // texture kind and the projection from the program's body.
        for (uint32_t s = 0; s < 8; ++s)
        {
            if (!(pixel->textureMask & (1u << s)))
                continue;
            const std::string v = "c";
            const pl3DStageKey& st = key.stages[s];
            // There is no sampler declared for such a stage, so its function returns white.
            if (s >= key.stageCount || st.textureKind == 0)
                inputs += "vec4 psTex" + N(s) + "(vec4 c) { return vec4(1.0); }\n";
            else if (st.textureKind == 2)
                inputs += "vec4 psTex" + N(s) + "(vec4 c) { return texture(uSampler" + N(s) + ", c.xyz); }\n";
            else if (st.textureKind == 3)
                inputs += "vec4 psTex" + N(s) + "(vec4 c) { return vec4(" + ShadowLookup(st, "uSampler" + N(s), "c") + "); }\n";
            else
            {
                std::string coord = "c.xy";
                // Projection divides by the last transformed component: a count of 3 gives "(c.xy
                // / c.z)". With a count of 1 there is nothing to divide.
                if (st.projected && st.transformCount >= 2)
                    coord = std::string("(c.xy / c") + (st.transformCount == 2 ? ".y" : st.transformCount == 3 ? ".z" : ".w") + ")";
                inputs += "vec4 psTex" + N(s) + "(vec4 c) { return texture(uSampler" + N(s) + ", " + coord + "); }\n";
            }
        }
        // psColor is declared before the body, which can then assign it, and is handed to
        // `current` for the steps after the stages.
        body += "    vec4 psColor = vec4(0.0);\n" + pixel->body + "    current = psColor;\n";
    }
    // Stages run in order, each reading what earlier ones left in `current` and `temp`. A pixel
    // program skips the loop altogether.
    for (uint32_t s = 0; s < key.stageCount && !pixel; ++s)
    {
        const pl3DStageKey& st = key.stages[s];
        const std::string v = "vStage" + N(s);
        // tN is declared outside the stage's braces but before them, so the expressions from Arg
        // and Op can name it.
        if (UsesTexture(st))
        {
            std::string coord;
            if (st.textureKind == 2)
            {
                coord = v + ".xyz";
                if (st.projected && st.transformCount == 4)
                    coord = "(" + v + ".xyz / " + v + ".w)";
                body += "    vec4 t" + N(s) + " = texture(uSampler" + N(s) + ", " + coord + ");\n";
            }
            else if (st.textureKind == 3)
                body += "    vec4 t" + N(s) + " = vec4(" + ShadowLookup(st, "uSampler" + N(s), v) + ");\n";
            else if (st.textureKind == 1)
            {
                coord = v + ".xy";
                // The same divide as in the psTex functions; a change to one belongs in the other
                // as well.
                if (st.projected && st.transformCount >= 2)
                {
                    const char* last = st.transformCount == 2 ? ".y" : st.transformCount == 3 ? ".z" : ".w";
                    coord = "(" + v + ".xy / " + v + last + ")";
                }
                body += "    vec4 t" + N(s) + " = texture(uSampler" + N(s) + ", " + coord + ");\n";
            }
            else
                body += "    vec4 t" + N(s) + " = vec4(1.0);\n"; // no texture bound: white
        }
        const std::string c0 = Arg(st.colorArg0, s), c1 = Arg(st.colorArg1, s), c2 = Arg(st.colorArg2, s);
        const std::string a0 = Arg(st.alphaArg0, s), a1 = Arg(st.alphaArg1, s), a2 = Arg(st.alphaArg2, s);
        // The braces give rgb and alpha a scope per stage, so the names can be used again by the
        // next one.
        body += "    {\n";
        body += "        vec3 rgb = " + Op(st.colorOp, c0, c1, c2, ".rgb", s) + ";\n";
        // The dot product fills alpha too and overrides the stage's alpha operation. With alpha
        // disabled the previous alpha passes through.
        if (st.colorOp == pl3DTOP_DOTPRODUCT3)
            body += "        float alpha = rgb.r;\n";
        else if (st.alphaOp == pl3DTOP_DISABLE)
            body += "        float alpha = current.a;\n";
        else
            body += "        float alpha = " + Op(st.alphaOp, a0, a1, a2, ".a", s) + ";\n";
        // Both parts are worked out before the store, so the alpha expression still sees the old
        // `current`. The clamp keeps overflow from reaching the next stage: 0.8 * 0.8 * 2 = 1.28
        // is stored as 1.0. A result sent to `temp` leaves `current` alone.
        body += std::string("        ") + (st.resultTemp ? "temp" : "current") + " = clamp(vec4(rgb, alpha), 0.0, 1.0);\n";
        body += "    }\n";
    }
    // The specular colour is added after the last stage and before fog, so fog covers highlights
    // as well.
    if (key.specularEnable && !pixel)
        body += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (key.fogEnable)
    {
        // Three sources for the factor: the specular alpha with no fog mode, the finished factor
        // from the vertex half, or a depth turned into a factor here by the same formulas as in
        // VertexSource.
        if (key.fogMode == 0)
            body += "    float fogFactor = specular.a;\n";
        else if (!key.fogPerPixel)
            body += "    float fogFactor = vFogDepth;\n";
        else if (key.fogMode == pl3DFOG_LINEAR)
            body += "    float fogFactor = uFog.y != uFog.x ? (uFog.y - vFogDepth) / (uFog.y - uFog.x) : 1.0;\n";
        else if (key.fogMode == pl3DFOG_EXP)
            body += "    float fogFactor = exp(-uFog.z * vFogDepth);\n";
        else
            body += "    float fogFactor = exp(-(uFog.z * vFogDepth) * (uFog.z * vFogDepth));\n";
        // A factor of 1 keeps the colour and 0 gives pure fog, so 0.25 is three quarters fog.
        // Alpha stays unchanged for the test and blending.
        body += "    current.rgb = mix(uFogColor.rgb, current.rgb, clamp(fogFactor, 0.0, 1.0));\n";
    }
    // Alpha is rounded to a whole step of 0..255, so that EQUAL and NOTEQUAL compare whole
    // numbers: 0.5 becomes 128. The reference in uFog.w must be on the same scale. A function of 0
    // writes no test.
    if (key.alphaFunc)
        body += std::string("    {\n        float a = floor(current.a * 255.0 + 0.5);\n        float r = uFog.w;\n") +
                "        if (!(" + Compare(key.alphaFunc) + ")) discard;\n    }\n";

    std::string text = kFragmentTemplate;
    Replace(text, "$BLOCK", kBlock);
    Replace(text, "$INPUTS", inputs);
    Replace(text, "$BODY", body);
    return text;
}

// Two hex digits per byte of the key, used to name a program in reports.
std::string pl3DProgramCache::Describe(const pl3DProgramKey& key)
{
    std::string hex;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
    char digits[3];
    for (size_t i = 0; i < sizeof(key); ++i)
    {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

pl3DProgramCache::~pl3DProgramCache()
{
    // Entries of 0 are builds that failed and have nothing to delete.
    for (const auto& [key, program] : m_programs)
        if (program)
            glDeleteProgram(program);
}

namespace
{
// The text split after its #version line.
void SplitVersion(const std::string& glsl, std::string& version, std::string& rest)
{
    // #version has to come before any declaration, so the text is cut after that line to let
    // callers insert theirs behind it.
    const size_t at = glsl.find("#version");
    const size_t end = at == std::string::npos ? std::string::npos : glsl.find('\n', at);
    if (end == std::string::npos)
    {
        // Without a complete #version line the whole text is kept and the version of the generated
        // shaders is put in front.
        version = "#version 330 core\n";
        rest = glsl;
        return;
    }
    version = glsl.substr(0, end + 1);
    rest = glsl.substr(end + 1);
}

// Vertex inputs of GLSL programs by their semantic, at the locations the draw binds the elements to
// (the same as effect bodies').
const std::pair<const char*, GLuint> kPassSemantics[] = {
    {"POSITION", pl3DATTR_POSITION}, {"NORMAL", pl3DATTR_NORMAL}, {"COLOR", pl3DATTR_DIFFUSE},
    {"COLOR0", pl3DATTR_DIFFUSE}, {"COLOR1", pl3DATTR_SPECULAR}, {"TEXCOORD0", pl3DATTR_TEXCOORD0},
    {"TEXCOORD1", pl3DATTR_TEXCOORD0 + 1}, {"TEXCOORD2", pl3DATTR_TEXCOORD0 + 2}, {"TEXCOORD3", pl3DATTR_TEXCOORD0 + 3},
    {"TEXCOORD4", pl3DATTR_TEXCOORD0 + 4}, {"TEXCOORD5", pl3DATTR_TEXCOORD0 + 5}, {"TEXCOORD6", pl3DATTR_TEXCOORD0 + 6},
    {"TEXCOORD7", pl3DATTR_TEXCOORD0 + 7}, {"TANGENT", 15}, {"BLENDWEIGHT", pl3DATTR_BLENDWEIGHT},
    {"BLENDINDICES", pl3DATTR_BLENDINDICES}, {"PSIZE", pl3DATTR_PSIZE},
};
} // namespace

// Makes a GLSL vertex program fit the generated fragment half. Its main is renamed by a macro, and
// a new main sets defaults for the outputs it does not mention, then calls it. Without them a
// fragment shader reading, say, vStage3 would not link.
std::string pl3DProgramCache::PassVertexSource(const std::string& glsl)
{
    std::string version, rest;
    SplitVersion(glsl, version, rest);
    std::string head = "uniform vec4 c[" + N(pl3DGLSL_VS_CONSTANTS) + "];\n";
    std::string defaults;
    const auto output = [&](const std::string& type, const std::string& name, const std::string& value) {
        // A name the program mentions is taken as its own and left alone, since a second
        // declaration would not compile.
        if (pl3DNamesIdentifier(rest, name))
            return;
        head += "out " + type + " " + name + ";\n";
        defaults += "    " + name + " = " + value + ";\n";
    };
    output("vec4", "vDiffuse", "vec4(1.0)");
    output("vec4", "vSpecular", "vec4(0.0)");
    output("float", "vFogDepth", "0.0");
    for (uint32_t s = 0; s < 8; ++s)
        output("vec4", "vStage" + N(s), "vec4(0.0)");
    return version + head + "#define main passVertexMain\n#line 2\n" + rest +
           "\n#undef main\nvoid main()\n{\n" + defaults + "    passVertexMain();\n}\n";
}

std::string pl3DProgramCache::PassPixelSource(const std::string& glsl)
{
    std::string version, rest;
    SplitVersion(glsl, version, rest);
    // Uniforms of the same name in both halves of a program are one uniform. The macro lets the
    // pixel program go on saying `c` while its constants live in cPS, apart from the vertex
    // program's `c`.
    return version + "uniform vec4 cPS[" + N(pl3DGLSL_PS_CONSTANTS) + "];\n#define c cPS\n#line 2\n" + rest;
}

namespace
{
// Returns 0 on failure, after reporting the log and deleting the shader; otherwise the caller owns
// the shader.
GLuint Compile(GLenum type, const std::string& source, const std::string& describe)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048] = "";
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        pl3DReportOnce("glsl:" + describe, std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                              " program " + describe + " does not compile: " + log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

// Looks at the last program, then the map, and builds on a miss. Only the key is compared, so it
// must differ whenever the pixel program or GLSL text differs; otherwise the first program built
// for it comes back. A miss leaves the new program in use while a hit binds nothing, so callers
// cannot count on either.
uint32_t pl3DProgramCache::Get(const pl3DProgramKey& key, const pl3DShaderCode* pixel, const std::string* vertexGlsl,
                               const std::string* pixelGlsl)
{
    // The length is given explicitly because the key may hold zero bytes. Padding, if there is
    // some, counts too, so keys should be zeroed before they are filled.
    const std::string id(reinterpret_cast<const char*>(&key), sizeof(key));
    // Spares the map lookup when draws repeat a key. A last program of 0 goes on to the map, which
    // returns the stored 0 without building again.
    if (id == m_lastKey && m_lastProgram)
        return m_lastProgram;
    auto found = m_programs.find(id);
    if (found != m_programs.end())
    {
        m_lastKey = id;
        m_lastProgram = found->second;
        return found->second;
    }
    ++m_misses;
    const std::string describe = Describe(key);
    GLuint program = 0;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexGlsl ? PassVertexSource(*vertexGlsl) : VertexSource(key), describe);
    // The fragment half is not compiled once the vertex half has failed, as no program could come
    // of it.
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, pixelGlsl ? PassPixelSource(*pixelGlsl) : FragmentSource(key, pixel), describe)
                   : 0;
    if (vs && fs)
    {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Locations take effect at link time, so they are bound before it. Names the program does
        // not use are ignored, and the whole table can be offered.
        if (vertexGlsl)
            for (const auto& [name, location] : kPassSemantics)
                glBindAttribLocation(program, location, name);
        glBindFragDataLocation(program, 0, "oColor");
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok)
        {
            char log[2048] = "";
            glGetProgramInfoLog(program, sizeof(log), nullptr, log);
            pl3DReportOnce("glsl:" + describe, "program " + describe + " does not link: " + log);
            glDeleteProgram(program);
            program = 0;
        }
        else
        {
            // Binding point 0 is where the uniform buffer is expected. A program that does not use
            // the block has no index for it.
            const GLuint block = glGetUniformBlockIndex(program, "FixedFunction");
            if (block != GL_INVALID_INDEX)
                glUniformBlockBinding(program, block, 0);
            // glUniform1i writes to the program in use, hence this call. Sampler N reads texture
            // unit N; a location of -1 means the program has no active sampler of that name.
            glUseProgram(program);
            for (uint32_t s = 0; s < key.stageCount; ++s)
            {
                const GLint at = glGetUniformLocation(program, ("uSampler" + N(s)).c_str());
                if (at >= 0)
                    glUniform1i(at, GLint(s));
            }
            for (uint32_t s = 0; s < 8; ++s) // a GLSL program's stage textures
            {
                const GLint at = glGetUniformLocation(program, ("uStage" + N(s)).c_str());
                if (at >= 0)
                    glUniform1i(at, GLint(s));
            }
        }
    }
    // After linking, the program holds what it needs; attached shaders are only marked and go away
    // with it. This also frees the vertex shader when the fragment half failed.
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    // Failures are stored as 0 too, so a bad key costs one build and one report instead of a
    // compile per draw.
    m_programs[id] = program;
    m_lastKey = id;
    m_lastProgram = program;
    return program;
}
