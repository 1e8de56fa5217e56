/*
 * Wraps a default-pool texture whose level 0 is drawn into between BeginRender and EndRender.
 * Create fills m_texture, m_renderSurface and, if asked, m_depthSurface; a null m_renderSurface
 * marks a target that cannot be used, and drawing, saving and copying test it first. BeginRender
 * pushes the device's bindings on the render-state stacks and EndRender pops them in reverse, so
 * the two must be paired. Device loss frees the device objects but keeps size and formats, from
 * which the reset creates them again.
 */
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"

#include "KXLIB/Graph3D/LowLevel/mgIRenderStates.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "KXLIB/Core/kxHDFile.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DX.h"

mgRenderTextureDx::mgRenderTextureDx() = default;

mgRenderTextureDx::~mgRenderTextureDx()
{
    mgRenderTextureDx::Destroy();
}

void mgRenderTextureDx::Release()
{
    if (m_depthSurface)
        m_depthSurface->Release();
    if (m_renderSurface)
        m_renderSurface->Release();
    // Nulled so that a second Release, such as the destructor's after a device loss, does not
    // release the surfaces twice.
    m_depthSurface = m_renderSurface = nullptr;
    // Named with its class because this class's own Destroy calls Release, and the two would call
    // each other without end.
    mgTextureDx::Destroy();
}

void mgRenderTextureDx::Destroy()
{
    Release();
}

void mgRenderTextureDx::Create(uint32_t width, uint32_t height, int32_t format, int32_t depthFormat)
{
    pl3DDevice* device = mgTextureDevice::GetDevice();
    m_name = "***Render***";
    m_imageWidth = width;
    m_imageHeight = height;
    if (!device)
        return;
    uint32_t d3dFormat = 0;
    if (format == 37)
    {
        pl3DDisplayMode mode{};
        device->GetDisplayMode(0, &mode);
        d3dFormat = mode.format;
    }
    else
        d3dFormat = mgColorTypeDx::ToD3DFormat(format);
    // The chain stops at the first call that succeeds. When all three fail, m_renderSurface stays
    // null.
    if (device->CreateTexture(width, height, 1, pl3DUSAGE_RENDERTARGET, d3dFormat, pl3DPOOL_DEFAULT, &m_texture) != pl3D_OK &&
        pl3DXCreateTexture(device, width, height, 1, pl3DUSAGE_RENDERTARGET, d3dFormat, pl3DPOOL_DEFAULT, &m_texture) != pl3D_OK &&
        pl3DXCreateTexture(device, width, height, 1, 0, d3dFormat, pl3DPOOL_DEFAULT, &m_texture) != pl3D_OK)
    {
        m_texture = nullptr;
        return;
    }
    // GetSurfaceLevel adds a reference to the surface, which Release gives back separately from
    // the texture's.
    m_texture->GetSurfaceLevel(0, &m_renderSurface);
    UpdateFormatAndSize();
    m_depthFormat = depthFormat;
    // Sized from the members set by UpdateFormatAndSize, not from the arguments. A failure here is
    // not fatal: the texture stays usable, and BeginRender treats it as one without depth of its
    // own.
    if (depthFormat != 0 &&
        device->CreateDepthStencilSurface(m_width, m_height, mgColorTypeDx::ToD3DDepthFormat(depthFormat), 0, 0, true,
                                          &m_depthSurface) != pl3D_OK)
        m_depthSurface = nullptr;
}

void mgRenderTextureDx::BeginRender(const mgViewport* viewport, bool clearColour, bool clearDepth, bool clearStencil)
{
    pl3DDevice* device = mgTextureDevice::GetDevice();
    mgIRenderStates* states = mgTextureDevice::GetStates();
    if (!device || !states || !m_renderSurface)
        return;
    mgTextureDevice::SetRendering(true);
    // The viewport is saved before the target changes because Direct3D resets it to the full
    // surface in SetRenderTarget. For the same reason SetViewport comes after the binding, and
    // EndRender restores the viewport last.
    states->PushViewport();
    states->PushRenderTarget(0);
    device->SetRenderTarget(0, m_renderSurface);
    // The depth-stencil surface bound to the device, read once for the whole set-up.
    pl3DSurface* bound = nullptr;
    if (device->GetDepthStencilSurface(&bound) != pl3D_OK)
        bound = nullptr;
    pl3DSurfaceDesc boundDesc{};
    if (bound)
        bound->GetDesc(&boundDesc);
    // A target without a depth buffer of its own shares the device's while it covers the target; a
    // smaller one would leave the rows and columns beyond it undrawn, so the target is drawn without.
    const bool covers = !bound || (boundDesc.width >= m_width && boundDesc.height >= m_height);
    // Remembered for EndRender, which must pop the depth-stencil stack just when it was pushed
    // here. With a 1024 × 768 device buffer, a 512 × 512 target shares it, while a 2048 × 1024 one
    // takes this path.
    m_pushedDepth = m_depthSurface != nullptr || !covers;
    pl3DSurface* depth = bound; // the one bound for the drawing
    if (m_pushedDepth)
    {
        states->PushDepthStencil();
        // A null m_depthSurface unbinds depth altogether, so depth becomes null and the depth and
        // stencil clears below are skipped.
        if (device->SetDepthStencilSurface(m_depthSurface) == pl3D_OK)
            depth = m_depthSurface;
    }
    mgViewport whole;
    whole.Set(0, 0, float(m_width), float(m_height), 0.0f, 1.0f);
    states->SetViewport(viewport ? *viewport : whole);
    uint32_t flags = 0;
    if (clearColour)
        flags |= pl3DCLEAR_TARGET;
    // Direct3D fails the whole Clear, colour included, when asked for a depth or stencil buffer
    // that is not bound, hence the tests on the surface in use.
    if (clearDepth && depth)
        flags |= pl3DCLEAR_ZBUFFER;
    if (clearStencil && depth)
    {
        // The stencil is cleared when the depth surface's format has one.
        pl3DSurfaceDesc desc = boundDesc;
        if (depth != bound)
            depth->GetDesc(&desc);
        if (mgColorTypeDx::DepthHasStencil(mgColorTypeDx::FromD3DDepthFormat(desc.format)))
            flags |= pl3DCLEAR_STENCIL;
    }
    // Gives back the reference that GetDepthStencilSurface added; bound and depth are not used
    // after this.
    if (bound)
        bound->Release();
    // With no rectangles given, Clear covers the current viewport, so a smaller one passed by the
    // caller limits the cleared area too.
    if (flags)
        device->Clear(0, nullptr, flags, m_clearColour, m_clearZ, m_clearStencil);
}

void mgRenderTextureDx::EndRender()
{
    mgIRenderStates* states = mgTextureDevice::GetStates();
    if (!states)
        return;
    if (m_pushedDepth)
        states->PopDepthStencil();
    m_pushedDepth = false;
    states->PopRenderTarget(0);
    states->PopViewport();
    mgTextureDevice::SetRendering(false);
}

bool mgRenderTextureDx::SaveSurfaceBMP(const kxString& fileName, const pl3DRect* rect, uint32_t)
{
    std::vector<uint8_t> bytes;
    // Encoded in memory before the file is opened, so a surface that cannot be encoded leaves the
    // disk untouched. A null rect means the whole surface.
    if (!m_renderSurface || pl3DXSaveSurfaceToFileInMemory(bytes, pl3DXIFF_BMP, m_renderSurface, rect) != pl3D_OK)
        return false;
    kxHDFile file;
    if (!file.OpenReplace(fileName))
        return false;
    file.Write(bytes.data(), 1, uint32_t(bytes.size()));
    return file.Commit();
}

bool mgRenderTextureDx::SaveSurfaceDDS(const kxString& fileName, const pl3DRect* rect, uint32_t)
{
    std::vector<uint8_t> bytes;
    if (!m_renderSurface || pl3DXSaveSurfaceToFileInMemory(bytes, pl3DXIFF_DDS, m_renderSurface, rect) != pl3D_OK)
        return false;
    kxHDFile file;
    if (!file.OpenReplace(fileName))
        return false;
    file.Write(bytes.data(), 1, uint32_t(bytes.size()));
    return file.Commit();
}

bool mgRenderTextureDx::SaveSurface(const kxString& fileName, const pl3DRect* rect)
{
    // Any type other than DDS takes the BMP path, whatever the extension.
    return mgUtils::GetFileFormatFromName(fileName) == pl3DXIFF_DDS ? SaveSurfaceDDS(fileName, rect, 0)
                                                                    : SaveSurfaceBMP(fileName, rect, 0);
}

bool mgRenderTextureDx::CopyToTexture(mgTextureDx* destination, const pl3DRect* sourceRect,
                                      const pl3DRect* destinationRect, uint32_t level, uint32_t colourKey)
{
    pl3DBaseTexture* target = destination ? destination->GetD3DTexture() : nullptr;
    if (!m_renderSurface || !target || !target->Surface(0, level))
        return false;
    // The rectangles may differ in size, in which case the image is resampled with the default
    // filter; null ones mean whole surfaces, and a colour key of 0 turns keying off.
    return pl3DXLoadSurfaceFromSurface(target->Surface(0, level), destinationRect, m_renderSurface, sourceRect,
                                       pl3DX_DEFAULT, colourKey) == pl3D_OK;
}

void mgRenderTextureDx::OnLostDevice()
{
    // Direct3D cannot reset while default-pool resources exist, so all go now. These values are
    // copied first because Release also runs the base class's Destroy; m_depthFormat needs no
    // copy, as Release leaves it alone.
    const uint32_t width = m_width, height = m_height;
    const int32_t format = m_format;
    Release();
    // The size of the first creation is made again on reset.
    m_width = width;
    m_height = height;
    m_format = format;
}

void mgRenderTextureDx::OnResetDevice()
{
    // Skips a texture still held or one without a size. If Create fails here, the size stays set
    // and the next reset tries again.
    if (!m_texture && m_width && m_height)
        Create(m_width, m_height, m_format, m_depthFormat);
}
