/*
 * Creates the texture behind one shadow map and switches the device to it and back. The
 * controller's mode picks the format when the texture is made; afterwards the description read
 * back from the texture decides which branches BeginRender and EndRender take. BeginRender saves
 * the device state in members, binds the map together with the controller's shared surface,
 * clears, and shrinks the viewport. EndRender undoes the bindings in reverse order, so the two
 * calls must come in pairs.
 */
#include "KXLIB/Graph3D/Shadow/mgShadowMap.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"

namespace
{
pl3DDevice* Device()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDevice() : nullptr;
}
} // namespace

mgShadowMap::mgShadowMap(mgShadowMapCtrl* ctrl) : m_ctrl(ctrl) {}

mgShadowMap::~mgShadowMap()
{
    Release();
}

void mgShadowMap::Create(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    Restore();
}

void mgShadowMap::Restore()
{
    // Drops the old texture first, so a second call cannot leak it. The size stays stored even
    // when the checks below return early, so a later call can still succeed.
    Release();
    pl3DDevice* device = Device();
    if (!device || m_width <= 0 || m_height <= 0)
        return;
    const bool floatMode = m_ctrl && m_ctrl->IsFloatMode();
    const uint32_t usage = floatMode ? pl3DUSAGE_RENDERTARGET : pl3DUSAGE_DEPTHSTENCIL;
    const uint32_t format = floatMode ? pl3DFMT_R32F : pl3DFMT_D24X8;
    if (device->CreateTexture(uint32_t(m_width), uint32_t(m_height), 1, usage, format, pl3DPOOL_DEFAULT, &m_texture,
                              nullptr) != pl3D_OK ||
        !m_texture)
    {
        // With a null texture BeginRender returns early, m_rendering stays false and EndRender
        // does nothing either.
        m_texture = nullptr;
        kxERROR(kxERR_FAILED, "Shadow map of %d x %d cannot be made: it renders nothing", m_width, m_height);
        return;
    }
    m_texture->GetLevelDesc(0, &m_desc);
    m_texture->GetSurfaceLevel(0, &m_surface);
}

void mgShadowMap::Release()
{
    if (m_surface)
        m_surface->Release();
    m_surface = nullptr;
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
}

bool mgShadowMap::IsFloatFormat() const
{
    return m_desc.format == pl3DFMT_R32F || m_desc.format == pl3DFMT_R16F;
}

bool mgShadowMap::IsDepthFormat() const
{
    return m_desc.format == pl3DFMT_D24S8 || m_desc.format == pl3DFMT_D24X8 || m_desc.format == pl3DFMT_D16;
}

void mgShadowMap::BeginRender()
{
    pl3DDevice* device = Device();
    // The m_rendering test keeps a nested call from overwriting the saved state with the shadow
    // pass's own.
    if (!device || !m_texture || !m_surface || m_rendering)
        return;
    m_rendering = true;
    device->GetViewport(&m_savedViewport);
    if (IsFloatFormat())
    {
        device->GetRenderTarget(0, &m_savedTarget);
        device->SetRenderTarget(0, m_surface);
    }
    if (m_ctrl)
        m_ctrl->BeginShadowPass();
    if (IsDepthFormat())
    {
        // Null beforehand: if no surface comes back, EndRender binds null and skips the Release.
        m_savedDepth = nullptr;
        device->GetDepthStencilSurface(&m_savedDepth);
        device->SetDepthStencilSurface(m_surface);
        const pl3DRect all{0, 0, m_width, m_height};
        device->Clear(1, &all, pl3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    if (IsFloatFormat())
    {
        const float fill[4] = {FLOAT_CLEAR, FLOAT_CLEAR, FLOAT_CLEAR, FLOAT_CLEAR};
        device->ClearFloat(fill);
    }
    // The clears above come before the viewport shrinks, so that they reach the border too. A
    // viewport 512 wide at x = 0 becomes x = 1, width 510; a width of 2 or less becomes 0.
    pl3DViewport viewport{};
    device->GetViewport(&viewport);
    pl3DViewport inset = viewport;
    inset.x = viewport.x + 1;
    inset.y = viewport.y + 1;
    inset.width = viewport.width > 2 ? viewport.width - 2 : 0;
    inset.height = viewport.height > 2 ? viewport.height - 2 : 0;
    inset.minZ = 0;
    inset.maxZ = 1;
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDispDev())
    {
        mgViewport v;
        v.Set(float(inset.x), float(inset.y), float(inset.width), float(inset.height), 0, 1);
        engine->SetViewport(v);
    }
    else
        device->SetViewport(&inset);
}

void mgShadowMap::EndRender()
{
    pl3DDevice* device = Device();
    if (!device || !m_rendering)
        return;
    m_rendering = false;
    if (IsDepthFormat())
    {
        device->SetDepthStencilSurface(m_savedDepth);
        if (m_savedDepth)
            m_savedDepth->Release();
        m_savedDepth = nullptr;
    }
    if (m_ctrl)
        m_ctrl->EndShadowPass();
    if (IsFloatFormat())
    {
        device->SetRenderTarget(0, m_savedTarget);
        if (m_savedTarget)
            m_savedTarget->Release();
        m_savedTarget = nullptr;
    }
    // Comes last, since the saved viewport belongs to the targets bound again above.
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDispDev())
    {
        mgViewport v;
        v.Set(float(m_savedViewport.x), float(m_savedViewport.y), float(m_savedViewport.width),
              float(m_savedViewport.height), m_savedViewport.minZ, m_savedViewport.maxZ);
        engine->SetViewport(v);
    }
    else
        device->SetViewport(&m_savedViewport);
}
