/*
 * Keeps one off-screen texture in step with the display device. Create and CreateScaled record the
 * request before they ask for a texture, so that OnResetDevice can repeat it after OnLostDevice
 * has dropped the old one. Begin and End bracket the drawing, and m_began tells whether the
 * texture was really begun: End, the loss handler and the destructor close a pass only then.
 */
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

namespace
{
mgTextureCtrl* TextureCtrl()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetTextureCtrl() : nullptr;
}
} // namespace

fxRenderTarget::~fxRenderTarget()
{
    if (m_began && m_texture)
        m_texture->EndRender();
    DropTexture();
}

void fxRenderTarget::DropTexture()
{
    if (!m_texture)
        return;
    // The manager is told while the pointer is still valid; without an engine only the reference
    // is let go.
    if (mgTextureCtrl* textures = TextureCtrl())
        textures->Remove(m_texture.get());
    m_texture.reset();
}

void fxRenderTarget::Create(int32_t width, int32_t height, int32_t format, int32_t depthFlag, int32_t depthKind)
{
    m_width = width;
    m_height = height;
    m_format = format;
    m_depthFlag = depthFlag;
    m_depthKind = depthKind;
    DropTexture();
    mgTextureCtrl* textures = TextureCtrl();
    // Truncation in CreateScaled can bring a side to 0 (0.25 × 3 pixels), and no texture is then
    // made.
    if (!textures || width <= 0 || height <= 0)
        return;
    const int32_t depthFormat = depthFlag == 0 ? 0 : depthKind != 0 ? 5 : 6;
    m_texture = textures->CreateRenderTexture(uint32_t(width), uint32_t(height), format, depthFormat);
}

void fxRenderTarget::CreateScaled(float scale, int32_t format, int32_t depthFlag, int32_t depthKind)
{
    int32_t width = 0, height = 0;
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
    {
        if (engine->GetBackBufferWidth() > 0)
        {
            width = engine->GetBackBufferWidth();
            height = engine->GetBackBufferHeight();
        }
        else
            engine->GetScreenSize(&width, &height);
    }
    // A scale other than 0 makes OnResetDevice measure the new back buffer instead of reusing the
    // stored pixels. Scale 0.5 of 1023 × 767 gives 511 × 383.
    m_scale = scale;
    Create(static_cast<int32_t>(scale * static_cast<float>(width)), static_cast<int32_t>(scale * static_cast<float>(height)),
           format, depthFlag, depthKind);
}

void fxRenderTarget::Begin(uint8_t clearColour, uint8_t clearDepth, uint8_t clearStencil)
{
    m_rendering = true;
    m_clearFlags = uint8_t((clearColour ? 1 : 0) | (clearDepth ? 2 : 0) | (clearStencil ? 4 : 0));
    // Cleared ahead of the early return, so that the End after a skipped Begin does not close a
    // pass that was never opened.
    m_began = false;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!m_texture || !m_texture->GetD3DTexture() || !device)
        return; // no device, or the texture was dropped at loss: nothing until the reset
    // The target must not be read while it is drawn into: every stage lets its texture go.
    for (uint32_t stage = 0; stage < engine->GetMaxSimultaneousTextures(); ++stage)
        device->SetTexture(stage, nullptr);
    m_texture->BeginRender(nullptr, clearColour != 0, clearDepth != 0, clearStencil != 0);
    m_began = true;
}

void fxRenderTarget::End()
{
    m_rendering = false;
    if (m_began && m_texture)
        m_texture->EndRender();
    m_began = false;
}

void fxRenderTarget::SetTexture(uint32_t stage) const
{
    // Without a texture the stage is emptied, or it would go on sampling whatever was bound
    // before.
    if (m_texture)
        m_texture->SetTexture(stage);
    else if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDevice())
        engine->GetDevice()->SetTexture(stage, nullptr);
}

void fxRenderTarget::GetSize(uint32_t& width, uint32_t& height) const
{
    if (m_texture && m_texture->GetD3DTexture())
        m_texture->GetSize(width, height);
    else
    {
        width = uint32_t(m_width > 0 ? m_width : 0);
        height = uint32_t(m_height > 0 ? m_height : 0);
    }
}

void fxRenderTarget::GetHalfTexel(float& u, float& v) const
{
    uint32_t width = 0, height = 0;
    GetSize(width, height);
    // A 256 × 128 target gives about 0.00195 and 0.0039.
    u = width ? 0.5f / float(width) : 0.0f;
    v = height ? 0.5f / float(height) : 0.0f;
}

void fxRenderTarget::OnLostDevice()
{
    // The pass is closed while the texture still exists. m_rendering stays set until the caller's
    // own End, which then finds m_began false.
    if (m_began && m_texture)
        m_texture->EndRender();
    m_began = false;
    DropTexture();
}

void fxRenderTarget::OnResetDevice()
{
    if (m_scale == 0.0f)
        Create(m_width, m_height, m_format, m_depthFlag, m_depthKind);
    else
        CreateScaled(m_scale, m_format, m_depthFlag, m_depthKind);
}
