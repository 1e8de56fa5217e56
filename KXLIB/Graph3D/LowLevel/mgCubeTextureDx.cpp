/*
 * Builds cube textures either from one image in memory (a cube DDS, or a square picture used for
 * the faces) or from six separate face files that are turned into cube orientation pixel by pixel.
 * Sizes are checked before large allocations, and refusals are reported with the size the device
 * would have made. The object owns the device cube in m_cube, which must be null or valid because
 * Destroy releases whatever it holds. A successful creation ends by recording the top level's
 * description in m_desc.
 */
#include "KXLIB/Graph3D/LowLevel/mgCubeTextureDx.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "PLATFORM/Device3D/pl3DCubeTexture.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DX.h"

#include <algorithm>

mgCubeTextureDx::mgCubeTextureDx() = default;

mgCubeTextureDx::~mgCubeTextureDx()
{
    // The qualified name spells out that this class's Destroy runs; during destruction a more
    // derived override could not be reached anyway.
    mgCubeTextureDx::Destroy();
}

void mgCubeTextureDx::Destroy()
{
    if (m_cube)
        m_cube->Release();
    // Cleared so that the destructor does not release the cube again after an explicit Destroy.
    m_cube = nullptr;
    m_desc = {};
    mgTextureDx::Destroy();
}

pl3DBaseTexture* mgCubeTextureDx::GetD3DTexture() const
{
    // Adds no reference: the pointer is lent, and is null while no cube exists.
    return m_cube;
}

bool mgCubeTextureDx::CreateFromStream(kxStreamBin& stream, uint32_t levels)
{
    proScope scope("mgCubeTextureDx::CreateFromStream");
    pl3DDevice* device = mgTextureDevice::GetDevice();
    const pl3DXImageInfo info = mgUtils::GetImageInfo(stream);
    // Stored before the checks, so the image size is known even when creation is refused.
    m_imageWidth = info.width;
    m_imageHeight = info.height;
    if (!device || info.width == 0)
        return false;
    // A cube DDS brings its own six faces and skips the layout check, which is meant for a flat
    // picture.
    const bool ddsCube = info.imageFileFormat == pl3DXIFF_DDS && info.resourceType == pl3DRTYPE_CUBETEXTURE;
    if (!ddsCube && !CheckImageLayout(info, levels))
        return false;
    const pl3DResult result = pl3DXCreateCubeTextureFromFileInMemoryEx(
        device, stream.GetBuffer(), stream.GetSize(), info.width, levels, 0, info.format, pl3DPOOL_MANAGED,
        pl3DX_DEFAULT, pl3DX_DEFAULT, 0, nullptr, &m_cube);
    if (result != pl3D_OK)
    {
        m_cube = nullptr;
        // The requirements call adjusts these copies in place, so the report can show the edge,
        // level count and format the device would have used next to the image's own size.
        uint32_t edge = info.width, made = levels, format = info.format;
        pl3DXCheckCubeTextureRequirements(device, &edge, &made, 0, &format, pl3DPOOL_MANAGED);
        ReportRefusedSize(result, info.width, info.height, 6, edge, edge, made, format);
        return false;
    }
    m_cube->GetLevelDesc(0, &m_desc);
    return true;
}

bool mgCubeTextureDx::CheckImageLayout(const pl3DXImageInfo& info, uint32_t levels) const
{
    pl3DDevice* device = mgTextureDevice::GetDevice();
    uint32_t edge = info.width, made = levels, format = info.format;
    pl3DXCheckCubeTextureRequirements(device, &edge, &made, 0, &format, pl3DPOOL_MANAGED);
    // The checks of the creation itself come first, so that their reports stay what they are.
    if (uint64_t(info.width) * info.height > pl3DX_MAX_PIXELS)
    {
        ReportRefusedSize(pl3DERR_OUTOFMEMORY, info.width, info.height, 6, edge, edge, made, format);
        return false;
    }
    // Counts the bytes of six faces with their levels in the adjusted format, whereas the test
    // before it counts the source image's pixels.
    if (pl3DTextureBytes(format, edge, edge, made, 6) > pl3DMAX_RESOURCE_BYTES)
    {
        ReportRefusedSize(pl3DERR_OUTOFVIDEOMEMORY, info.width, info.height, 6, edge, edge, made, format);
        return false;
    }
    const char* name = GetName().IsEmpty() ? "(unnamed)" : GetName().GetText();
    if (info.width != info.height)
    {
        kxERROR(kxERR_STREAM, "cube texture <%s>: a %u x %u image is no cube layout (a cube DDS or one square face): refused",
                name, info.width, info.height);
        return false;
    }
    // Each face is resampled from the image and each level filtered from the one above: the pixels
    // made are six times those of the whole chain.
    uint64_t pixels = 0;
    // Edge 256 with 9 levels sums 256², 128² down to 1², 87381 pixels, and six faces make 524286.
    // The side stops at 1 and at least one level is counted. The 64-bit cast keeps a large square
    // from wrapping.
    for (uint32_t level = 0, side = edge; level < std::max(made, 1u); ++level, side = std::max(side / 2, 1u))
        pixels += uint64_t(side) * side;
    pixels *= 6;
    if (pixels > pl3DX_MAX_PIXELS)
    {
        kxERROR(kxERR_STREAM,
                "cube texture <%s>: a %u x %u image makes 6 faces of %u x %u in %u levels (%llu pixels), more than an "
                "image may have (%llu): refused",
                name, info.width, info.height, edge, edge, made, static_cast<unsigned long long>(pixels),
                static_cast<unsigned long long>(pl3DX_MAX_PIXELS));
        return false;
    }
    return true;
}

bool mgCubeTextureDx::CreateFromFaces(const kxString faces[6], float scale, uint32_t levels)
{
    pl3DDevice* device = mgTextureDevice::GetDevice();
    pl3DXImageInfo first{};
    if (!device || !mgUtils::GetImageInfo(faces[0], first))
        return false;
    // The longer side of the first face sets the working size for all six: a 512 x 256 first face
    // gives n = 512.
    const uint32_t n = std::max(first.width, first.height);
    // Each face is read stretched to n x n before it is scaled to the edge.
    if (uint64_t(n) * n > pl3DX_MAX_PIXELS)
    {
        kxERROR(kxERR_STREAM, "cube texture <%s>: faces stretched to %u x %u have more pixels than an image may have (%llu): refused",
                faces[0].GetText(), n, n, static_cast<unsigned long long>(pl3DX_MAX_PIXELS));
        return false;
    }
    // With n = 512 and scale 0.5 the edge is 256; a tiny scale still leaves one pixel. That floor
    // also hides n = 0, which is why n itself is tested next.
    const uint32_t edge = std::max(1u, uint32_t(float(n) * scale));
    if (n == 0 || pl3DXCreateCubeTexture(device, edge, levels, 0, pl3DFMT_DXT1, pl3DPOOL_MANAGED, &m_cube) != pl3D_OK)
    {
        m_cube = nullptr;
        return false;
    }
    m_imageWidth = first.width;
    m_imageHeight = first.height;
    for (uint32_t face = 0; face < 6; ++face)
    {
        kxStreamBin stream;
        mgUtils::ReadFile(faces[face], stream);
        pl3DSurface* square = mgUtils::CreateSurfaceFromStreamBin(stream, n, n, pl3DFMT_A8R8G8B8);
        // A face that yields no surface is passed over and the others still load; the method
        // returns true even then.
        if (!square)
            continue;
        std::vector<uint32_t> s, d(size_t(n) * n);
        pl3DXReadSurface(square, nullptr, s);
        // Released before the size test, so skipping the face leaks nothing; the pixels are
        // already copied into s.
        square->Release();
        // The lookups below index s up to n * n - 1, so a short or empty read must not get past
        // here.
        if (s.size() != d.size())
            continue;
        const auto src = [&](uint32_t x, uint32_t y) { return s[size_t(y) * n + x]; };
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x)
            {
                uint32_t p = 0;
                // Each case only moves pixels, using every source pixel once. For n = 4, target
                // (1, 0) reads (0, 1) on face 0, (3, 2) on face 1, (1, 3) on faces 2 and 4, a
                // vertical flip, and (2, 0) on faces 3 and 5, a horizontal mirror.
                switch (face)
                {
                case 0: p = src(y, x); break;
                case 1: p = src(n - 1 - y, n - 1 - x); break;
                case 2:
                case 4: p = src(x, n - 1 - y); break;
                default: p = src(n - 1 - x, y); break;
                }
                d[size_t(y) * n + x] = p;
            }
        const pl3DRect all = {0, 0, int32_t(n), int32_t(n)};
        // Every level is filtered from the full n x n picture rather than from the level above.
        // The cube's own count is used, since the levels argument need not equal the number made.
        // The row pitch is n * 4 because a pixel takes four bytes.
        for (uint32_t l = 0; l < m_cube->GetLevelCount(); ++l)
            pl3DXLoadSurfaceFromMemory(m_cube->Surface(face, l), nullptr, d.data(), pl3DFMT_A8R8G8B8, n * 4, &all,
                                       pl3DX_DEFAULT, 0);
    }
    m_cube->GetLevelDesc(0, &m_desc);
    return true;
}

bool mgCubeTextureDx::SaveSurfaceBMP(const kxString&, const pl3DRect*, uint32_t)
{
    return false; // faces are saved with the whole cube (SaveToFile)
}

bool mgCubeTextureDx::SaveSurfaceDDS(const kxString&, const pl3DRect*, uint32_t)
{
    return false;
}
