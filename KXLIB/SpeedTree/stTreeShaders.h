#pragma once
// The tree programs (GLSL 330 on the device's constant registers) and the three tree shaders of a
// controller: branches and fronds, leaves, billboards. Pass 0 draws, pass 1 draws into the shadow map.
//
// Vertex constants: c0..c3 view x projection (transposed), c4..c51 the leaf billboard table, c52 the
// tree position, c54..c69 the wind matrices, c70 the leaf lighting adjustment, c71..c73 the light
// (direction, ambient, diffuse), c74..c75 the material (diffuse, ambient), c86 the wind scale.
#include <memory>

class shdShader;

extern const char* const stBranchVertexProgram;
extern const char* const stLeafVertexProgram;
// The pixel program of floating-point shadow maps, banked under this name: the texture's alpha cuts
// the silhouette (below 0.04 nothing is written), the colour written is the pixel constant c1 (the
// squared distance from the viewpoint to the tree, 0 for shadow sprites).
extern const char* const stShadowMapPixelShaderName; // "stShadowMapPixelShader"
extern const char* const stShadowMapPixelProgram;

struct stTreeShaders
{
    std::shared_ptr<shdShader> branch, leaf, billboard;

    // vertexPrograms: the device runs pixel shader 1.1 or later; shadowMode 0, 1 or 2; burnEnabled 1:
    // the texture factor darkens what is drawn; floatShadowMap: shadow maps are floating-point
    // colour targets, which the shadow passes write through the shadow-map pixel program. Each
    // shader is stored in the engine's shader bank (when there is one) under a unique name made
    // from "DefaultShaderObject".
    void Build(bool vertexPrograms, int shadowMode, int burnEnabled, bool floatShadowMap = false);
    // The shader of the shadow sprites: alpha-tested texture, no blending, both faces.
    static std::shared_ptr<shdShader> BuildShadowSprite(bool floatShadowMap);
};
