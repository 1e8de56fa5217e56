/*
 * Translates between engine format ids and device formats through tables in which the array index
 * is the id, so reordering a table changes the meaning of stored ids. Device to engine is a linear
 * search, engine to device a range-checked lookup, and both fall back to a usable format when
 * there is no match. The family conversions are plain switches that answer 0 for "no change", so
 * callers must test for 0 before using the result as a format.
 */
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"

#include "KXLIB/Core/kxError.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

namespace
{
// Device format of each engine id; UNKNOWN where the id has none (19 and 37).
constexpr uint32_t kFormats[38] = {
    pl3DFMT_A8,       pl3DFMT_L8,          pl3DFMT_A8L8,         pl3DFMT_A4L4,          pl3DFMT_R5G6B5,
    pl3DFMT_A1R5G5B5, pl3DFMT_X1R5G5B5,    pl3DFMT_A4R4G4B4,     pl3DFMT_X4R4G4B4,      pl3DFMT_R8G8B8,
    pl3DFMT_A8R8G8B8, pl3DFMT_X8R8G8B8,    pl3DFMT_A8P8,         pl3DFMT_P8,            pl3DFMT_V8U8,
    pl3DFMT_L6V5U5,   pl3DFMT_X8L8V8U8,    pl3DFMT_Q8W8V8U8,     pl3DFMT_V16U16,        pl3DFMT_UNKNOWN,
    pl3DFMT_A2W10V10U10, pl3DFMT_UYVY,     pl3DFMT_YUY2,         pl3DFMT_DXT1,          pl3DFMT_DXT2,
    pl3DFMT_DXT3,     pl3DFMT_DXT4,        pl3DFMT_DXT5,         pl3DFMT_D24X8,         pl3DFMT_D24S8,
    pl3DFMT_D16,      pl3DFMT_R16F,        pl3DFMT_G16R16F,      pl3DFMT_A16B16G16R16F, pl3DFMT_R32F,
    pl3DFMT_G32R32F,  pl3DFMT_A32B32G32R32F, pl3DFMT_UNKNOWN,
};

// Entry 0 is UNKNOWN on purpose: it lets "no depth buffer" convert in both directions like an
// ordinary id.
constexpr uint32_t kDepthFormats[mgDEPTH_FORMAT_COUNT] = {
    pl3DFMT_UNKNOWN, pl3DFMT_D15S1, pl3DFMT_D16,   pl3DFMT_D16_LOCKABLE,
    pl3DFMT_D32,     pl3DFMT_D24S8, pl3DFMT_D24X8, pl3DFMT_D24X4S4,
};

struct FormatName
{
    uint32_t format;
    const char* name;
};
// Searched from the top by GetFormatName; a format added to the tables above still reads "Unknown
// format" until it gets a row here.
constexpr FormatName kNames[] = {
    {pl3DFMT_R8G8B8, "D3DFMT_R8G8B8"},
    {pl3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
    {pl3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
    {pl3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
    {pl3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"},
    {pl3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
    {pl3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"},
    {pl3DFMT_R3G3B2, "D3DFMT_R3G3B2"},
    {pl3DFMT_A8, "D3DFMT_A8"},
    {pl3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2"},
    {pl3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4"},
    {pl3DFMT_A2B10G10R10, "D3DFMT_A2B10G10R10"},
    {pl3DFMT_G16R16, "D3DFMT_G16R16"},
    {pl3DFMT_A8P8, "D3DFMT_A8P8"},
    {pl3DFMT_P8, "D3DFMT_P8"},
    {pl3DFMT_L8, "D3DFMT_L8"},
    {pl3DFMT_A8L8, "D3DFMT_A8L8"},
    {pl3DFMT_A4L4, "D3DFMT_A4L4"},
    {pl3DFMT_V8U8, "D3DFMT_V8U8"},
    {pl3DFMT_L6V5U5, "D3DFMT_L6V5U5"},
    {pl3DFMT_X8L8V8U8, "D3DFMT_X8L8V8U8"},
    {pl3DFMT_Q8W8V8U8, "D3DFMT_Q8W8V8U8"},
    {pl3DFMT_V16U16, "D3DFMT_V16U16"},
    {pl3DFMT_A2W10V10U10, "D3DFMT_A2W10V10U10"},
    {pl3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"},
    {pl3DFMT_D32, "D3DFMT_D32"},
    {pl3DFMT_D15S1, "D3DFMT_D15S1"},
    {pl3DFMT_D24S8, "D3DFMT_D24S8"},
    {pl3DFMT_D24X8, "D3DFMT_D24X8"},
    {pl3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
    {pl3DFMT_D16, "D3DFMT_D16"},
    {pl3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA"},
    {pl3DFMT_INDEX16, "D3DFMT_INDEX16"},
    {pl3DFMT_INDEX32, "D3DFMT_INDEX32"},
    {pl3DFMT_DXT1, "D3DFMT_DXT1"},
    {pl3DFMT_DXT2, "D3DFMT_DXT2"},
    {pl3DFMT_YUY2, "D3DFMT_YUY2"},
    {pl3DFMT_DXT3, "D3DFMT_DXT3"},
    {pl3DFMT_DXT4, "D3DFMT_DXT4"},
    {pl3DFMT_DXT5, "D3DFMT_DXT5"},
    {pl3DFMT_UYVY, "D3DFMT_UYVY"},
    {0x7FFFFFFFu, "D3DFMT_FORCE_DWORD"},
};
} // namespace

mgTextureFormatId mgColorTypeDx::FromD3DFormat(uint32_t format)
{
    // UNKNOWN fills the table's empty slots, so without this test it would match slot 19 and be
    // returned as that id instead of the fallback 10.
    if (format != pl3DFMT_UNKNOWN)
        for (int32_t id = 0; id < 38; ++id)
            if (kFormats[id] == format)
                return id;
    return 10;
}

uint32_t mgColorTypeDx::ToD3DFormat(mgTextureFormatId id)
{
    // The range test must come first, as it guards the index. Ids 19 and 37 are in range but have
    // no format, so they end in the report too; converting 19 to a device format and back
    // therefore gives 10.
    if (id >= 0 && id < 38 && kFormats[id] != pl3DFMT_UNKNOWN)
        return kFormats[id];
    kxERROR(kxERR_FAILED, "Wrong Format : %d", id);
    return pl3DFMT_A8R8G8B8;
}

mgDepthFormatId mgColorTypeDx::FromD3DDepthFormat(uint32_t format)
{
    // No test for UNKNOWN is needed here, since it occurs once in this table and correctly yields
    // id 0.
    for (int32_t id = 0; id < mgDEPTH_FORMAT_COUNT; ++id)
        if (kDepthFormats[id] == format)
            return id;
    return 2;
}

uint32_t mgColorTypeDx::ToD3DDepthFormat(mgDepthFormatId id)
{
    // Id 0 passes and returns UNKNOWN without a report, unlike an empty slot in ToD3DFormat.
    if (id >= 0 && id < mgDEPTH_FORMAT_COUNT)
        return kDepthFormats[id];
    kxERROR(kxERR_FAILED, "Wrong Format : %d", id);
    return pl3DFMT_D16;
}

// These numbers are positions in kDepthFormats (D15S1, D24S8, D24X4S4) and must follow it if its
// order changes.
bool mgColorTypeDx::DepthHasStencil(mgDepthFormatId id) { return id == 1 || id == 5 || id == 7; }

bool mgColorTypeDx::IsDXTFormat(uint32_t format)
{
    return format == pl3DFMT_DXT1 || format == pl3DFMT_DXT2 || format == pl3DFMT_DXT3 || format == pl3DFMT_DXT4 ||
           format == pl3DFMT_DXT5;
}

// Membership goes by colour layout, not by size alone: A8L8 also takes 16 bits per pixel but is
// not in the family.
bool mgColorTypeDx::IsFormat16(uint32_t format)
{
    return format == pl3DFMT_R5G6B5 || format == pl3DFMT_X1R5G5B5 || format == pl3DFMT_A1R5G5B5 ||
           format == pl3DFMT_A4R4G4B4 || format == pl3DFMT_X4R4G4B4;
}

bool mgColorTypeDx::IsFormat32(uint32_t format) { return format == pl3DFMT_A8R8G8B8 || format == pl3DFMT_X8R8G8B8; }

// Formats with alpha bits go to DXT5, those without to DXT1. X1R5G5B5 and A1R5G5B5 count as 16-bit
// formats in IsFormat16 but give 0 here, so they stay as they are.
uint32_t mgColorTypeDx::ToDXTFormat(uint32_t format)
{
    switch (format)
    {
    case pl3DFMT_A8R8G8B8:
    case pl3DFMT_A4R4G4B4: return pl3DFMT_DXT5;
    case pl3DFMT_X8R8G8B8:
    case pl3DFMT_R5G6B5:
    case pl3DFMT_X4R4G4B4: return pl3DFMT_DXT1;
    default: return 0;
    }
}

// Alpha decides again: A8R8G8B8 and DXT5 become A4R4G4B4, the opaque pair R5G6B5. DXT2, DXT3 and
// DXT4 give 0.
uint32_t mgColorTypeDx::ToFormat16(uint32_t format)
{
    switch (format)
    {
    case pl3DFMT_A8R8G8B8:
    case pl3DFMT_DXT5: return pl3DFMT_A4R4G4B4;
    case pl3DFMT_X8R8G8B8:
    case pl3DFMT_DXT1: return pl3DFMT_R5G6B5;
    default: return 0;
    }
}

// The way back is not exact for every format: X4R4G4B4 goes to DXT1, which comes back here as
// X8R8G8B8.
uint32_t mgColorTypeDx::ToFormat32(uint32_t format)
{
    switch (format)
    {
    case pl3DFMT_R5G6B5:
    case pl3DFMT_DXT1: return pl3DFMT_X8R8G8B8;
    case pl3DFMT_A4R4G4B4:
    case pl3DFMT_DXT5: return pl3DFMT_A8R8G8B8;
    default: return 0;
    }
}

// Returns a string literal, which lives as long as the program and must not be freed.
const char* mgColorTypeDx::GetFormatName(uint32_t format)
{
    for (const FormatName& n : kNames)
        if (n.format == format)
            return n.name;
    return "Unknown format";
}
