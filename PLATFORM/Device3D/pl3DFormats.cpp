/*
 * Answers questions about pixel formats from two constant tables searched front to back: kFormats
 * holds the layout, GL mapping and uses of each supported format, kNames the text for the log. The
 * size functions all start at pl3DFindFormat, so a new format needs a row in kFormats before it
 * has a pitch or a byte count, and a row in kNames before it logs under its own name. kNames is
 * the longer list, so having a name does not mean being supported. Nothing here changes at run
 * time and no GL call is made.
 */
#include "PLATFORM/Device3D/pl3DFormats.h"

#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <algorithm>

namespace
{
constexpr int32_t R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, I = GL_ONE, O = GL_ZERO;

// Rows are initialised by position, so the columns must follow the field order of pl3DFormatInfo;
// two swapped bools would still compile. The packed _REV types put the first component in the
// lowest bits, so GL_BGRA with 8_8_8_8_REV reads the word 0xAARRGGBB as it stands, without
// reordering on the CPU. The swizzle fills in what the storage lacks: L8 keeps its byte in red and
// samples as (L, L, L, 1), A8 as (0, 0, 0, A). Block rows have format and type 0, since compressed
// uploads go by the internal format and a byte count.
const pl3DFormatInfo kFormats[] = {
    // format                 bytes blk internal                               format              type                                swizzle       depth  sten   rt     a4l4
    {pl3DFMT_A8R8G8B8,        4, false, GL_RGBA8,                              GL_BGRA,            GL_UNSIGNED_INT_8_8_8_8_REV,        {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_X8R8G8B8,        4, false, GL_RGBA8,                              GL_BGRA,            GL_UNSIGNED_INT_8_8_8_8_REV,        {R, G, B, I}, false, false, true,  false},
    {pl3DFMT_R8G8B8,          3, false, GL_RGB8,                               GL_BGR,             GL_UNSIGNED_BYTE,                   {R, G, B, I}, false, false, false, false},
    {pl3DFMT_R5G6B5,          2, false, GL_RGB565,                             GL_RGB,             GL_UNSIGNED_SHORT_5_6_5,            {R, G, B, I}, false, false, true,  false},
    {pl3DFMT_X1R5G5B5,        2, false, GL_RGB5_A1,                            GL_BGRA,            GL_UNSIGNED_SHORT_1_5_5_5_REV,      {R, G, B, I}, false, false, true,  false},
    {pl3DFMT_A1R5G5B5,        2, false, GL_RGB5_A1,                            GL_BGRA,            GL_UNSIGNED_SHORT_1_5_5_5_REV,      {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_A4R4G4B4,        2, false, GL_RGBA4,                              GL_BGRA,            GL_UNSIGNED_SHORT_4_4_4_4_REV,      {R, G, B, A}, false, false, false, false},
    {pl3DFMT_X4R4G4B4,        2, false, GL_RGBA4,                              GL_BGRA,            GL_UNSIGNED_SHORT_4_4_4_4_REV,      {R, G, B, I}, false, false, false, false},
    {pl3DFMT_A2R10G10B10,     4, false, GL_RGB10_A2,                           GL_BGRA,            GL_UNSIGNED_INT_2_10_10_10_REV,     {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_A2B10G10R10,     4, false, GL_RGB10_A2,                           GL_RGBA,            GL_UNSIGNED_INT_2_10_10_10_REV,     {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_A8B8G8R8,        4, false, GL_RGBA8,                              GL_RGBA,            GL_UNSIGNED_BYTE,                   {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_X8B8G8R8,        4, false, GL_RGBA8,                              GL_RGBA,            GL_UNSIGNED_BYTE,                   {R, G, B, I}, false, false, true,  false},
    {pl3DFMT_G16R16,          4, false, GL_RG16,                               GL_RG,              GL_UNSIGNED_SHORT,                  {R, G, I, I}, false, false, true,  false},
    {pl3DFMT_A16B16G16R16,    8, false, GL_RGBA16,                             GL_RGBA,            GL_UNSIGNED_SHORT,                  {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_A8L8,            2, false, GL_RG8,                                GL_RG,              GL_UNSIGNED_BYTE,                   {R, R, R, G}, false, false, false, false},
    {pl3DFMT_A4L4,            1, false, GL_RG8,                                GL_RG,              GL_UNSIGNED_BYTE,                   {R, R, R, G}, false, false, false, true},
    {pl3DFMT_A8,              1, false, GL_R8,                                 GL_RED,             GL_UNSIGNED_BYTE,                   {O, O, O, R}, false, false, false, false},
    {pl3DFMT_L8,              1, false, GL_R8,                                 GL_RED,             GL_UNSIGNED_BYTE,                   {R, R, R, I}, false, false, false, false},
    {pl3DFMT_L16,             2, false, GL_R16,                                GL_RED,             GL_UNSIGNED_SHORT,                  {R, R, R, I}, false, false, false, false},
    {pl3DFMT_V8U8,            2, false, GL_RG8_SNORM,                          GL_RG,              GL_BYTE,                            {R, G, I, I}, false, false, false, false},
    {pl3DFMT_DXT1,            8, true,  GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,      0,                  0,                                  {R, G, B, A}, false, false, false, false},
    {pl3DFMT_DXT2,           16, true,  GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,      0,                  0,                                  {R, G, B, A}, false, false, false, false},
    {pl3DFMT_DXT3,           16, true,  GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,      0,                  0,                                  {R, G, B, A}, false, false, false, false},
    {pl3DFMT_DXT4,           16, true,  GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,      0,                  0,                                  {R, G, B, A}, false, false, false, false},
    {pl3DFMT_DXT5,           16, true,  GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,      0,                  0,                                  {R, G, B, A}, false, false, false, false},
    {pl3DFMT_R16F,            2, false, GL_R16F,                               GL_RED,             GL_HALF_FLOAT,                      {R, I, I, I}, false, false, true,  false},
    {pl3DFMT_G16R16F,         4, false, GL_RG16F,                              GL_RG,              GL_HALF_FLOAT,                      {R, G, I, I}, false, false, true,  false},
    {pl3DFMT_A16B16G16R16F,   8, false, GL_RGBA16F,                            GL_RGBA,            GL_HALF_FLOAT,                      {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_R32F,            4, false, GL_R32F,                               GL_RED,             GL_FLOAT,                           {R, I, I, I}, false, false, true,  false},
    {pl3DFMT_G32R32F,         8, false, GL_RG32F,                              GL_RG,              GL_FLOAT,                           {R, G, I, I}, false, false, true,  false},
    {pl3DFMT_A32B32G32R32F,  16, false, GL_RGBA32F,                            GL_RGBA,            GL_FLOAT,                           {R, G, B, A}, false, false, true,  false},
    {pl3DFMT_D16,             2, false, GL_DEPTH_COMPONENT16,                  GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,                  {R, R, R, I}, true,  false, false, false},
    {pl3DFMT_D16_LOCKABLE,    2, false, GL_DEPTH_COMPONENT16,                  GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,                  {R, R, R, I}, true,  false, false, false},
    {pl3DFMT_D24X8,           4, false, GL_DEPTH_COMPONENT24,                  GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,                    {R, R, R, I}, true,  false, false, false},
    {pl3DFMT_D24S8,           4, false, GL_DEPTH24_STENCIL8,                   GL_DEPTH_STENCIL,   GL_UNSIGNED_INT_24_8,               {R, R, R, I}, true,  true,  false, false},
    {pl3DFMT_D24X4S4,         4, false, GL_DEPTH24_STENCIL8,                   GL_DEPTH_STENCIL,   GL_UNSIGNED_INT_24_8,               {R, R, R, I}, true,  true,  false, false},
    {pl3DFMT_D15S1,           2, false, GL_DEPTH24_STENCIL8,                   GL_DEPTH_STENCIL,   GL_UNSIGNED_INT_24_8,               {R, R, R, I}, true,  true,  false, false},
    {pl3DFMT_D32,             4, false, GL_DEPTH_COMPONENT32,                  GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,                    {R, R, R, I}, true,  false, false, false},
    {pl3DFMT_D32F_LOCKABLE,   4, false, GL_DEPTH_COMPONENT32F,                 GL_DEPTH_COMPONENT, GL_FLOAT,                           {R, R, R, I}, true,  false, false, false},
    {pl3DFMT_D24FS8,          4, false, GL_DEPTH32F_STENCIL8,                  GL_DEPTH_STENCIL,   GL_FLOAT_32_UNSIGNED_INT_24_8_REV,  {R, R, R, I}, true,  true,  false, false},
};

// Pairs a format code with its log text; the text is a literal, so the pointer stays valid for the
// whole run.
struct Name
{
    uint32_t format;
    const char* name;
};
// Also lists formats that kFormats lacks, such as P8, UYVY and the vertex and index formats, so
// that a refused format can still be logged by name. Every row of kFormats has its name here; keep
// it so when adding one.
const Name kNames[] = {
    {pl3DFMT_R8G8B8, "D3DFMT_R8G8B8"}, {pl3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"}, {pl3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
    {pl3DFMT_R5G6B5, "D3DFMT_R5G6B5"}, {pl3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"}, {pl3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
    {pl3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"}, {pl3DFMT_R3G3B2, "D3DFMT_R3G3B2"}, {pl3DFMT_A8, "D3DFMT_A8"},
    {pl3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2"}, {pl3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4"},
    {pl3DFMT_A2B10G10R10, "D3DFMT_A2B10G10R10"}, {pl3DFMT_A8B8G8R8, "D3DFMT_A8B8G8R8"},
    {pl3DFMT_X8B8G8R8, "D3DFMT_X8B8G8R8"}, {pl3DFMT_G16R16, "D3DFMT_G16R16"},
    {pl3DFMT_A2R10G10B10, "D3DFMT_A2R10G10B10"}, {pl3DFMT_A16B16G16R16, "D3DFMT_A16B16G16R16"},
    {pl3DFMT_A8P8, "D3DFMT_A8P8"}, {pl3DFMT_P8, "D3DFMT_P8"}, {pl3DFMT_L8, "D3DFMT_L8"}, {pl3DFMT_A8L8, "D3DFMT_A8L8"},
    {pl3DFMT_A4L4, "D3DFMT_A4L4"}, {pl3DFMT_V8U8, "D3DFMT_V8U8"}, {pl3DFMT_L6V5U5, "D3DFMT_L6V5U5"},
    {pl3DFMT_X8L8V8U8, "D3DFMT_X8L8V8U8"}, {pl3DFMT_Q8W8V8U8, "D3DFMT_Q8W8V8U8"}, {pl3DFMT_V16U16, "D3DFMT_V16U16"},
    {pl3DFMT_A2W10V10U10, "D3DFMT_A2W10V10U10"}, {pl3DFMT_UYVY, "D3DFMT_UYVY"}, {pl3DFMT_R8G8_B8G8, "D3DFMT_R8G8_B8G8"},
    {pl3DFMT_YUY2, "D3DFMT_YUY2"}, {pl3DFMT_G8R8_G8B8, "D3DFMT_G8R8_G8B8"}, {pl3DFMT_DXT1, "D3DFMT_DXT1"},
    {pl3DFMT_DXT2, "D3DFMT_DXT2"}, {pl3DFMT_DXT3, "D3DFMT_DXT3"}, {pl3DFMT_DXT4, "D3DFMT_DXT4"},
    {pl3DFMT_DXT5, "D3DFMT_DXT5"}, {pl3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"}, {pl3DFMT_D32, "D3DFMT_D32"},
    {pl3DFMT_D15S1, "D3DFMT_D15S1"}, {pl3DFMT_D24S8, "D3DFMT_D24S8"}, {pl3DFMT_D24X8, "D3DFMT_D24X8"},
    {pl3DFMT_D24X4S4, "D3DFMT_D24X4S4"}, {pl3DFMT_D16, "D3DFMT_D16"}, {pl3DFMT_L16, "D3DFMT_L16"},
    {pl3DFMT_D32F_LOCKABLE, "D3DFMT_D32F_LOCKABLE"}, {pl3DFMT_D24FS8, "D3DFMT_D24FS8"},
    {pl3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA"}, {pl3DFMT_INDEX16, "D3DFMT_INDEX16"}, {pl3DFMT_INDEX32, "D3DFMT_INDEX32"},
    {pl3DFMT_Q16W16V16U16, "D3DFMT_Q16W16V16U16"}, {pl3DFMT_MULTI2_ARGB8, "D3DFMT_MULTI2_ARGB8"},
    {pl3DFMT_R16F, "D3DFMT_R16F"}, {pl3DFMT_G16R16F, "D3DFMT_G16R16F"}, {pl3DFMT_A16B16G16R16F, "D3DFMT_A16B16G16R16F"},
    {pl3DFMT_R32F, "D3DFMT_R32F"}, {pl3DFMT_G32R32F, "D3DFMT_G32R32F"}, {pl3DFMT_A32B32G32R32F, "D3DFMT_A32B32G32R32F"},
    {pl3DFMT_CxV8U8, "D3DFMT_CxV8U8"},
};
} // namespace

// The result points into the static table: it stays valid for the whole run and must not be freed.
// Two calls with the same format give the same pointer.
const pl3DFormatInfo* pl3DFindFormat(uint32_t format)
{
    // Each format has one row, so the order of the table does not affect the result.
    for (const pl3DFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Rows are packed without padding: R8G8B8 at width 5 gives 15 bytes, where GL's default unpack
// alignment of 4 would expect 16. The product is a 32-bit one, so the width has to be bounded by
// the caller.
uint32_t pl3DRowPitch(uint32_t format, uint32_t width)
{
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    if (!info)
        return 0;
    // Rounds up to whole blocks, as a partly covered block is stored in full: DXT1 at width 10 is
    // (10 + 3) / 4 = 3 blocks, times 8 = 24 bytes, and width 1 still takes one block.
    return info->block ? (width + 3) / 4 * info->bytes : width * info->bytes;
}

uint32_t pl3DRowCount(uint32_t format, uint32_t height)
{
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    // An unknown format answers the height itself, not 0; pitch times rows still comes to 0 then,
    // because the pitch is 0. A DXT surface 10 pixels high has (10 + 3) / 4 = 3 rows.
    return info && info->block ? (height + 3) / 4 : height;
}

// Sums the level sizes of one face, then multiplies by the face count; zero levels or zero faces
// give 0.
uint64_t pl3DTextureBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    // This 0 is also below any size limit, so a caller comparing the result with
    // pl3DMAX_RESOURCE_BYTES has to check the format separately.
    if (!info)
        return 0;
    uint64_t bytes = 0;
    // Shifting a 32-bit value by 32 or more is undefined, hence the second bound. It loses no real
    // level: any 32-bit size is down to 1 after at most 31 halvings.
    for (uint32_t l = 0; l < levels && l < 32; ++l)
    {
        // The sides shrink independently and stop at 1, so 8 x 2 goes on as 4 x 1, 2 x 1, 1 x 1.
        // Holding them in 64 bits makes the products below 64-bit too.
        const uint64_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
        // DXT1 at 16 x 16 with 5 levels: 16 blocks give 128 bytes, 4 blocks give 32, and the 4 x
        // 4, 2 x 2 and 1 x 1 levels take one 8-byte block each, 184 in all. Blocks must be rounded
        // up per side before multiplying, not from the pixel count.
        bytes += info->block ? (w + 3) / 4 * ((h + 3) / 4) * info->bytes : w * h * info->bytes;
    }
    // All faces have the same size: the 184 bytes above become 1104 for the six faces of a cube.
    return bytes * faces;
}

bool pl3DIsBackBufferFormat(uint32_t format)
{
    // A narrower set than the render targets of kFormats: A8B8G8R8 and the float formats can be
    // drawn to but are refused here. pl3DInterface uses this test for display formats as well as
    // back buffers.
    switch (format)
    {
    case pl3DFMT_A8R8G8B8: case pl3DFMT_X8R8G8B8: case pl3DFMT_R5G6B5: case pl3DFMT_X1R5G5B5:
    case pl3DFMT_A1R5G5B5: case pl3DFMT_A2R10G10B10:
        return true;
    default:
        return false;
    }
}

// The result is never null, so it can go straight to a %s; like the table's strings it must not be
// freed.
const char* pl3DFormatName(uint32_t format)
{
    for (const Name& n : kNames)
        if (n.format == format)
            return n.name;
    return "D3DFMT_UNKNOWN";
}
