/*
 * Creates, fills, locks and saves one device texture. Creation starts from encoded bytes, a
 * surface, an image or a list of page entries; CreateFromImage and CreatePageTexture go through
 * CreateDynamic, which first fits the request to the device, and then fill the levels.
 * UpdateFormatAndSize reads the real format and size back from level 0, so m_width and m_height
 * may differ from the image size kept beside them. Pixel access goes through LockSurface and
 * UnlockSurface, one lock at a time. Methods that ask GetD3DTexture instead of m_texture also
 * serve a derived class that overrides it.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "KXLIB/Graph3D/LowLevel/mgTexturePageEntry.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DX.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
bool WriteBytes(const kxString& fileName, const std::vector<uint8_t>& bytes)
{
    kxHDFile file;
    if (!file.OpenReplace(fileName))
        return false;
    file.Write(bytes.data(), 1, uint32_t(bytes.size()));
    return file.Commit();
}

bool SaveSurface(pl3DSurface* surface, const kxString& fileName, const pl3DRect* rect, uint32_t fileFormat)
{
    // The encoding is finished in memory before WriteBytes opens the file, so a null surface or a
    // refused encoding leaves a file already there untouched.
    std::vector<uint8_t> bytes;
    return surface && pl3DXSaveSurfaceToFileInMemory(bytes, fileFormat, surface, rect) == pl3D_OK && WriteBytes(fileName, bytes);
}
} // namespace

mgTextureDx::mgTextureDx() = default;

mgTextureDx::~mgTextureDx()
{
    // Virtual calls in a destructor do not reach a derived override; the qualified name makes that
    // plain. A derived class has to free its own resources in its own destructor.
    mgTextureDx::Destroy();
}

void mgTextureDx::ReportMisuse()
{
    kxERROR(kxERR_FAILED, "Invalid call for a texture, choose a render texture !");
}

// Unlike the render calls below, this one is silent: it neither creates nor reports anything.
void mgTextureDx::Create(uint32_t, uint32_t, int32_t, int32_t) {}
void mgTextureDx::EndRender() { ReportMisuse(); }
void mgTextureDx::SetClearColor(uint32_t) { ReportMisuse(); }
void mgTextureDx::SetClearZ(float) { ReportMisuse(); }
void mgTextureDx::SetClearStencil(uint32_t) { ReportMisuse(); }
void mgTextureDx::BeginRender(const mgViewport*, bool, bool, bool) { ReportMisuse(); }

// Drops the pointers without releasing them, so a held texture or lock must be given back first,
// as Destroy does. m_name keeps its value.
void mgTextureDx::Init()
{
    m_texture = nullptr;
    m_format = 10;
    m_width = m_height = m_imageWidth = m_imageHeight = 0;
    m_lockedTexture = nullptr;
    m_lockedSurface = nullptr;
    m_lockedLevel = 0;
}

void mgTextureDx::Destroy()
{
    proScope scope("mgTextureDx::Destroy");
    {
        // The locked surface belongs to the texture, so it is unlocked and its reference given
        // back before the texture is released.
        proScope unlock("mgTextureDx::UnlockSurface");
        UnlockSurface();
    }
    {
        proScope release("Release");
        if (m_texture)
            m_texture->Release();
    }
    // Nulls the released pointers, so a second Destroy, such as the one from the destructor, finds
    // nothing to release.
    Init();
}

pl3DBaseTexture* mgTextureDx::GetD3DTexture() const
{
    return m_texture;
}

uint32_t mgTextureDx::GetLevelCount() const
{
    const pl3DBaseTexture* texture = GetD3DTexture();
    return texture ? texture->GetLevelCount() : 0;
}

void mgTextureDx::SetTexture(uint32_t stage)
{
    // An empty texture still binds null, so the stage does not go on using the texture bound
    // before.
    if (pl3DDevice* device = mgTextureDevice::GetDevice())
        device->SetTexture(stage, GetD3DTexture());
}

// Without a texture, or when the level cannot be described, the former format and sizes stay.
void mgTextureDx::UpdateFormatAndSize()
{
    pl3DSurfaceDesc desc{};
    if (m_texture && m_texture->GetLevelDesc(0, &desc) == pl3D_OK)
    {
        m_format = mgColorTypeDx::FromD3DFormat(desc.format);
        m_width = desc.width;
        m_height = desc.height;
    }
}

void mgTextureDx::ReportRefusedSize(pl3DResult result, uint32_t imageWidth, uint32_t imageHeight, uint32_t faces,
                                    uint32_t width, uint32_t height, uint32_t levels, uint32_t format) const
{
    const char* what = faces == 6 ? "cube texture" : "texture";
    const char* name = m_name.IsEmpty() ? "(unnamed)" : m_name.GetText();
    // pl3DERR_OUTOFMEMORY is reported as the pixel limit and pl3DERR_OUTOFVIDEOMEMORY as the byte
    // limit; other codes print nothing. The shift by 20 turns bytes into whole MB, rounded down:
    // 100,000,000 bytes show as 95.
    if (result == pl3DERR_OUTOFMEMORY)
        kxERROR(kxERR_STREAM, "%s <%s>: a %u x %u image has more pixels than an image may have (%llu): refused", what,
                name, imageWidth, imageHeight, static_cast<unsigned long long>(pl3DX_MAX_PIXELS));
    else if (result == pl3DERR_OUTOFVIDEOMEMORY)
        kxERROR(kxERR_STREAM,
                "%s <%s>: a %u x %u image makes %u x %u x %u texels in %u levels (%llu MB), more than a texture may "
                "hold (%llu MB): refused",
                what, name, imageWidth, imageHeight, faces, width, height, levels,
                static_cast<unsigned long long>(pl3DTextureBytes(format, width, height, levels, faces) >> 20),
                static_cast<unsigned long long>(pl3DMAX_RESOURCE_BYTES >> 20));
}

bool mgTextureDx::CreateFromStream(kxStreamBin& stream, uint32_t levels)
{
    pl3DDevice* device = mgTextureDevice::GetDevice();
    const pl3DXImageInfo info = mgUtils::GetImageInfo(stream);
    // Stored before the checks, so the image size is set even when the creation below is refused.
    // A width of 0 counts as no usable image.
    m_imageWidth = info.width;
    m_imageHeight = info.height;
    if (!device || info.width == 0)
        return false;
    // A DDS keeps the levels it holds (a cached chain made by hand is not made again from level 0).
    if (levels == 0 && info.imageFileFormat == pl3DXIFF_DDS)
        levels = info.mipLevels;
    const pl3DResult result = pl3DXCreateTextureFromFileInMemoryEx(
        device, stream.GetBuffer(), stream.GetSize(), info.width, info.height, levels, 0, info.format, pl3DPOOL_MANAGED,
        pl3DX_DEFAULT, pl3DX_DEFAULT, 0, nullptr, &m_texture);
    if (result != pl3D_OK)
    {
        // m_texture alone tells the other methods whether there is a texture, so it must be null
        // after a refusal.
        m_texture = nullptr;
        // The requirement check works on these copies through their pointers, so the message can
        // give the size, level count and format of the texture that was asked for, while info
        // keeps those of the image.
        uint32_t w = info.width, h = info.height, made = levels, format = info.format;
        pl3DXCheckTextureRequirements(device, &w, &h, &made, 0, &format, pl3DPOOL_MANAGED);
        ReportRefusedSize(result, info.width, info.height, 1, w, h, made, format);
        return false;
    }
    UpdateFormatAndSize();
    return true;
}

bool mgTextureDx::CreateFromSurface(const mgSurfacePtr& surface, uint32_t levels, uint32_t format)
{
    pl3DDevice* device = mgTextureDevice::GetDevice();
    if (!device || !surface || !surface->GetSurface())
        return false;
    // Format 0 takes the surface's own format. With another one the conversion happens in the
    // level copies below, each starting again from the source surface and not from a level already
    // converted.
    if (pl3DXCreateTexture(device, surface->GetWidth(), surface->GetHeight(), levels, 0,
                           format ? format : surface->GetFormat(), pl3DPOOL_MANAGED, &m_texture) != pl3D_OK)
    {
        m_texture = nullptr;
        return false;
    }
    // Each level resampled from the full-size surface.
    for (uint32_t l = 0; l < m_texture->GetLevelCount(); ++l)
        pl3DXLoadSurfaceFromSurface(m_texture->Surface(0, l), nullptr, surface->GetSurface(), nullptr,
                                    pl3DX_FILTER_TRIANGLE, 0);
    m_imageWidth = surface->GetWidth();
    m_imageHeight = surface->GetHeight();
    UpdateFormatAndSize();
    return true;
}

// A device maximum of 0 means there is no device, and that clamp is skipped. With maxima of 4096,
// a request of 0 x 5000 comes back as 1 x 4096 with true. Each side is clamped on its own, so the
// proportions may change.
bool mgTextureDx::AdjustCreateParams(int32_t& format, uint32_t& width, uint32_t& height)
{
    bool changed = false;
    if (width == 0)
    {
        width = 1;
        changed = true;
    }
    if (height == 0)
    {
        height = 1;
        changed = true;
    }
    const uint32_t maxWidth = mgTextureDevice::GetMaxTextureWidth(), maxHeight = mgTextureDevice::GetMaxTextureHeight();
    if (maxWidth && width > maxWidth)
    {
        width = maxWidth;
        changed = true;
    }
    if (maxHeight && height > maxHeight)
    {
        height = maxHeight;
        changed = true;
    }
    // Without a device no format counts as supported, so this branch runs then too; CreateDynamic
    // fails afterwards on the null device.
    if (!mgTextureDevice::IsTextureFormatSupported(format))
    {
        format = mgTextureDevice::FindTextureFormat(format);
        changed = true;
    }
    return changed;
}

bool mgTextureDx::CreateDynamic(uint32_t width, uint32_t height, int32_t format, uint32_t levels, bool systemMemory)
{
    m_name = "***Dynamic***";
    // Stored before AdjustCreateParams changes the arguments: the image size records the request,
    // while m_width and m_height are read back from the texture really made.
    m_imageWidth = width;
    m_imageHeight = height;
    AdjustCreateParams(format, width, height);
    pl3DDevice* device = mgTextureDevice::GetDevice();
    if (!device || device->CreateTexture(width, height, levels, 0, mgColorTypeDx::ToD3DFormat(format),
                                         systemMemory ? pl3DPOOL_SYSTEMMEM : pl3DPOOL_MANAGED, &m_texture) != pl3D_OK)
    {
        m_texture = nullptr;
        return false;
    }
    UpdateFormatAndSize();
    return true;
}

bool mgTextureDx::CopyImageToLevel(const mgImageClass& image, uint32_t level)
{
    void* bits = nullptr;
    uint32_t pitch = 0;
    pl3DSurfaceDesc desc{};
    if (!LockSurface(level, bits, pitch, desc))
        return false;
    // Copies only what both sides have: extra image rows are cut off, and missing ones leave the
    // level's texels as they were.
    const uint32_t rows = std::min(uint32_t(image.GetHeight()), desc.height);
    // The two pitches may differ, so each side advances by its own and the shorter one limits the
    // copy. An image pitch of 400 into a locked pitch of 512 copies 400 bytes per row and leaves
    // the last 112 alone.
    const uint32_t bytes = std::min(pitch, uint32_t(image.GetPitch()));
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch, image.GetPixels() + size_t(y) * uint32_t(image.GetPitch()),
                    bytes);
    UnlockSurface();
    return true;
}

bool mgTextureDx::CreateFromImage(const mgImageClass& image, uint32_t levels)
{
    if (image.IsEmpty() ||
        !CreateDynamic(uint32_t(image.GetWidth()), uint32_t(image.GetHeight()), image.GetFormat(), levels, false))
        return false;
    const mgImageClass* source = &image;
    // source may end up pointing at either of these, so they are declared outside the branches and
    // live until the copy is done.
    mgImageClass resized, converted;
    // CreateDynamic may have clamped the size. An image 3000 texels wide on a device with a
    // maximum of 2048 is rescaled to 2048 here, because CopyImageToLevel would only crop it.
    if (m_width != uint32_t(image.GetWidth()) || m_height != uint32_t(image.GetHeight()))
    {
        if (!resized.Rescale(image, int32_t(m_width), int32_t(m_height)))
            return false;
        source = &resized;
    }
    // m_format is the format read back from the created texture, so a fallback chosen for the
    // device shows up here. The row copy moves raw bytes and needs both formats to be equal.
    if (source->GetFormat() != m_format)
    {
        if (!converted.ConvertTo(*source, m_format))
            return false;
        source = &converted;
    }
    CopyImageToLevel(*source, 0);
    // Level 0 already has the final size and format, so the smaller levels are filtered from it.
    for (uint32_t l = 1; l < m_texture->GetLevelCount(); ++l)
        pl3DXLoadSurfaceFromSurface(m_texture->Surface(0, l), nullptr, m_texture->Surface(0, 0), nullptr, pl3DX_DEFAULT, 0);
    UpdateFormatAndSize();
    return true;
}

bool mgTextureDx::CreatePageTexture(uint32_t width, uint32_t height, int32_t format,
                                    std::vector<mgTexturePageEntry>& entries, uint32_t levels)
{
    if (!CreateDynamic(width, height, format, levels, false))
        return false;
    // Entry coordinates refer to the requested page size, whereas the level sizes come from the
    // created texture. A page clamped from 4096 to 2048 thus has its rectangles halved along with
    // it.
    const float pageWidth = float(width), pageHeight = float(height);
    for (uint32_t l = 0; l < m_texture->GetLevelCount(); ++l)
    {
        pl3DSurface* level = m_texture->Surface(0, l);
        const float lw = float(m_texture->LevelWidth(l)), lh = float(m_texture->LevelHeight(l));
        for (mgTexturePageEntry& entry : entries)
        {
            pl3DRect r;
            // Scales the entry to this level, rounding down. In a page 256 wide, an entry at x 64
            // with width 32 covers 32 to 48 in the level 128 wide; in the level 4 wide it starts
            // at 1 with width 0 and is skipped.
            r.left = int32_t(lw * float(entry.x) / pageWidth);
            r.right = r.left + int32_t(lw * float(entry.width) / pageWidth);
            r.top = int32_t(lh * float(entry.y) / pageHeight);
            r.bottom = r.top + int32_t(lh * float(entry.height) / pageHeight);
            r.right = std::min(r.right, int32_t(lw));
            r.bottom = std::min(r.bottom, int32_t(lh));
            if (r.right <= r.left || r.bottom <= r.top)
                continue; // the entry is smaller than a texel of this level
            mgSurfacePtr surface;
            uint32_t filter = pl3DX_DEFAULT;
            // A ready image wins over the files. Otherwise the same name for colour and alpha,
            // ignoring case, loads that file alone, two different names are combined, and a
            // missing alpha name takes a white surface as alpha.
            if (entry.image)
            {
                surface = entry.image;
                filter = pl3DX_FILTER_TRIANGLE;
            }
            else if (!entry.alphaFile.IsEmpty() && strcasecmp(entry.alphaFile.GetText(), entry.colorFile.GetText()) == 0)
                surface = mgTextureUtils::LoadSurface(entry.colorFile);
            else if (!entry.alphaFile.IsEmpty())
                surface = mgUtils::CombineFiles(entry.colorFile, entry.alphaFile, entry.width, entry.height);
            else
            {
                mgSurfacePtr loaded = mgTextureUtils::LoadSurface(entry.colorFile);
                mgSurfacePtr white = mgTextureUtils::CreateColorSurface(0xFFFFFFFFu);
                if (loaded)
                {
                    surface = mgTextureUtils::CombineColorAlpha(loaded, white);
                    filter = pl3DX_FILTER_TRIANGLE;
                }
            }
            // A source that could not be loaded leaves its rectangle unfilled, and the rest of the
            // page is still built.
            if (surface && surface->GetSurface())
                pl3DXLoadSurfaceFromSurface(level, &r, surface->GetSurface(), nullptr, filter, 0);
        }
    }
    return true;
}

bool mgTextureDx::LoadImageIntoRect(const kxString& fileName, const Rect& source, const Rect& destination)
{
    kxStreamBin stream;
    if (!m_texture || !mgUtils::ReadFile(fileName, stream))
        return false;
    // Turns position and size into edges, the right and bottom ones exclusive: x 16 with width 32
    // becomes 16 to 48.
    const pl3DRect from = {int32_t(source.x), int32_t(source.y), int32_t(source.x + source.width),
                           int32_t(source.y + source.height)};
    const pl3DRect to = {int32_t(destination.x), int32_t(destination.y), int32_t(destination.x + destination.width),
                         int32_t(destination.y + destination.height)};
    // Only level 0 is written; further levels keep their old content.
    return pl3DXLoadSurfaceFromFileInMemory(m_texture->Surface(0, 0), &to, stream.GetBuffer(), stream.GetSize(), &from,
                                            pl3DX_FILTER_TRIANGLE, 0, nullptr) == pl3D_OK;
}

// Fails while another level is locked, since there is room for one locked surface only. On failure
// bits, pitch and desc are left as the caller passed them.
bool mgTextureDx::LockSurface(uint32_t level, void*& bits, uint32_t& pitch, pl3DSurfaceDesc& desc, uint32_t flags)
{
    pl3DSurface* surface = nullptr;
    if (!m_texture || m_lockedSurface || m_texture->GetSurfaceLevel(level, &surface) != pl3D_OK)
        return false;
    pl3DLockedRect locked{};
    if (surface->LockRect(&locked, nullptr, flags) != pl3D_OK)
    {
        // GetSurfaceLevel handed out a reference, which has to be given back when the lock fails.
        // After a successful lock it is kept in m_lockedSurface until UnlockSurface.
        surface->Release();
        return false;
    }
    surface->GetDesc(&desc);
    m_lockedSurface = surface;
    m_lockedLevel = level;
    bits = locked.bits;
    pitch = uint32_t(locked.pitch);
    return true;
}

void mgTextureDx::UnlockSurface()
{
    if (m_lockedTexture)
        m_lockedTexture = nullptr;
    // Without a lock nothing happens, which Destroy relies on. The pointer is nulled last so that
    // LockSurface accepts the next request.
    if (m_lockedSurface)
    {
        m_lockedSurface->UnlockRect();
        m_lockedSurface->Release();
        m_lockedSurface = nullptr;
    }
}

void mgTextureDx::GetHalfTexelSize(float& u, float& v) const
{
    // Uses the created size, not the image size: a width of 256 gives 0.5 / 256 = 0.001953125. An
    // empty texture gives 0 instead of dividing by zero.
    u = m_width ? 0.5f / float(m_width) : 0.0f;
    v = m_height ? 0.5f / float(m_height) : 0.0f;
}

bool mgTextureDx::SaveSurfaceBMP(const kxString& fileName, const pl3DRect* rect, uint32_t level)
{
    // A level for which Surface returns null is refused inside SaveSurface.
    return m_texture && SaveSurface(m_texture->Surface(0, level), fileName, rect, pl3DXIFF_BMP);
}

bool mgTextureDx::SaveSurfaceDDS(const kxString& fileName, const pl3DRect* rect, uint32_t level)
{
    return m_texture && SaveSurface(m_texture->Surface(0, level), fileName, rect, pl3DXIFF_DDS);
}

bool mgTextureDx::SaveToStream(kxStreamBin& stream)
{
    std::vector<uint8_t> bytes;
    if (!GetD3DTexture() || pl3DXSaveTextureToFileInMemory(bytes, pl3DXIFF_DDS, GetD3DTexture()) != pl3D_OK)
        return false;
    // A short write also counts as failure, although part of the data may then be in the stream.
    return stream.Write(bytes.data(), 1, uint32_t(bytes.size())) == bytes.size();
}

bool mgTextureDx::SaveToFile(const kxString& fileName)
{
    std::vector<uint8_t> bytes;
    return GetD3DTexture() && pl3DXSaveTextureToFileInMemory(bytes, pl3DXIFF_DDS, GetD3DTexture()) == pl3D_OK &&
           WriteBytes(fileName, bytes);
}

void mgTextureDx::Dump(kxString& text) const
{
    const pl3DBaseTexture* texture = GetD3DTexture();
    if (!texture)
    {
        text += "Texture not allocated";
        return;
    }
    // snprintf cuts the text to this buffer, so a long format name cannot overrun it.
    char line[160];
    std::snprintf(line, sizeof(line), "Size : %ux%u Format : %s    %u Levels", texture->LevelHeight(0),
                  texture->LevelWidth(0), mgColorTypeDx::GetFormatName(texture->GetFormat()), texture->GetLevelCount());
    text += line;
}
