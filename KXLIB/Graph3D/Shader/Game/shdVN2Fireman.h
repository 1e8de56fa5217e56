#pragma once
// People (firemen and civilians): skinned on the graphics card in palettes of at most 20 bones, lit by
// up to four lights per pixel, with specular, self-illumination and reflection maps, selection colour,
// projected shadows, and a ghost pass that shows the part of a person hidden behind walls as a flat
// translucent colour. Below pixel shader 1.1: skinned on the processor, two fixed-function passes.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <vector>

class mshSkinMdl;
class mshSkinSplit;
class shdStdmat;

class shdVN2Fireman : public shdFXShader
{
public:
    using shdFXShader::shdFXShader;
    ~shdVN2Fireman() override;

    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdVN2Fireman>(mgHEAP_GRAPH, m_defaults); }
    // Render pass 2 follows the loader's character pass mode (0: nothing; 1: the ghost where the ghost
    // switch is on); render pass 8 draws only casters.
    int32_t Begin(dispPluginList* context) override;
    void End() override;
    // The ghost pass always draws pass 1.
    void RenderPass(int32_t i) override;
    void SetParameter(const shdModifyPlugin& plugin) override; // kind 3: the ghost colour
    void FillVertexBuffer(const mgTriMeshdata* data) override;
    void CreateBuffer(const shdLoadDesc& desc) override;
    void DrawBuffer(int32_t i) override;
    // The effect shader's copy, then this effect's handles looked up again.
    void CopyFrom(const std::shared_ptr<shdShader>& source) override;
    void Dump(kxString& out) override;
    bool NeedsFixedFunction() override { return !m_programmable; }
    void SetDefaultTechnique() override;
    void BindParameters() override;
    void UpdateTransforms(int32_t pass) override;
    using shdFXShader::Load;
    virtual void Load(const shdStdmat& material, shdLoadDesc* desc, const kxString& effectPath, const kxString& textureFolder);

    bool IsProgrammable() const { return m_programmable; }
    bool IsGhostPass() const { return m_ghostPass; }
    size_t GetPaletteCount() const { return m_palettes.size(); }
    const std::vector<uint32_t>& GetPaletteBones(size_t i) const { return m_palettes[i].bones; }
    const float* GetGhostColor() const { return m_ghostColor; }
    int32_t GetCurrentVertexShader() const { return m_currentVertexShader; }
    int32_t GetCurrentPixelShader() const { return m_currentPixelShader; }
    // 1 / "FxGhostAlphaZDecay", or 1 when that is 0 or less.
    static float InverseGhostDecay();
    // Device ambient x 0.25 + "FxFiremanAmbient" / 255.
    static void AmbientLight(const float deviceAmbient[4], float out[4]);

    // The display's settings and the cinematics' ghost switch.
    static uint8_t s_ghostSwitch;
    static uint8_t s_ambientBias[4]; // "FxFiremanAmbient" (red, green, blue, alpha)
    static float s_ghostAlphaZOffset; // "FxGhostAlphaZOffset"
    static float s_ghostAlphaZDecay;  // "FxGhostAlphaZDecay"

private:
    enum Handle
    {
        H_WORLDVIEWPROJ, H_WORLD, H_VIEW, H_MATERIALPOWER, H_MATERIALSPECCOLOR, H_DIFFTEX, H_SELFTEX, H_SPECTEX,
        H_REFLECTIONTEX, H_SHADOWMASKTEX, H_EYEPOS, H_EYEPOSOBJSPACE, H_AMBIENTLIGHT, H_SELECTIONCOLOR, H_SELFCOLOR,
        H_CURRENTVERTEXSHADER, H_CURRENTPIXELSHADER, H_SHADOWTEX, H_SHADOWDENSITY, H_LIGHTPOS, H_LIGHTPOSOBJSPACE,
        H_UVWORLDVIEWPROJ, H_R9700SHADOWMAPBIAS, H_GHOSTCOLOR, H_ALPHAGHOSTSZOFFSET, H_ALPHAGHOSTINVZDECAY, H_COUNT
    };
    struct Palette
    {
        std::shared_ptr<mgVBDx> stream0, stream1;
        std::shared_ptr<mgIBDx> indices;
        std::vector<uint32_t> bones;                       // palette slot -> skin bone
        std::vector<std::pair<uint32_t, uint32_t>> vertices; // (mesh vertex, local index)
        std::vector<uint16_t> triangles;                    // local, three a triangle
    };
    void SetDeclaration();

    pl3DHandle m_handles[H_COUNT] = {};
    pl3DHandle m_lightHandles[4][3] = {};
    pl3DHandle m_skinHandles[20] = {};
    bool m_programmable = false;
    int32_t m_currentPixelShader = 0, m_currentVertexShader = 0;
    bool m_ghostPass = false;
    float m_materialPower = 4.0f;
    float m_materialSpecColor[4] = {0, 0, 0, 0};
    float m_ghostColor[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    bool m_hasSpecTexture = false;
    std::shared_ptr<mgTextureDx> m_diffuseTexture, m_selfTexture;
    float m_selfColor[4] = {0, 0, 0, 1};
    bool m_hasSelfColor = false;
    bool m_selected = false, m_highlight = false;
    float m_selectionColor[4] = {0, 0, 0, 1};
    std::shared_ptr<mgTextureDx> m_specTexture, m_reflectionTexture;
    bool m_hasReflectionTexture = false;
    bool m_shadowCasterPass = false, m_receiveShadow = false;
    shdVN2Shadow m_shadow;
    float m_lightPosition[3] = {0, 0, 0};
    mshSkinMdl* m_skin = nullptr; // owned by the mesh's modifier list
    std::vector<Palette> m_palettes;
    std::vector<mmMatrix44> m_paletteMatrices;
};
