/*
 * Builds and owns the state cache, the resource banks and the shadow-map controller of a device,
 * and publishes them as plain pointers in m_objects. It also makes small fixed-function shaders
 * for 2D, 3D and text drawing: MakeShader fills one pass with the states of its kind and files the
 * shader in the bank, SetEmissive colours it and RunPass renders with it through the cache. The
 * cache is made before the banks and destroyed after them, because they are built on its pointer.
 * Device loss, reset and clean-up are passed on to whichever parts exist.
 */
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

namespace
{
// The screen-space drawer's shaders: vertex colour, or the texture times the vertex colour; blended,
// alpha-tested, unlit, no culling, colour written without alpha.
void SetDrawStates(shdPass& pass, bool textured)
{
    pass.SetRenderState(pl3DRS_FILLMODE, pl3DFILL_SOLID);
    pass.SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass.SetRenderState(pl3DRS_SHADEMODE, pl3DSHADE_GOURAUD);
    pass.SetRenderState(pl3DRS_CLIPPING, 0);
    pass.SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
    pass.SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
    pass.SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass.SetRenderState(pl3DRS_ALPHAREF, 1);
    pass.SetRenderState(pl3DRS_LIGHTING, 0);
    pass.SetRenderState(pl3DRS_NORMALIZENORMALS, 0);
    pass.SetRenderState(pl3DRS_SPECULARENABLE, 0);
    pass.SetRenderState(pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_COLOR1);
    pass.SetRenderState(pl3DRS_SPECULARMATERIALSOURCE, pl3DMCS_COLOR2);
    pass.SetRenderState(pl3DRS_AMBIENTMATERIALSOURCE, pl3DMCS_COLOR2);
    pass.SetRenderState(pl3DRS_EMISSIVEMATERIALSOURCE, pl3DMCS_MATERIAL);
    pass.SetColorWriteMask("rgb");
    if (textured)
    {
        // The product is taken per channel: a texel of 0.5 under a vertex value of 0.5 gives 0.25,
        // and a white vertex leaves the texture as it is.
        pass.SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_MODULATE);
        pass.SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
        pass.SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE);
        pass.SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
        pass.SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
        pass.SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
    }
    else
    {
        // SELECTARG1 passes its first argument through, so no second argument is set and no
        // texture is read.
        pass.SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        pass.SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
        pass.SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
        pass.SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
    }
    // The fixed-function pipeline ends at the first stage whose colour operation is disabled, so
    // higher stages need no states here.
    pass.SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
    pass.SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
}

// The world-space drawer's shaders. Lines and triangles: vertex colour, blended, unlit. Solid and
// wire shapes: lit with black diffuse, ambient and specular so that only the material's emissive
// colour shows (magenta for solid, white for wire until a draw sets it), opaque; wire frames uncull.
// All write colour without alpha and disable stage 1.
void Set3DStates(shdPass& pass, mgIDrawShaders::Kind kind)
{
    if (kind == mgIDrawShaders::LINE_3D)
    {
        pass.SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        pass.SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
        pass.SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
        pass.SetRenderState(pl3DRS_LIGHTING, 0);
    }
    else
    {
        if (kind == mgIDrawShaders::SOLID_3D)
            pass.SetRenderState(pl3DRS_LIGHTING, 1);
        else
        {
            pass.SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
            pass.SetRenderState(pl3DRS_FILLMODE, pl3DFILL_WIREFRAME);
        }
        pass.SetRenderState(pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_MATERIAL);
        pass.SetRenderState(pl3DRS_SPECULARMATERIALSOURCE, pl3DMCS_MATERIAL);
        pass.SetRenderState(pl3DRS_EMISSIVEMATERIALSOURCE, pl3DMCS_MATERIAL);
        pass.SetRenderState(pl3DRS_AMBIENTMATERIALSOURCE, pl3DMCS_MATERIAL);
        // Together with the four MATERIAL sources above, this keeps vertex colours out of the
        // lighting.
        pass.SetRenderState(pl3DRS_COLORVERTEX, 0);
        // Source times one plus target times zero is the source alone, so the shape is opaque even
        // with blending enabled.
        pass.SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_ONE);
        pass.SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_ZERO);
        pl3DMaterial& material = pass.GetMaterial();
        material.diffuse = {0, 0, 0, 1};
        material.ambient = {0, 0, 0, 1};
        material.specular = {0, 0, 0, 1};
        // Lighting adds the emissive colour to the light terms, which the black colours above make
        // zero: a solid shape comes out as (1, 0, 1) whatever lights are on. SetEmissive
        // overwrites this value.
        material.emissive = kind == mgIDrawShaders::SOLID_3D ? pl3DColorValue{1, 0, 1, 1} : pl3DColorValue{1, 1, 1, 1};
    }
    pass.SetColorWriteMask("rgb");
    // DIFFUSE here is the colour that leaves vertex processing: the vertex colour for unlit lines,
    // the lighting result for lit shapes. One stage setup therefore serves all three kinds.
    pass.SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    pass.SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
    pass.SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
    pass.SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
    pass.SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
    pass.SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
}

// The fonts' text shader: the texture times the vertex colour, point-sampled, alpha-tested, blended,
// unlit, no culling.
void SetTextStates(shdPass& pass)
{
    pass.SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_MODULATE);
    pass.SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
    pass.SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE);
    pass.SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
    pass.SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
    pass.SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
    // With point sampling a pixel takes a single texel, so nothing from neighbouring texels is
    // mixed into a glyph's edge.
    pass.SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT);
    pass.SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_POINT);
    // Pixels that the alpha test rejects write neither colour nor depth.
    pass.SetRenderState(pl3DRS_ZWRITEENABLE, 1);
    pass.SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass.SetRenderState(pl3DRS_ALPHAREF, 1);
    pass.SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
    pass.SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
    pass.SetRenderState(pl3DRS_LIGHTING, 0);
    pass.SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
}
} // namespace

void mgEngineFrame::s_RegisterWithDevice()
{
    // The factory lets the low-level engine create this object knowing only the mgIEngineFrame
    // interface.
    mgEngineDx::s_SetFrameFactory([](mgEngineDx& engine) -> mgIEngineFrame* { return new mgEngineFrame(engine); });
}

// Because this is noexcept, a null block makes the new-expression yield null without running the
// constructor, so the factory can return null.
void* mgEngineFrame::operator new(std::size_t size) noexcept
{
    return kxALLOC(static_cast<uint32_t>(size), 1, mgHEAP_GRAPH, kxMEM_OBJECT);
}

void mgEngineFrame::operator delete(void* block) noexcept
{
    // Passes the same kxMEM_OBJECT as operator new; change the two together.
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}

mgEngineFrame::mgEngineFrame(mgEngineDx& engine)
{
    pl3DDevice* device = engine.GetDevice();
    m_cache = kxMakeHeapOwner<dispDev>(mgHEAP_GRAPH, device);
    // The banks need the cache, so without it none are made and the bank pointers in m_objects are
    // not set.
    if (m_cache)
        m_banks = kxMakeHeapOwner<mgEngineBank>(mgHEAP_GRAPH, m_cache.get(), device);
    m_objects.cache = m_cache.get();
    m_objects.states = m_cache.get();
    m_objects.drawShaders = this;
    if (m_banks)
    {
        m_objects.banks = m_banks.get();
        m_objects.pixelShaderBank = &m_banks->GetPixelShaderBank();
        m_objects.fxBank = &m_banks->GetFXBank();
        // The default shader, empty, under the shader bank's unique name for it.
        shdBank& shaders = m_banks->GetShaderBank();
        kxString name("DefaultShaderObject");
        // MakeShader starts from the same base name; without a unique one its store into the bank
        // would replace this entry.
        shdBank::MakeUniqueName(name);
        m_objects.defaultShader = kxMakeHeapShared<shdShader>(mgHEAP_GRAPH, shaders.GetStateTable());
        shaders[name] = m_objects.defaultShader;
        shaders.SetFallback(m_objects.defaultShader); // what a material no loader builds draws with
        m_objects.defaultShaderName = name;
    }
    // Depth-texture shadow maps where D24X8 depth textures exist, else R32F colour maps, else none.
    const int32_t shadowMode = engine.IsTextureFormatSupported(28)   ? mgShadowMapCtrl::MODE_DEPTH
                               : engine.IsTextureFormatSupported(34) ? mgShadowMapCtrl::MODE_FLOAT
                                                                     : mgShadowMapCtrl::MODE_NONE;
    // A controller is made in every mode, MODE_NONE included, and also when the cache or the banks
    // are missing.
    m_shadowMaps = kxMakeHeapShared<mgShadowMapCtrl>(mgHEAP_GRAPH, shadowMode);
    m_objects.shadowMapCtrl = m_shadowMaps.get();
}

mgEngineFrame::~mgEngineFrame()
{
    // The banks hold objects built with the cache's pointer, so they must go first.
    ReleaseBanks();
    m_cache.reset();
    m_shadowMaps.reset();
}

// Clears the published pointers before the banks are destroyed, so m_objects does not point at
// freed ones. A second call, such as the destructor's after an earlier release, finds nothing left
// to do. Afterwards MakeShader returns null, and the reset and clean-up calls skip the banks.
void mgEngineFrame::ReleaseBanks()
{
    m_objects.defaultShader.reset();
    m_objects.banks = nullptr;
    m_objects.pixelShaderBank = nullptr;
    m_objects.fxBank = nullptr;
    m_banks.reset();
}

// The cache takes no part here; its record of the device's states is rebuilt in OnResetDevice.
void mgEngineFrame::OnLostDevice()
{
    if (m_shadowMaps)
        m_shadowMaps->OnLostDevice();
    if (m_banks)
        m_banks->OnLostDevice();
}

void mgEngineFrame::OnResetDevice()
{
    // The cache goes first: a reset changes the device's states behind its back, and until it has
    // set them again it could skip a needed call because its old value still matches.
    if (m_cache)
        m_cache->OnResetDevice();
    if (m_banks)
        m_banks->OnResetDevice();
    if (m_shadowMaps)
        m_shadowMaps->OnResetDevice();
}

void mgEngineFrame::RemoveUnused()
{
    if (m_banks)
        m_banks->RemoveUnused();
}

// Kinds not named in the branches get the screen-space states, textured only for TEXTURE_2D. The
// result is null once the banks are released.
std::shared_ptr<shdShader> mgEngineFrame::MakeShader(Kind kind)
{
    if (!m_banks)
        return nullptr;
    shdBank& bank = m_banks->GetShaderBank();
    kxString name("DefaultShaderObject");
    shdBank::MakeUniqueName(name);
    auto shader = kxMakeHeapShared<shdShader>(mgHEAP_GRAPH, bank.GetStateTable());
    auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, bank.GetStateTable());
    if (kind == TEXT)
        SetTextStates(*pass);
    else if (kind == LINE_3D || kind == SOLID_3D || kind == WIRE_3D)
        Set3DStates(*pass, kind);
    else
        SetDrawStates(*pass, kind == TEXTURE_2D);
    shader->AddPass(pass);
    // The bank and the caller share the shader; when the caller lets go, the next RemoveUnused can
    // drop the entry.
    bank[name] = shader;
    return shader;
}

void mgEngineFrame::RunPass(shdShader& shader)
{
    // Uses the same cache that m_objects publishes, so these states are compared with the one
    // record of what the device holds.
    shader.RenderPass(m_cache.get(), 0);
}

// Writes into the shader's own pass, so the colour must be set before RunPass and stays for later
// draws until set again. It shows only on lit shapes; a shader without a pass 0 is left unchanged.
void mgEngineFrame::SetEmissive(shdShader& shader, const mgColor& colour)
{
    if (const std::shared_ptr<shdPass> pass = shader.GetPass(0))
        shdColorToValue(pass->GetMaterial().emissive, colour);
}
