/*
 * Answers what a program asks before it has a device (adapters, display modes, formats,
 * capabilities), then passes device creation on to pl3DDevice::Create. The answers come from the
 * GL information of the context, SDL's display modes and the format table. A process-wide set of
 * overrides can replace some of them; it is shared by every interface object and lasts until
 * ClearOverrides. Each object takes a context reference in Create and gives it back in its
 * destructor. Every method given an adapter index refuses one that is not below GetAdapterCount.
 */
#include "PLATFORM/Device3D/pl3DInterface.h"

#include "PLATFORM/Device3D/pl3DContext.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DReport.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

// Declared ahead because GetDeviceCaps calls it before its definition below.
uint32_t pl3DGetMaxCubeSizeLimit(const pl3DGLInfo& info);

namespace
{
// Replacement answers. The default values mean "not overridden", which is why assigning a fresh
// object is enough to clear them all.
struct Overrides
{
    uint32_t adapters = 0;
    std::vector<pl3DDisplayMode> modes;
    uint32_t maxTextureSize = 0;
    // Consulted by CheckDeviceFormat; CheckDepthStencilMatch goes by the format table alone.
    std::set<uint32_t> withheld;
    // A separate flag, because version 0 is itself a value that may be set and so cannot stand for
    // "not overridden".
    bool shaderVersionsSet = false;
    uint32_t vertexShader = 0, pixelShader = 0;
};

// A function-local static is built on first use, so overrides may be set even from another file's
// static initialisers.
Overrides& O()
{
    static Overrides overrides;
    return overrides;
}
} // namespace

void pl3DInterface::SetAdapterCountOverride(uint32_t count) { O().adapters = count; }
void pl3DInterface::SetModesOverride(const std::vector<pl3DDisplayMode>& modes) { O().modes = modes; }
void pl3DInterface::SetMaxTextureSizeOverride(uint32_t size) { O().maxTextureSize = size; }
// Formats add up over calls and repeats change nothing; ClearOverrides is what makes one available
// again.
void pl3DInterface::WithholdFormat(uint32_t format) { O().withheld.insert(format); }
// Both outputs are written in either case, with the device's own versions when nothing is
// overridden; the result tells which case it was.
bool pl3DInterface::GetShaderVersionsOverride(uint32_t& vertexShader, uint32_t& pixelShader)
{
    vertexShader = O().shaderVersionsSet ? O().vertexShader : DEVICE_VERTEX_SHADER_VERSION;
    pixelShader = O().shaderVersionsSet ? O().pixelShader : DEVICE_PIXEL_SHADER_VERSION;
    return O().shaderVersionsSet;
}
// Zeros are taken literally here, unlike the adapter count and texture size, where 0 removes the
// override.
void pl3DInterface::SetShaderVersionsOverride(uint32_t vertexShader, uint32_t pixelShader)
{
    O().shaderVersionsSet = true;
    O().vertexShader = vertexShader;
    O().pixelShader = pixelShader;
}
void pl3DInterface::ClearOverrides() { O() = Overrides(); }

// Null when no context can be had, with the reason reported. The reference gained from Acquire
// passes to the new object, whose destructor releases it.
pl3DInterface* pl3DInterface::Create()
{
    std::string error;
    pl3DContext* context = pl3DContext::Acquire(&error);
    if (!context)
    {
        pl3DReportOnce("create", "no 3D interface: " + error);
        return nullptr;
    }
    pl3DInterface* object = new pl3DInterface;
    object->m_context = context;
    return object;
}

pl3DInterface::~pl3DInterface()
{
    if (m_context)
        m_context->Release();
}

uint32_t pl3DInterface::AddRef() { return ++m_refs; }

uint32_t pl3DInterface::Release()
{
    // The count is copied first because the object, m_refs included, is gone after the delete.
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

uint32_t pl3DInterface::GetAdapterCount() const
{
    return O().adapters ? O().adapters : 1;
}

// With several adapters overridden, all report the same GL version and renderer; the device name
// alone differs, adapter 0 being DISPLAY1.
pl3DResult pl3DInterface::GetAdapterIdentifier(uint32_t adapter, uint32_t, pl3DAdapterIdentifier* out) const
{
    if (adapter >= GetAdapterCount() || !out)
        return pl3DERR_INVALIDCALL;
    std::memset(out, 0, sizeof(*out));
    const pl3DGLInfo& info = m_context->Info();
    // Passing the GL text through "%s" cuts it to the field, keeps the terminator and leaves any
    // percent sign in it uninterpreted.
    std::snprintf(out->driver, sizeof(out->driver), "%s", info.version.c_str());
    std::snprintf(out->description, sizeof(out->description), "%s", info.renderer.c_str());
    std::snprintf(out->deviceName, sizeof(out->deviceName), "DISPLAY%u", adapter + 1);
    return pl3D_OK;
}

// Builds the list anew on each call: the overriding modes if there are some, else those of SDL's
// display 0, whichever adapter was asked for.
std::vector<pl3DDisplayMode> pl3DInterface::Modes(uint32_t format) const
{
    if (!O().modes.empty())
    {
        std::vector<pl3DDisplayMode> modes;
        // A mode with format pl3DFMT_UNKNOWN counts for every format. Overriding modes keep the
        // order they were given in and are neither sorted nor stripped of repeats.
        for (const pl3DDisplayMode& m : O().modes)
            if (m.format == pl3DFMT_UNKNOWN || m.format == format)
                modes.push_back(m);
        return modes;
    }
    std::vector<pl3DDisplayMode> modes;
    SDL_DisplayMode desktop;
    const bool haveDesktop = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    // SDL may list one size and rate several times with different pixel formats; since the format
    // is fixed here, these would show up as repeats.
    auto add = [&](uint32_t w, uint32_t h, uint32_t hz) {
        for (const pl3DDisplayMode& m : modes)
            if (m.width == w && m.height == h && m.refreshRate == hz)
                return;
        modes.push_back({w, h, hz, pl3DFMT_X8R8G8B8});
    };
    if (m_context->IsOffscreenDriver())
    {
        // The offscreen driver has no screen: the sizes a window may take.
        if (haveDesktop)
            add(desktop.w, desktop.h, 60);
        add(640, 480, 60);
        add(800, 600, 60);
        add(1024, 768, 60);
    }
    else
    {
        // A negative count, SDL's failure, skips the loop and leaves the desktop mode below as the
        // fallback.
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i)
        {
            SDL_DisplayMode m;
            // SDL gives rate 0 when it is unknown; 60 is reported instead.
            if (SDL_GetDisplayMode(0, i, &m) == 0)
                add(m.w, m.h, m.refresh_rate > 0 ? m.refresh_rate : 60);
        }
        if (modes.empty() && haveDesktop)
            add(desktop.w, desktop.h, desktop.refresh_rate > 0 ? desktop.refresh_rate : 60);
    }
    // Smallest first, by width, then height, then rate: 640 x 480 at 60, 800 x 600 at 60, 800 x
    // 600 at 75. SDL itself lists the largest first.
    std::sort(modes.begin(), modes.end(), [](const pl3DDisplayMode& a, const pl3DDisplayMode& b) {
        return std::tie(a.width, a.height, a.refreshRate) < std::tie(b.width, b.height, b.refreshRate);
    });
    return modes;
}

uint32_t pl3DInterface::GetAdapterModeCount(uint32_t adapter, uint32_t format) const
{
    if (adapter >= GetAdapterCount() || !pl3DIsBackBufferFormat(format))
        return 0;
    return static_cast<uint32_t>(Modes(format).size());
}

// Valid indices run from 0 to GetAdapterModeCount - 1 for the same format. The list is rebuilt
// here, so a display change between the two calls can shift them.
pl3DResult pl3DInterface::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, pl3DDisplayMode* out) const
{
    if (adapter >= GetAdapterCount() || !pl3DIsBackBufferFormat(format) || !out)
        return pl3DERR_INVALIDCALL;
    const std::vector<pl3DDisplayMode> modes = Modes(format);
    if (index >= modes.size())
        return pl3DERR_INVALIDCALL;
    *out = modes[index];
    // The modes are listed as X8R8G8B8, or as unknown by an override, so the format asked for is
    // written over that.
    out->format = format;
    return pl3D_OK;
}

// Reads the live desktop mode of display 0; the mode override does not apply here.
pl3DResult pl3DInterface::GetAdapterDisplayMode(uint32_t adapter, pl3DDisplayMode* out) const
{
    if (adapter >= GetAdapterCount() || !out)
        return pl3DERR_INVALIDCALL;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return pl3DERR_NOTAVAILABLE;
    *out = {uint32_t(desktop.w), uint32_t(desktop.h), uint32_t(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60),
            pl3DFMT_X8R8G8B8};
    return pl3D_OK;
}

pl3DResult pl3DInterface::CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                          uint32_t backBufferFormat, bool) const
{
    if (adapter >= GetAdapterCount())
        return pl3DERR_INVALIDCALL;
    // Display and back buffer are judged separately, so X8R8G8B8 with R5G6B5 passes.
    // pl3DFMT_UNKNOWN is accepted for the back buffer but not for the display.
    if ((deviceType != pl3DDEVTYPE_HAL && deviceType != pl3DDEVTYPE_REF) || !pl3DIsBackBufferFormat(displayFormat) ||
        (backBufferFormat != pl3DFMT_UNKNOWN && !pl3DIsBackBufferFormat(backBufferFormat)))
        return pl3DERR_NOTAVAILABLE;
    return pl3D_OK;
}

pl3DResult pl3DInterface::CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t, uint32_t usage,
                                            uint32_t resourceType, uint32_t format) const
{
    if (adapter >= GetAdapterCount())
        return pl3DERR_INVALIDCALL;
    // Tested before the resource type, so a withheld index or vertex format is refused too.
    if (O().withheld.count(format))
        return pl3DERR_NOTAVAILABLE;
    // Buffer formats have no row in the format table, so they must be settled before
    // pl3DFindFormat would turn them down.
    if (resourceType == pl3DRTYPE_VERTEXBUFFER)
        return format == pl3DFMT_VERTEXDATA ? pl3D_OK : pl3DERR_NOTAVAILABLE;
    if (resourceType == pl3DRTYPE_INDEXBUFFER)
        return format == pl3DFMT_INDEX16 || format == pl3DFMT_INDEX32 ? pl3D_OK : pl3DERR_NOTAVAILABLE;
    if (resourceType != pl3DRTYPE_TEXTURE && resourceType != pl3DRTYPE_CUBETEXTURE && resourceType != pl3DRTYPE_SURFACE)
        return pl3DERR_NOTAVAILABLE;
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    // DXT formats need the driver's S3TC support, even though the table lists them.
    if (!info || (info->block && !m_context->Info().s3tc))
        return pl3DERR_NOTAVAILABLE;
    if ((usage & pl3DUSAGE_DEPTHSTENCIL) && !info->depth)
        return pl3DERR_NOTAVAILABLE;
    // Without depth-stencil usage a depth format passes as a plain texture only: D24S8 is accepted
    // for a texture and refused for a surface. Cube textures are refused with either usage by the
    // next test.
    if (info->depth && (!(usage & pl3DUSAGE_DEPTHSTENCIL) && resourceType != pl3DRTYPE_TEXTURE))
        return pl3DERR_NOTAVAILABLE;
    if (info->depth && resourceType == pl3DRTYPE_CUBETEXTURE)
        return pl3DERR_NOTAVAILABLE;
    // Also refuses depth formats as colour targets, since no depth row of the table has
    // renderTarget set.
    if ((usage & pl3DUSAGE_RENDERTARGET) && !info->renderTarget)
        return pl3DERR_NOTAVAILABLE;
    return pl3D_OK;
}

pl3DResult pl3DInterface::CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t renderTargetFormat,
                                                 uint32_t depthStencilFormat) const
{
    if (adapter >= GetAdapterCount())
        return pl3DERR_INVALIDCALL;
    const pl3DFormatInfo* target = pl3DFindFormat(renderTargetFormat);
    const pl3DFormatInfo* depth = pl3DFindFormat(depthStencilFormat);
    // Pixel sizes are not compared: R5G6B5 with 2 bytes goes with D24S8 with 4.
    return target && target->renderTarget && depth && depth->depth ? pl3D_OK : pl3DERR_NOTAVAILABLE;
}

pl3DResult pl3DInterface::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, bool,
                                                     uint32_t multiSampleType, uint32_t* qualityLevels) const
{
    if (adapter >= GetAdapterCount())
        return pl3DERR_INVALIDCALL;
    // Written before the verdict, so a refused type still gets a defined count of 0. Type 0, no
    // multisampling, has one level.
    if (qualityLevels)
        *qualityLevels = multiSampleType == 0 ? 1 : 0;
    return multiSampleType == 0 ? pl3D_OK : pl3DERR_NOTAVAILABLE;
}

pl3DResult pl3DInterface::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, pl3DCaps* out) const
{
    if (adapter >= GetAdapterCount() || !out)
        return pl3DERR_INVALIDCALL;
    const pl3DGLInfo& info = m_context->Info();
    // Must come before the assignments; a capability not set below then reads as 0, that is,
    // absent.
    std::memset(out, 0, sizeof(*out));
    out->deviceType = deviceType;
    out->adapterOrdinal = adapter;
    out->devCaps = pl3DDEVCAPS_HWTRANSFORMANDLIGHT | pl3DDEVCAPS_PUREDEVICE;
    out->textureCaps = pl3DPTEXTURECAPS_CUBEMAP | pl3DPTEXTURECAPS_MIPMAP;
    // The same choice as in pl3DGetMaxTextureSizeLimit; change both together, or the reported
    // limit and that one will differ.
    const uint32_t size = O().maxTextureSize ? O().maxTextureSize : info.maxTextureSize;
    out->maxTextureWidth = out->maxTextureHeight = size;
    out->maxTextureAspectRatio = size;
    out->maxCubeTextureSize = pl3DGetMaxCubeSizeLimit(info);
    out->maxAnisotropy = static_cast<uint32_t>(info.maxAnisotropy);
    out->maxTextureBlendStages = pl3DMAX_STAGES;
    out->maxSimultaneousTextures = pl3DMAX_SAMPLERS;
    out->maxActiveLights = 8;
    out->maxUserClipPlanes = 0;
    out->maxVertexBlendMatrices = 0;
    out->maxPointSize = 64.0f;
    out->maxPrimitiveCount = 0xFFFFFF;
    out->maxVertexIndex = 0xFFFFFF;
    out->maxStreams = pl3DMAX_STREAMS;
    out->maxStreamStride = 255;
    // The result is not needed, as both versions are filled in either way.
    GetShaderVersionsOverride(out->vertexShaderVersion, out->pixelShaderVersion);
    out->numSimultaneousRTs = 1;
    out->presentationIntervals = pl3DPRESENT_INTERVAL_IMMEDIATE | pl3DPRESENT_INTERVAL_ONE;
    return pl3D_OK;
}

uint64_t pl3DInterface::GetVideoMemory() const
{
    return m_context->Info().videoMemoryBytes;
}

uint32_t pl3DGetMaxTextureSizeLimit(const pl3DGLInfo& info)
{
    return O().maxTextureSize ? O().maxTextureSize : info.maxTextureSize;
}

uint32_t pl3DGetMaxCubeSizeLimit(const pl3DGLInfo& info)
{
    const uint32_t plain = pl3DGetMaxTextureSizeLimit(info);
    // A cube size of 0 means no separate limit is known. With 16384 for textures and 8192 for
    // cubes the answer is 8192; an override of 2048 lowers it to 2048.
    return info.maxCubeSize ? std::min(plain, info.maxCubeSize) : plain;
}

pl3DResult pl3DInterface::CreateDevice(uint32_t adapter, uint32_t deviceType, uint32_t focusWindow, uint32_t flags,
                                       pl3DPresentParameters* params, pl3DDevice** out)
{
    // Cleared before any check, so after a refusal here the caller holds null and not a stale
    // pointer.
    if (out)
        *out = nullptr;
    if (adapter >= GetAdapterCount() || !params || !out ||
        (deviceType != pl3DDEVTYPE_HAL && deviceType != pl3DDEVTYPE_REF))
        return pl3DERR_INVALIDCALL;
    // A GL context is current on one thread at a time, so creation from another thread is reported
    // and refused before the device code runs.
    if (!m_context->OnOwnerThread())
    {
        pl3DReportOnce("thread:CreateDevice", "pl3DInterface::CreateDevice called from another thread");
        return pl3DERR_INVALIDCALL;
    }
    return pl3DDevice::Create(m_context, focusWindow, flags, params, out);
}
