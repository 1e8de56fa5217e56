/*
 * Draws an object in diagnostic colours with simple passes prepared once in the constructor.
 * SetParameter switches the views, Begin tells the caller how many passes to run, and RenderPass
 * applies the matching pass and binds a colour-coded texture if the view needs one. Those textures
 * are made on first use and found again by name, so debug shaders share them. If several views are
 * on, the draw count wins over the mip view, and that over the density view.
 */
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <vector>

namespace
{
// Level `level` of the texture filled with one colour (levels beyond the texture's are skipped).
void FillLevel(mgTextureDx& texture, uint32_t level, uint32_t colour)
{
    auto* d3d = static_cast<pl3DTexture*>(texture.GetD3DTexture());
    if (!d3d || level >= texture.GetLevelCount())
        return;
    pl3DSurface* surface = nullptr;
    if (d3d->GetSurfaceLevel(level, &surface) != pl3D_OK || !surface)
        return;
    // The surface reports the size of its own level, which shrinks with depth. The solid colour is
    // built as 32-bit pixels, four bytes each in a row, and D3DX converts them to the surface's
    // format; block-compressed DXT1 could not take plain pixels directly.
    pl3DSurfaceDesc desc{};
    surface->GetDesc(&desc);
    const std::vector<uint32_t> pixels(size_t(desc.width) * desc.height, colour);
    const pl3DRect rect{0, 0, int32_t(desc.width), int32_t(desc.height)};
    pl3DXLoadSurfaceFromMemory(surface, nullptr, pixels.data(), pl3DFMT_A8R8G8B8, desc.width * 4, &rect,
                               pl3DX_FILTER_NONE, 0);
    // GetSurfaceLevel added a reference, which would otherwise leak.
    surface->Release();
}

std::shared_ptr<mgTextureDx> MakeTexture(const kxString& name, uint32_t width, uint32_t height)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    if (!textures)
        return nullptr;
    // Returns an existing texture untouched. The callers look the name up themselves first,
    // because only a newly made texture needs its levels filled.
    if (const auto& found = textures->Find(name))
        return found;
    return textures->CreateDynamic(name, width, height, mgColorTypeDx::FromD3DFormat(pl3DFMT_DXT1), 0, false);
}
} // namespace

shdDebugViewShader::shdDebugViewShader(uint32_t width, uint32_t height)
    : m_textureWidth(width), m_textureHeight(height)
{
    // Entries 0 to 4 serve draw counts 1 to 5, and the last entry serves any other count.
    // LevelColour repeats this order, so the two must change together.
    const uint32_t colours[6] = {GREEN, YELLOW, ORANGE, RED, PINK, MAGENTA};
    for (int i = 0; i < 6; ++i)
        m_levelPasses[i] = FlatPass(colours[i]);
    m_wireframePass = FlatPass(WHITE);
    m_wireframePass->SetRenderState(pl3DRS_FILLMODE, pl3DFILL_WIREFRAME);
    m_mipPass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
    // The texture's colour goes out unmodified, so lighting cannot tint the code colours.
    m_mipPass->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    m_mipPass->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    m_densityPass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
    m_densityPass->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    m_densityPass->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
}

std::shared_ptr<shdPass> shdDebugViewShader::FlatPass(uint32_t colour)
{
    auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
    // Selecting the texture factor alone makes the colour independent of textures and lighting.
    pass->SetColorOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    pass->SetAlphaOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    pass->SetRenderState(pl3DRS_TEXTUREFACTOR, colour);
    return pass;
}

uint32_t shdDebugViewShader::LevelColour(uint32_t drawCount)
{
    const uint32_t colours[5] = {GREEN, YELLOW, ORANGE, RED, PINK};
    // 3 gives orange; 0 and 6 both give magenta.
    return drawCount >= 1 && drawCount <= 5 ? colours[drawCount - 1] : MAGENTA;
}

int32_t shdDebugViewShader::Begin(dispPluginList* context)
{
    shdShader::Begin(context);
    // The count has to agree with RenderPass, where pass 0 is the colour and the next one the
    // wireframe drawn over it.
    return m_enabled && m_drawCountView ? 2 : 1;
}

void shdDebugViewShader::RenderPass(int32_t i)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (IsActive() && engine)
        engine->SetWorldMatrix(engine->GetWorldMatrix(), true);
    if (m_drawCountView)
    {
        if (i == 0)
            m_applied = m_levelPasses[m_drawCount >= 1 && m_drawCount <= 5 ? m_drawCount - 1 : 5];
        else
            m_applied = m_wireframePass;
        m_applied->Apply();
    }
    else if (m_mipView)
    {
        m_applied = m_mipPass;
        m_mipPass->Apply();
        MakeMipTexture();
        // Bound to stage 0, the stage whose operations select the texture. Without a texture the
        // pass is still applied.
        if (m_mipTexture)
            m_mipTexture->SetTexture(0);
    }
    else if (!m_densityView)
        shdShader::RenderPass(i);
    else
    {
        m_applied = m_densityPass;
        m_densityPass->Apply();
        MakeDensityTexture();
        if (m_densityTexture)
            m_densityTexture->SetTexture(0);
    }
}

void shdDebugViewShader::SetParameter(const shdModifyPlugin& plugin)
{
    // The value is read only for ids 6 to 10, so a plugin with one of those ids must really be a
    // shdValuePlugin.
    const auto& value = static_cast<const shdValuePlugin&>(plugin);
    switch (plugin.GetId())
    {
    // Only the low byte decides a switch: 0x100 counts as off. The threshold in the next case uses
    // the whole value.
    case 6: m_enabled = (value.m_value & 0xFF) != 0; break;
    case 7: m_threshold = value.m_value; break;
    case 8:
        m_drawCountView = (value.m_value & 0xFF) != 0;
        m_drawCount = value.m_second;
        break;
    case 9: m_mipView = (value.m_value & 0xFF) != 0; break;
    case 10: m_densityView = (value.m_value & 0xFF) != 0; break;
    default: break;
    }
}

void shdDebugViewShader::MakeMipTexture()
{
    if (m_mipTexture)
        return;
    const kxString name("OptimalTex");
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    // A texture found here was already filled by another debug shader, so filling is skipped.
    if (textures && textures->Find(name))
    {
        m_mipTexture = textures->Find(name);
        return;
    }
    m_mipTexture = MakeTexture(name, 1024, 1024);
    if (!m_mipTexture)
        return;
    // Each level has one colour, so the colour on screen shows which level the sampler chose:
    // magenta is the 1024 level, orange the 256 level (1024 / 4), blue the 32 level (1024 / 32).
    const uint32_t colours[6] = {MAGENTA, RED, ORANGE, YELLOW, GREEN, BLUE};
    for (uint32_t level = 0; level < 6; ++level)
        FillLevel(*m_mipTexture, level, colours[level]);
}

void shdDebugViewShader::MakeDensityTexture()
{
    if (m_densityTexture)
        return;
    const uint32_t w = kxNextPowerOfTwo(m_textureWidth - 1), h = kxNextPowerOfTwo(m_textureHeight - 1);
    kxString name;
    // The size is in the name, so shaders whose sizes round alike share a texture: 256 and 128
    // give "DeltaTex256x128".
    name.Format("DeltaTex%ux%u", w, h);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    if (textures && textures->Find(name))
    {
        m_densityTexture = textures->Find(name);
        return;
    }
    // Doubling adds a level finer than the real texture. For 256 x 256 the texture is 512 x 512:
    // level 0 is blue and level 1, the real size, is green. Blue then means the surface could use
    // more texels than it has.
    const bool doubled = w <= 512 && h <= 512;
    m_densityTexture = MakeTexture(name, doubled ? w * 2 : w, doubled ? h * 2 : h);
    if (!m_densityTexture)
        return;
    if (doubled)
    {
        const uint32_t colours[5] = {BLUE, GREEN, YELLOW, ORANGE, RED};
        for (uint32_t level = 0; level < 5; ++level)
            FillLevel(*m_densityTexture, level, colours[level]);
    }
    else
    {
        // At 1024 x 512 nothing is doubled, so the list starts at green. Green thus marks the real
        // texture's top level in both cases, and each later colour is one level coarser.
        const uint32_t colours[4] = {GREEN, YELLOW, ORANGE, RED};
        for (uint32_t level = 0; level < 4; ++level)
            FillLevel(*m_densityTexture, level, colours[level]);
    }
}
