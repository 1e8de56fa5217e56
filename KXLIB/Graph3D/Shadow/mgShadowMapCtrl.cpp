/*
 * Hands out pooled shadow maps by exact size and owns the one surface they render with.
 * GetShadowMap looks for a free map, makes one when there is none and enlarges the shared object
 * if needed. Each map then calls BeginShadowPass and EndShadowPass around its drawing; the former
 * binding waits in m_saved, a single slot, so only one pass can be open at a time. A lost device
 * frees the device objects but keeps the sizes and the pool, from which the reset builds them
 * again.
 */
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include <algorithm>
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

namespace
{
pl3DDevice* Device()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDevice() : nullptr;
}
} // namespace

mgShadowMapCtrl::mgShadowMapCtrl(int32_t mode)
    : m_mode(mode)
{
}

std::shared_ptr<mgShadowMap> mgShadowMapCtrl::TakeFree(int32_t width, int32_t height)
{
    for (const std::shared_ptr<mgShadowMap>& map : m_pool)
        if (!map->IsInUse() && map->GetWidth() == width && map->GetHeight() == height)
        {
            map->SetInUse(true);
            return map;
        }
    return nullptr;
}

std::shared_ptr<mgShadowMap> mgShadowMapCtrl::GetShadowMap(int32_t width, int32_t height)
{
    if (std::shared_ptr<mgShadowMap> map = TakeFree(width, height))
        return map;
    auto map = kxMakeHeapShared<mgShadowMap>(mgHEAP_GRAPH, this);
    map->Create(width, height);
    m_pool.push_back(map);
    // Each axis grows on its own and never shrinks: after 512 x 512, a request for 1024 x 256
    // gives a shared object of 1024 x 512.
    if (m_width < width || m_height < height)
    {
        // The shared object is made again to cover the request (and every map made before).
        m_width = std::max(m_width, width);
        m_height = std::max(m_height, height);
        CreateShared();
    }
    // The first search found no match, so this one finds the map just added and marks it in use.
    return TakeFree(width, height);
}

void mgShadowMapCtrl::ResetUsage()
{
    for (const std::shared_ptr<mgShadowMap>& map : m_pool)
        map->SetInUse(false);
}

mgShadowMapCtrl::~mgShadowMapCtrl()
{
    ReleaseShared();
    // Holders may keep a map alive past the pool, so its texture is released here instead of
    // waiting for its destructor.
    for (const std::shared_ptr<mgShadowMap>& map : m_pool)
        map->Release();
}

void mgShadowMapCtrl::CreateShared()
{
    ReleaseShared();
    pl3DDevice* device = Device();
    if (!device || m_width <= 0 || m_height <= 0)
        return;
    if (m_mode == MODE_DEPTH)
    {
        // On failure the pointer is null, and both pass functions then leave the bindings alone.
        if (device->CreateTexture(uint32_t(m_width), uint32_t(m_height), 1, pl3DUSAGE_RENDERTARGET, pl3DFMT_A8R8G8B8,
                                  pl3DPOOL_DEFAULT, &m_colorTarget, nullptr) != pl3D_OK)
            m_colorTarget = nullptr;
    }
    else if (m_mode == MODE_FLOAT)
    {
        if (device->CreateDepthStencilSurface(uint32_t(m_width), uint32_t(m_height), pl3DFMT_D24X8, 0, 0, true,
                                              &m_depthSurface, nullptr) != pl3D_OK)
            m_depthSurface = nullptr;
    }
}

void mgShadowMapCtrl::ReleaseShared()
{
    if (m_depthSurface)
        m_depthSurface->Release();
    m_depthSurface = nullptr;
    if (m_colorTarget)
        m_colorTarget->Release();
    m_colorTarget = nullptr;
}

void mgShadowMapCtrl::BeginShadowPass()
{
    pl3DDevice* device = Device();
    if (!device)
        return;
    m_saved = nullptr;
    if (m_mode == MODE_FLOAT && m_depthSurface)
    {
        device->GetDepthStencilSurface(&m_saved);
        device->SetDepthStencilSurface(m_depthSurface);
        // The float maps share this surface, so depth left by the previous map would hide parts of
        // the next.
        device->Clear(0, nullptr, pl3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    else if (m_mode == MODE_DEPTH && m_colorTarget)
    {
        device->GetRenderTarget(0, &m_saved);
        pl3DSurface* target = nullptr;
        if (m_colorTarget->GetSurfaceLevel(0, &target) == pl3D_OK && target)
        {
            device->SetRenderTarget(0, target);
            target->Release();
        }
    }
}

void mgShadowMapCtrl::EndShadowPass()
{
    pl3DDevice* device = Device();
    if (!device)
        return;
    // Repeats the tests of BeginShadowPass, so the shared object must stay in place between the
    // two calls for the saved surface to be bound back.
    if (m_mode == MODE_FLOAT && m_depthSurface)
        device->SetDepthStencilSurface(m_saved);
    else if (m_mode == MODE_DEPTH && m_colorTarget)
        device->SetRenderTarget(0, m_saved);
    if (m_saved)
        m_saved->Release();
    m_saved = nullptr;
}

void mgShadowMapCtrl::OnLostDevice()
{
    ReleaseShared();
    for (const std::shared_ptr<mgShadowMap>& map : m_pool)
        map->Release();
}

void mgShadowMapCtrl::OnResetDevice()
{
    if (m_width != 0 && m_height != 0)
        CreateShared();
    for (const std::shared_ptr<mgShadowMap>& map : m_pool)
        map->Restore();
}
