/*
 * Builds the shaders that draw trees: two GLSL vertex programs, one pixel program, and the
 * fixed-function states and texture stages around them. Branches and leaves each get a drawing
 * pass and a shadow-map pass, billboards a drawing pass alone, and shadow sprites have a small
 * shader of their own. The programs take vertex data from stTreeVertex and the rest from numbered
 * constant registers, so the caller must load those registers before drawing. Small helpers set
 * the states the passes share, and the flags given to Build decide which programs and stages go
 * in.
 */
#include "KXLIB/SpeedTree/stTreeShaders.h"

#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

// Wind bends the position by blending it towards its place under one wind matrix, by the vertex
// weight times c86.x. The vertex stores the matrix index already times four, since each matrix
// takes four registers: index 2 arrives as 8 and selects c62 to c64. Adding 0.5 before the cast
// keeps a float just below a whole number from picking the wrong register. The tree position is
// added after the wind, so the matrices work in the tree's own space.
const char* const stBranchVertexProgram =
    "#version 330 core\n"
    "in vec3 POSITION;\n"
    "in vec3 NORMAL;\n"
    "in vec2 TEXCOORD0;\n"
    "in vec2 TEXCOORD1;\n"
    "in vec2 TEXCOORD2;\n"
    "out vec4 vDiffuse;\n"
    "out vec4 vStage0;\n"
    "out vec4 vStage1;\n"
    "void main()\n"
    "{\n"
    "    vStage0 = vec4(TEXCOORD0, 0.0, 1.0);\n"
    "    vStage1 = vec4(TEXCOORD2, 0.0, 1.0);\n"
    "    int m = 54 + int(TEXCOORD1.x + 0.5);\n"
    "    vec4 v = vec4(POSITION, 1.0);\n"
    "    vec3 w = vec3(dot(v, c[m]), dot(v, c[m + 1]), dot(v, c[m + 2]));\n"
    "    vec3 p = POSITION + (w - POSITION) * (TEXCOORD1.y * c[86].x);\n"
    "    vec4 q = vec4(p + c[52].xyz, 1.0);\n"
    "    gl_Position = vec4(dot(q, c[0]), dot(q, c[1]), dot(q, c[2]), dot(q, c[3]));\n"
    "    vDiffuse = dot(NORMAL, c[71].xyz) * (c[73] * c[74]) + c[72];\n"
    "}\n";

// All corners of a leaf share one centre, so wind moves the leaf as a whole, and the corner
// offset, scaled by the leaf size, is added afterwards. TEXCOORD2.x is itself a register number:
// cluster 0, corner 2 gives (0 + 1) x 4 + 2 = 6, so c6. The light term never falls below c70.x,
// which keeps leaves facing away from the light from going darker than that.
const char* const stLeafVertexProgram =
    "#version 330 core\n"
    "in vec3 POSITION;\n"
    "in vec3 NORMAL;\n"
    "in vec2 TEXCOORD0;\n"
    "in vec2 TEXCOORD1;\n"
    "in vec2 TEXCOORD2;\n"
    "out vec4 vDiffuse;\n"
    "out vec4 vStage0;\n"
    "void main()\n"
    "{\n"
    "    vStage0 = vec4(TEXCOORD0, 0.0, 1.0);\n"
    "    int m = 54 + int(TEXCOORD1.x + 0.5);\n"
    "    vec4 v = vec4(POSITION, 1.0);\n"
    "    vec3 w = vec3(dot(v, c[m]), dot(v, c[m + 1]), dot(v, c[m + 2]));\n"
    "    vec3 p = POSITION + (w - POSITION) * (TEXCOORD1.y * c[86].x);\n"
    "    p += c[int(TEXCOORD2.x + 0.5)].xyz * TEXCOORD2.y;\n"
    "    vec4 q = vec4(p + c[52].xyz, 1.0);\n"
    "    gl_Position = vec4(dot(q, c[0]), dot(q, c[1]), dot(q, c[2]), dot(q, c[3]));\n"
    "    vDiffuse = max(dot(NORMAL, c[71].xyz), c[70].x) * (c[73] * c[74]) + c[72];\n"
    "}\n";

const char* const stShadowMapPixelShaderName = "stShadowMapPixelShader";
// With 8-bit alpha, 10/255 (0.039) is discarded and 11/255 (0.043) is kept. The colour written
// does not depend on the texture, only on c1.
const char* const stShadowMapPixelProgram =
    "#version 330 core\n"
    "uniform sampler2D uStage0;\n"
    "in vec4 vStage0;\n"
    "out vec4 oColor;\n"
    "void main()\n"
    "{\n"
    "    if (texture(uStage0, vStage0.xy).a - 0.04 < 0.0)\n"
    "        discard;\n"
    "    oColor = c[1];\n"
    "}\n";

namespace
{
// A new shader, kept by the engine's shader bank when there is one.
std::shared_ptr<shdShader> NewShader()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetEngineBank())
        return engine->GetEngineBank()->GetShaderBank().CreateShader(kxString("DefaultShaderObject"));
    return kxMakeHeapShared<shdShader>(mgHEAP_GRAPH);
}

// A cull of 0 leaves the cull mode unset in the pass, which is different from passing
// pl3DCULL_NONE. In the same way the reference value is set only when setReference is true;
// otherwise the argument is ignored.
void AlphaTested(shdPass& pass, uint32_t function, uint32_t reference, bool setReference, uint32_t cull)
{
    pass.SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    pass.SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass.SetRenderState(pl3DRS_ALPHAFUNC, function);
    if (setReference)
        pass.SetRenderState(pl3DRS_ALPHAREF, reference);
    if (cull)
        pass.SetRenderState(pl3DRS_CULLMODE, cull);
}

void TextureStage(shdPass& pass, uint32_t lightArgument, bool vertexPrograms)
{
    // The doubling makes a light value of 0.5 leave the texture colour unchanged, with brighter
    // light going above it. Alpha comes from the texture alone, so lighting cannot shift the
    // alpha-test outline.
    pass.SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE2X, lightArgument);
    pass.SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    // Without a vertex program the fixed pipeline picks the coordinates itself, so stage 0 is tied
    // to the first set, untransformed.
    if (!vertexPrograms)
    {
        pass.SetTextureStageState(0, pl3DTSS_TEXCOORDINDEX, 0);
        pass.SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, 0);
    }
}

// Burning: the texture factor (a grey set per tree) is taken off the colour.
void BurnStage(shdPass& pass)
{
    // Works on the result of stage 0, so TextureStage must have set that stage up. Alpha passes
    // through unchanged and the cut-out shape stays the same.
    pass.SetColorOp(1, pl3DTA_CURRENT, pl3DTOP_SUBTRACT, pl3DTA_TFACTOR);
    pass.SetAlphaOp(1, pl3DTA_CURRENT, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
}
} // namespace

// Replaces all three shaders. The caller can rely on branch and leaf having two passes whatever
// the flags are; without shadows the second is simply left empty.
void stTreeShaders::Build(bool vertexPrograms, int shadowMode, int burnEnabled, bool floatShadowMap)
{
    branch = NewShader();
    {
        auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
        // Greater-or-equal to 0 lets every alpha value pass, so branches and fronds are not cut
        // out here, unlike the leaves below.
        AlphaTested(*pass, pl3DCMP_GREATEREQUAL, 0, true, pl3DCULL_CW);
        TextureStage(*pass, pl3DTA_DIFFUSE, vertexPrograms);
        if (vertexPrograms)
            pass->SetVertexShader(stBranchVertexProgram);
        if (burnEnabled == 1)
            BurnStage(*pass);
        branch->AddPass(pass);
        auto shadow = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
        // Any mode but 0 gives branches a shadow pass, while leaves get theirs only in mode 2;
        // mode 1 therefore casts branch and frond shadows alone.
        if (shadowMode != 0)
        {
            AlphaTested(*shadow, pl3DCMP_GREATER, 4, true, 0);
            if (vertexPrograms)
                shadow->SetVertexShader(stBranchVertexProgram);
            // Shares its name and program with the leaf and sprite shadow passes, so a change to
            // the program affects all three.
            if (floatShadowMap)
                shadow->SetPixelShader(stShadowMapPixelShaderName, stShadowMapPixelProgram);
        }
        // Added even when empty, so that index 1 is the shadow pass in every configuration.
        branch->AddPass(shadow);
    }
    leaf = NewShader();
    {
        auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
        // Leaves are flat cards seen from both sides, so nothing is culled. The alpha reference is
        // not set by this pass.
        AlphaTested(*pass, pl3DCMP_GREATER, 0, false, pl3DCULL_NONE);
        TextureStage(*pass, pl3DTA_DIFFUSE, vertexPrograms);
        if (vertexPrograms)
            pass->SetVertexShader(stLeafVertexProgram);
        if (burnEnabled == 1)
        {
            BurnStage(*pass);
            pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0x80FF0000u);
        }
        leaf->AddPass(pass);
        auto shadow = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
        if (shadowMode == 2)
        {
            AlphaTested(*shadow, pl3DCMP_GREATER, 4, true, pl3DCULL_NONE);
            if (vertexPrograms)
                shadow->SetVertexShader(stLeafVertexProgram);
            if (floatShadowMap)
                shadow->SetPixelShader(stShadowMapPixelShaderName, stShadowMapPixelProgram);
        }
        leaf->AddPass(shadow);
    }
    billboard = NewShader();
    {
        auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
        AlphaTested(*pass, pl3DCMP_GREATER, 0, false, pl3DCULL_NONE);
        // Billboards take their light from the texture factor instead of the vertex colour, so it
        // has to be set before they are drawn. They use no vertex program, whatever the device
        // supports.
        pass->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE2X, pl3DTA_TFACTOR);
        pass->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        billboard->AddPass(pass);
    }
}

// The texture colour is written unlit and unblended. With a floating-point shadow map the pixel
// program takes over and writes c1 instead, so the caller must set that constant.
std::shared_ptr<shdShader> stTreeShaders::BuildShadowSprite(bool floatShadowMap)
{
    std::shared_ptr<shdShader> sprite = NewShader();
    auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
    pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass->SetRenderState(pl3DRS_ALPHAREF, 4);
    pass->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATER);
    pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    pass->SetBlend(pl3DBLEND_ONE, pl3DBLEND_ZERO);
    pass->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    pass->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    if (floatShadowMap)
        pass->SetPixelShader(stShadowMapPixelShaderName, stShadowMapPixelProgram);
    sprite->AddPass(pass);
    return sprite;
}
