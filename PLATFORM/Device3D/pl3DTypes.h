/*
 * Gives the device code its shared vocabulary: constants, plain structures and a few small helpers
 * that build codes or test a result. The unnamed enums have fixed unsigned underlying types, so
 * their values go straight into integer parameters and state tables, and flags can be combined
 * with OR. The price is that the compiler does not notice a value from the wrong group, as many
 * groups reuse the same small numbers. Float-valued states travel through the same 32-bit words as
 * raw bits. The structures own nothing and can be copied freely.
 */
#pragma once
// The 3D device layer's names and numbers: result codes, formats, states, usages, pools, lock flags,
// vertex-format codes, declaration types and the plain structures passed through the device. The
// numbers are data in the engine's state lists, streams and settings files, so each keeps the value
// those files hold.
#include <cstdint>

using pl3DResult = int32_t;
using pl3DColor = uint32_t; // A R G B, 8 bits each, blue in the low byte

// Results.
constexpr pl3DResult pl3D_OK = 0;
// Positive, so pl3DFailed treats it as success; comparing a result with pl3D_OK is a stricter
// test.
constexpr pl3DResult pl3D_FALSE = 1;
// The failure codes have the top bit set, which makes them negative as int32_t. The cast is
// explicit because the literal does not fit a signed 32-bit value.
constexpr pl3DResult pl3DERR_INVALIDCALL = static_cast<pl3DResult>(0x8876086Cu);
constexpr pl3DResult pl3DERR_NOTAVAILABLE = static_cast<pl3DResult>(0x8876086Au);
constexpr pl3DResult pl3DERR_DEVICELOST = static_cast<pl3DResult>(0x88760868u);
constexpr pl3DResult pl3DERR_DEVICENOTRESET = static_cast<pl3DResult>(0x88760869u);
constexpr pl3DResult pl3DERR_NOTFOUND = static_cast<pl3DResult>(0x88760866u);
constexpr pl3DResult pl3DERR_OUTOFVIDEOMEMORY = static_cast<pl3DResult>(0x8876017Cu);
constexpr pl3DResult pl3DERR_DRIVERINTERNALERROR = static_cast<pl3DResult>(0x88760827u);
constexpr pl3DResult pl3DERR_WASSTILLDRAWING = static_cast<pl3DResult>(0x8876021Cu);
constexpr pl3DResult pl3DERR_OUTOFMEMORY = static_cast<pl3DResult>(0x8007000Eu);
// Tests the sign alone, so it holds for error codes not listed here as well.
inline bool pl3DFailed(pl3DResult r) { return r < 0; }

// Packs four characters with the first in the low byte: 'D', 'X', 'T', '1' gives 0x31545844, which
// reads "DXT1" in little-endian memory. Going through uint8_t stops a negative char from spreading
// its sign over the other bytes.
constexpr uint32_t pl3DMakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Formats.
enum pl3DFormat : uint32_t
{
    // Zero is no format; pl3DPresentParameters uses it as the unset depth-stencil format.
    pl3DFMT_UNKNOWN = 0,
    // Channels are named from the high bits down, so A8R8G8B8 has blue in the low byte and lies in
    // memory as B, G, R, A on a little-endian machine.
    pl3DFMT_R8G8B8 = 20, pl3DFMT_A8R8G8B8 = 21, pl3DFMT_X8R8G8B8 = 22, pl3DFMT_R5G6B5 = 23,
    pl3DFMT_X1R5G5B5 = 24, pl3DFMT_A1R5G5B5 = 25, pl3DFMT_A4R4G4B4 = 26, pl3DFMT_R3G3B2 = 27,
    pl3DFMT_A8 = 28, pl3DFMT_A8R3G3B2 = 29, pl3DFMT_X4R4G4B4 = 30, pl3DFMT_A2B10G10R10 = 31,
    // Red is in the low byte here, so red and blue are swapped compared with A8R8G8B8.
    pl3DFMT_A8B8G8R8 = 32, pl3DFMT_X8B8G8R8 = 33, pl3DFMT_G16R16 = 34, pl3DFMT_A2R10G10B10 = 35,
    pl3DFMT_A16B16G16R16 = 36, pl3DFMT_A8P8 = 40, pl3DFMT_P8 = 41, pl3DFMT_L8 = 50, pl3DFMT_A8L8 = 51,
    pl3DFMT_A4L4 = 52, pl3DFMT_V8U8 = 60, pl3DFMT_L6V5U5 = 61, pl3DFMT_X8L8V8U8 = 62,
    pl3DFMT_Q8W8V8U8 = 63, pl3DFMT_V16U16 = 64, pl3DFMT_A2W10V10U10 = 67,
    // These ids are four-character codes, far above the small numbers, so a table indexed directly
    // by format id will not work.
    pl3DFMT_UYVY = pl3DMakeFourCC('U', 'Y', 'V', 'Y'), pl3DFMT_R8G8_B8G8 = pl3DMakeFourCC('R', 'G', 'B', 'G'),
    pl3DFMT_YUY2 = pl3DMakeFourCC('Y', 'U', 'Y', '2'), pl3DFMT_G8R8_G8B8 = pl3DMakeFourCC('G', 'R', 'G', 'B'),
    // The DXT formats store 4 x 4 pixel blocks, so pitches, offsets and lock edges count in blocks
    // and not in pixels.
    pl3DFMT_DXT1 = pl3DMakeFourCC('D', 'X', 'T', '1'), pl3DFMT_DXT2 = pl3DMakeFourCC('D', 'X', 'T', '2'),
    pl3DFMT_DXT3 = pl3DMakeFourCC('D', 'X', 'T', '3'), pl3DFMT_DXT4 = pl3DMakeFourCC('D', 'X', 'T', '4'),
    pl3DFMT_DXT5 = pl3DMakeFourCC('D', 'X', 'T', '5'),
    // The depth ids are not a closed range: L16 is 81, a luminance format in their midst, so a
    // test such as 70 to 83 would misjudge it.
    pl3DFMT_D16_LOCKABLE = 70, pl3DFMT_D32 = 71, pl3DFMT_D15S1 = 73, pl3DFMT_D24S8 = 75, pl3DFMT_D24X8 = 77,
    pl3DFMT_D24X4S4 = 79, pl3DFMT_D16 = 80, pl3DFMT_L16 = 81, pl3DFMT_D32F_LOCKABLE = 82, pl3DFMT_D24FS8 = 83,
    // The first three describe buffer contents, not pixels; they appear in pl3DBufferDesc.
    pl3DFMT_VERTEXDATA = 100, pl3DFMT_INDEX16 = 101, pl3DFMT_INDEX32 = 102, pl3DFMT_Q16W16V16U16 = 110,
    pl3DFMT_MULTI2_ARGB8 = pl3DMakeFourCC('M', 'E', 'T', '1'),
    pl3DFMT_R16F = 111, pl3DFMT_G16R16F = 112, pl3DFMT_A16B16G16R16F = 113,
    pl3DFMT_R32F = 114, pl3DFMT_G32R32F = 115, pl3DFMT_A32B32G32R32F = 116, pl3DFMT_CxV8U8 = 117,
};

// Resource types, usages, pools, lock flags.
enum : uint32_t
{
    pl3DRTYPE_SURFACE = 1, pl3DRTYPE_VOLUME = 2, pl3DRTYPE_TEXTURE = 3, pl3DRTYPE_VOLUMETEXTURE = 4,
    pl3DRTYPE_CUBETEXTURE = 5, pl3DRTYPE_VERTEXBUFFER = 6, pl3DRTYPE_INDEXBUFFER = 7,
};
enum : uint32_t
{
    // Single bits that may be combined, unlike the resource types above, which are plain numbers.
    pl3DUSAGE_RENDERTARGET = 0x1, pl3DUSAGE_DEPTHSTENCIL = 0x2, pl3DUSAGE_WRITEONLY = 0x8,
    pl3DUSAGE_SOFTWAREPROCESSING = 0x10, pl3DUSAGE_DONOTCLIP = 0x20, pl3DUSAGE_POINTS = 0x40,
    pl3DUSAGE_RTPATCHES = 0x80, pl3DUSAGE_NPATCHES = 0x100, pl3DUSAGE_DYNAMIC = 0x200,
    pl3DUSAGE_AUTOGENMIPMAP = 0x400, pl3DUSAGE_DMAP = 0x4000,
};
// The pool decides where storage lives: a standalone pl3DSurface gets a GL texture for DEFAULT and
// CPU memory for the others.
enum pl3DPool : uint32_t { pl3DPOOL_DEFAULT = 0, pl3DPOOL_MANAGED = 1, pl3DPOOL_SYSTEMMEM = 2, pl3DPOOL_SCRATCH = 3 };
enum : uint32_t
{
    // Combinable bits. pl3DSurface acts on two of them: READONLY skips the upload at unlock,
    // DISCARD skips the read-back at lock.
    pl3DLOCK_READONLY = 0x10, pl3DLOCK_NOSYSLOCK = 0x800, pl3DLOCK_NOOVERWRITE = 0x1000,
    pl3DLOCK_DISCARD = 0x2000, pl3DLOCK_DONOTWAIT = 0x4000, pl3DLOCK_NO_DIRTY_UPDATE = 0x8000,
};

// Device creation, presentation, clearing.
enum : uint32_t { pl3DDEVTYPE_HAL = 1, pl3DDEVTYPE_REF = 2, pl3DDEVTYPE_SW = 3 };
enum : uint32_t
{
    // Bits to combine, but the three vertex-processing modes are alternatives.
    pl3DCREATE_FPU_PRESERVE = 0x2, pl3DCREATE_MULTITHREADED = 0x4, pl3DCREATE_PUREDEVICE = 0x10,
    pl3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20, pl3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    pl3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
};
enum : uint32_t { pl3DSWAPEFFECT_DISCARD = 1, pl3DSWAPEFFECT_FLIP = 2, pl3DSWAPEFFECT_COPY = 3 };
// IMMEDIATE is the top bit and not a count of 0, which already means DEFAULT; the u suffix keeps
// it unsigned.
enum : uint32_t { pl3DPRESENT_INTERVAL_DEFAULT = 0, pl3DPRESENT_INTERVAL_ONE = 1, pl3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u };
enum : uint32_t { pl3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1 };
// Bits, so one clear can cover several buffers: target and depth together are 3.
enum : uint32_t { pl3DCLEAR_TARGET = 1, pl3DCLEAR_ZBUFFER = 2, pl3DCLEAR_STENCIL = 4 };
enum : uint32_t { pl3DADAPTER_DEFAULT = 0 };

// Primitive types, transform slots, light types, cube faces, queries.
enum pl3DPrimitiveType : uint32_t
{
    // The vertex count follows from the type: n triangles need 3n vertices as a list but n + 2 as
    // a strip or fan.
    pl3DPT_POINTLIST = 1, pl3DPT_LINELIST = 2, pl3DPT_LINESTRIP = 3, pl3DPT_TRIANGLELIST = 4,
    pl3DPT_TRIANGLESTRIP = 5, pl3DPT_TRIANGLEFAN = 6,
};
// TEXTURE0 and WORLD are the first of a run: texture stage 3 uses slot 19.
enum : uint32_t { pl3DTS_VIEW = 2, pl3DTS_PROJECTION = 3, pl3DTS_TEXTURE0 = 16, pl3DTS_WORLD = 256 };
// Index 0 gives 256, the same slot as pl3DTS_WORLD; index 3 gives 259.
constexpr uint32_t pl3DTS_WORLDMATRIX(uint32_t index) { return 256 + index; }
enum pl3DLightType : uint32_t { pl3DLIGHT_POINT = 1, pl3DLIGHT_SPOT = 2, pl3DLIGHT_DIRECTIONAL = 3 };
enum : uint32_t
{
    // The order matches GL's cube face targets. pl3DSurface adds the face number to the positive X
    // target, so renumbering would send uploads to the wrong face.
    pl3DCUBEMAP_FACE_POSITIVE_X = 0, pl3DCUBEMAP_FACE_NEGATIVE_X = 1, pl3DCUBEMAP_FACE_POSITIVE_Y = 2,
    pl3DCUBEMAP_FACE_NEGATIVE_Y = 3, pl3DCUBEMAP_FACE_POSITIVE_Z = 4, pl3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};
enum : uint32_t
{
    pl3DQUERYTYPE_VCACHE = 4, pl3DQUERYTYPE_RESOURCEMANAGER = 5, pl3DQUERYTYPE_VERTEXSTATS = 6,
    pl3DQUERYTYPE_EVENT = 8, pl3DQUERYTYPE_OCCLUSION = 9,
};
// END and FLUSH share the value 1 because they belong to different calls, issuing a query and
// fetching its data.
enum : uint32_t { pl3DISSUE_END = 1, pl3DISSUE_BEGIN = 2, pl3DGETDATA_FLUSH = 1 };

// Render states (ids and values).
enum : uint32_t
{
    // The ids have gaps and mix value kinds: switches, enumerated values, colours, bit masks and
    // floats stored as bits such as FOGEND.
    pl3DRS_ZENABLE = 7, pl3DRS_FILLMODE = 8, pl3DRS_SHADEMODE = 9, pl3DRS_ZWRITEENABLE = 14,
    pl3DRS_ALPHATESTENABLE = 15, pl3DRS_LASTPIXEL = 16, pl3DRS_SRCBLEND = 19, pl3DRS_DESTBLEND = 20,
    pl3DRS_CULLMODE = 22, pl3DRS_ZFUNC = 23, pl3DRS_ALPHAREF = 24, pl3DRS_ALPHAFUNC = 25,
    pl3DRS_DITHERENABLE = 26, pl3DRS_ALPHABLENDENABLE = 27, pl3DRS_FOGENABLE = 28,
    pl3DRS_SPECULARENABLE = 29, pl3DRS_FOGCOLOR = 34, pl3DRS_FOGTABLEMODE = 35, pl3DRS_FOGSTART = 36,
    pl3DRS_FOGEND = 37, pl3DRS_FOGDENSITY = 38, pl3DRS_RANGEFOGENABLE = 48, pl3DRS_STENCILENABLE = 52,
    pl3DRS_STENCILFAIL = 53, pl3DRS_STENCILZFAIL = 54, pl3DRS_STENCILPASS = 55, pl3DRS_STENCILFUNC = 56,
    pl3DRS_STENCILREF = 57, pl3DRS_STENCILMASK = 58, pl3DRS_STENCILWRITEMASK = 59,
    // WRAP0 starts a run of eight ids, 128 to 135, which ends just before CLIPPING.
    pl3DRS_TEXTUREFACTOR = 60, pl3DRS_WRAP0 = 128, pl3DRS_CLIPPING = 136, pl3DRS_LIGHTING = 137,
    pl3DRS_AMBIENT = 139, pl3DRS_FOGVERTEXMODE = 140, pl3DRS_COLORVERTEX = 141, pl3DRS_LOCALVIEWER = 142,
    pl3DRS_NORMALIZENORMALS = 143, pl3DRS_DIFFUSEMATERIALSOURCE = 145, pl3DRS_SPECULARMATERIALSOURCE = 146,
    pl3DRS_AMBIENTMATERIALSOURCE = 147, pl3DRS_EMISSIVEMATERIALSOURCE = 148, pl3DRS_VERTEXBLEND = 151,
    pl3DRS_CLIPPLANEENABLE = 152, pl3DRS_POINTSIZE = 154, pl3DRS_POINTSIZE_MIN = 155,
    pl3DRS_POINTSPRITEENABLE = 156, pl3DRS_POINTSCALEENABLE = 157, pl3DRS_POINTSCALE_A = 158,
    pl3DRS_POINTSCALE_B = 159, pl3DRS_POINTSCALE_C = 160, pl3DRS_MULTISAMPLEANTIALIAS = 161,
    pl3DRS_MULTISAMPLEMASK = 162, pl3DRS_PATCHEDGESTYLE = 163, pl3DRS_DEBUGMONITORTOKEN = 165,
    pl3DRS_POINTSIZE_MAX = 166, pl3DRS_INDEXEDVERTEXBLENDENABLE = 167, pl3DRS_COLORWRITEENABLE = 168,
    pl3DRS_TWEENFACTOR = 170, pl3DRS_BLENDOP = 171, pl3DRS_POSITIONDEGREE = 172, pl3DRS_NORMALDEGREE = 173,
    pl3DRS_SCISSORTESTENABLE = 174, pl3DRS_SLOPESCALEDEPTHBIAS = 175, pl3DRS_ANTIALIASEDLINEENABLE = 176,
    pl3DRS_MINTESSELLATIONLEVEL = 178, pl3DRS_MAXTESSELLATIONLEVEL = 179, pl3DRS_ADAPTIVETESS_X = 180,
    pl3DRS_ADAPTIVETESS_Y = 181, pl3DRS_ADAPTIVETESS_Z = 182, pl3DRS_ADAPTIVETESS_W = 183,
    pl3DRS_ENABLEADAPTIVETESSELLATION = 184, pl3DRS_TWOSIDEDSTENCILMODE = 185, pl3DRS_CCW_STENCILFAIL = 186,
    pl3DRS_CCW_STENCILZFAIL = 187, pl3DRS_CCW_STENCILPASS = 188, pl3DRS_CCW_STENCILFUNC = 189,
    pl3DRS_COLORWRITEENABLE1 = 190, pl3DRS_COLORWRITEENABLE2 = 191, pl3DRS_COLORWRITEENABLE3 = 192,
    // WRAP8 starts the second run, 198 to 205, so wrap state 9 is 199 and not WRAP0 + 9.
    pl3DRS_BLENDFACTOR = 193, pl3DRS_SRGBWRITEENABLE = 194, pl3DRS_DEPTHBIAS = 195, pl3DRS_WRAP8 = 198,
    pl3DRS_SEPARATEALPHABLENDENABLE = 206, pl3DRS_SRCBLENDALPHA = 207, pl3DRS_DESTBLENDALPHA = 208,
    pl3DRS_BLENDOPALPHA = 209,
};
// One more than the highest id, BLENDOPALPHA, so an array of this size can be indexed by id. A new
// higher id must raise it.
constexpr uint32_t pl3DRS_COUNT = 210; // ids 0 to 209
enum : uint32_t { pl3DZB_FALSE = 0, pl3DZB_TRUE = 1, pl3DZB_USEW = 2 };
enum : uint32_t { pl3DFILL_POINT = 1, pl3DFILL_WIREFRAME = 2, pl3DFILL_SOLID = 3 };
enum : uint32_t { pl3DSHADE_FLAT = 1, pl3DSHADE_GOURAUD = 2, pl3DSHADE_PHONG = 3 };
// The name is the winding that is thrown away, not the one kept: the default CCW draws clockwise
// triangles.
enum : uint32_t { pl3DCULL_NONE = 1, pl3DCULL_CW = 2, pl3DCULL_CCW = 3 };
enum : uint32_t
{
    // Runs in the same order as GL's comparison functions, so LESSEQUAL, 4, corresponds to
    // GL_NEVER + 3. Zero is not a comparison.
    pl3DCMP_NEVER = 1, pl3DCMP_LESS = 2, pl3DCMP_EQUAL = 3, pl3DCMP_LESSEQUAL = 4, pl3DCMP_GREATER = 5,
    pl3DCMP_NOTEQUAL = 6, pl3DCMP_GREATEREQUAL = 7, pl3DCMP_ALWAYS = 8,
};
enum : uint32_t
{
    pl3DBLEND_ZERO = 1, pl3DBLEND_ONE = 2, pl3DBLEND_SRCCOLOR = 3, pl3DBLEND_INVSRCCOLOR = 4,
    pl3DBLEND_SRCALPHA = 5, pl3DBLEND_INVSRCALPHA = 6, pl3DBLEND_DESTALPHA = 7, pl3DBLEND_INVDESTALPHA = 8,
    pl3DBLEND_DESTCOLOR = 9, pl3DBLEND_INVDESTCOLOR = 10, pl3DBLEND_SRCALPHASAT = 11,
    // BLENDFACTOR and its inverse take their factor from the constant colour in
    // pl3DRS_BLENDFACTOR.
    pl3DBLEND_BOTHSRCALPHA = 12, pl3DBLEND_BOTHINVSRCALPHA = 13, pl3DBLEND_BLENDFACTOR = 14,
    pl3DBLEND_INVBLENDFACTOR = 15,
};
enum : uint32_t
{
    // SUBTRACT is source minus destination, REVSUBTRACT destination minus source.
    pl3DBLENDOP_ADD = 1, pl3DBLENDOP_SUBTRACT = 2, pl3DBLENDOP_REVSUBTRACT = 3, pl3DBLENDOP_MIN = 4,
    pl3DBLENDOP_MAX = 5,
};
enum : uint32_t
{
    // The SAT forms stop at the ends of the stencil range, while plain INCR and DECR wrap around.
    pl3DSTENCILOP_KEEP = 1, pl3DSTENCILOP_ZERO = 2, pl3DSTENCILOP_REPLACE = 3, pl3DSTENCILOP_INCRSAT = 4,
    pl3DSTENCILOP_DECRSAT = 5, pl3DSTENCILOP_INVERT = 6, pl3DSTENCILOP_INCR = 7, pl3DSTENCILOP_DECR = 8,
};
enum : uint32_t { pl3DFOG_NONE = 0, pl3DFOG_EXP = 1, pl3DFOG_EXP2 = 2, pl3DFOG_LINEAR = 3 };
// MATERIAL is 0, so the ambient and emissive sources, which the default render table does not
// list, start at the material.
enum : uint32_t { pl3DMCS_MATERIAL = 0, pl3DMCS_COLOR1 = 1, pl3DMCS_COLOR2 = 2 };

// Texture stage states (ids and values).
enum : uint32_t
{
    pl3DTSS_COLOROP = 1, pl3DTSS_COLORARG1 = 2, pl3DTSS_COLORARG2 = 3, pl3DTSS_ALPHAOP = 4,
    // The four matrix ids run m00, m01, m10, m11, the same order as uBumpEnv in the translated
    // pixel programs.
    pl3DTSS_ALPHAARG1 = 5, pl3DTSS_ALPHAARG2 = 6, pl3DTSS_BUMPENVMAT00 = 7, pl3DTSS_BUMPENVMAT01 = 8,
    pl3DTSS_BUMPENVMAT10 = 9, pl3DTSS_BUMPENVMAT11 = 10, pl3DTSS_TEXCOORDINDEX = 11,
    pl3DTSS_BUMPENVLSCALE = 22, pl3DTSS_BUMPENVLOFFSET = 23, pl3DTSS_TEXTURETRANSFORMFLAGS = 24,
    pl3DTSS_COLORARG0 = 26, pl3DTSS_ALPHAARG0 = 27, pl3DTSS_RESULTARG = 28, pl3DTSS_CONSTANT = 32,
};
// The ids have holes, 12 to 21 among them, so an array of this size carries unused entries in
// exchange for direct indexing.
constexpr uint32_t pl3DTSS_COUNT = 33;  // ids 0 to 32
constexpr uint32_t pl3DMAX_STAGES = 8;
enum : uint32_t
{
    // Numbering starts at 1 for DISABLE, so a zeroed stage table does not hold a valid operation;
    // pl3DDefaultStageState supplies the real start values.
    pl3DTOP_DISABLE = 1, pl3DTOP_SELECTARG1 = 2, pl3DTOP_SELECTARG2 = 3, pl3DTOP_MODULATE = 4,
    pl3DTOP_MODULATE2X = 5, pl3DTOP_MODULATE4X = 6, pl3DTOP_ADD = 7, pl3DTOP_ADDSIGNED = 8,
    pl3DTOP_ADDSIGNED2X = 9, pl3DTOP_SUBTRACT = 10, pl3DTOP_ADDSMOOTH = 11, pl3DTOP_BLENDDIFFUSEALPHA = 12,
    pl3DTOP_BLENDTEXTUREALPHA = 13, pl3DTOP_BLENDFACTORALPHA = 14, pl3DTOP_BLENDTEXTUREALPHAPM = 15,
    pl3DTOP_BLENDCURRENTALPHA = 16, pl3DTOP_PREMODULATE = 17, pl3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    pl3DTOP_MODULATECOLOR_ADDALPHA = 19, pl3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    pl3DTOP_MODULATEINVCOLOR_ADDALPHA = 21, pl3DTOP_BUMPENVMAP = 22, pl3DTOP_BUMPENVMAPLUMINANCE = 23,
    pl3DTOP_DOTPRODUCT3 = 24, pl3DTOP_MULTIPLYADD = 25, pl3DTOP_LERP = 26,
};
enum : uint32_t
{
    // The low four bits pick the source and the two higher bits modify it: 0x12 is the inverted
    // texture value and 0x22 its alpha in all channels. Mask with SELECTMASK before comparing
    // sources.
    pl3DTA_DIFFUSE = 0, pl3DTA_CURRENT = 1, pl3DTA_TEXTURE = 2, pl3DTA_TFACTOR = 3, pl3DTA_SPECULAR = 4,
    pl3DTA_TEMP = 5, pl3DTA_CONSTANT = 6, pl3DTA_SELECTMASK = 0xF, pl3DTA_COMPLEMENT = 0x10,
    pl3DTA_ALPHAREPLICATE = 0x20,
};
enum : uint32_t
{
    // These occupy the upper half of a TEXCOORDINDEX value and leave the set number below: 0x20001
    // means camera-space position together with index 1.
    pl3DTSS_TCI_PASSTHRU = 0, pl3DTSS_TCI_CAMERASPACENORMAL = 0x10000, pl3DTSS_TCI_CAMERASPACEPOSITION = 0x20000,
    pl3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000, pl3DTSS_TCI_SPHEREMAP = 0x40000,
};
// PROJECTED is a flag added to a count: 259 is three coordinates with the last one as divisor.
enum : uint32_t { pl3DTTFF_DISABLE = 0, pl3DTTFF_COUNT1 = 1, pl3DTTFF_COUNT2 = 2, pl3DTTFF_COUNT3 = 3, pl3DTTFF_COUNT4 = 4, pl3DTTFF_PROJECTED = 256 };

// Sampler states (ids and values).
enum : uint32_t
{
    pl3DSAMP_ADDRESSU = 1, pl3DSAMP_ADDRESSV = 2, pl3DSAMP_ADDRESSW = 3, pl3DSAMP_BORDERCOLOR = 4,
    pl3DSAMP_MAGFILTER = 5, pl3DSAMP_MINFILTER = 6, pl3DSAMP_MIPFILTER = 7, pl3DSAMP_MIPMAPLODBIAS = 8,
    pl3DSAMP_MAXMIPLEVEL = 9, pl3DSAMP_MAXANISOTROPY = 10, pl3DSAMP_SRGBTEXTURE = 11,
    pl3DSAMP_ELEMENTINDEX = 12, pl3DSAMP_DMAPOFFSET = 13,
};
// Sized for ids 0 to DMAPOFFSET; id 0 itself names no state.
constexpr uint32_t pl3DSAMP_COUNT = 14; // ids 0 to 13
constexpr uint32_t pl3DMAX_SAMPLERS = 8;
enum : uint32_t { pl3DTADDRESS_WRAP = 1, pl3DTADDRESS_MIRROR = 2, pl3DTADDRESS_CLAMP = 3, pl3DTADDRESS_BORDER = 4, pl3DTADDRESS_MIRRORONCE = 5 };
// NONE is meaningful for the mip filter, where it turns mipmapping off.
enum : uint32_t { pl3DTEXF_NONE = 0, pl3DTEXF_POINT = 1, pl3DTEXF_LINEAR = 2, pl3DTEXF_ANISOTROPIC = 3 };

// Flexible vertex format codes.
enum : uint32_t
{
    // The position kinds are values of a masked field, not separate bits: XYZB1, 0x6, contains the
    // bits of both XYZ and XYZRHW. Apply POSITION_MASK first, then compare for equality.
    pl3DFVF_POSITION_MASK = 0x400E, pl3DFVF_XYZ = 0x2, pl3DFVF_XYZRHW = 0x4, pl3DFVF_XYZB1 = 0x6,
    pl3DFVF_XYZB2 = 0x8, pl3DFVF_XYZB3 = 0xA, pl3DFVF_XYZB4 = 0xC, pl3DFVF_XYZB5 = 0xE, pl3DFVF_XYZW = 0x4002,
    pl3DFVF_NORMAL = 0x10, pl3DFVF_PSIZE = 0x20, pl3DFVF_DIFFUSE = 0x40, pl3DFVF_SPECULAR = 0x80,
    // The count of coordinate sets is a number in bits 8 to 11: 0x300 masked and shifted by 8
    // gives 3.
    pl3DFVF_TEXCOUNT_MASK = 0xF00, pl3DFVF_TEXCOUNT_SHIFT = 8, pl3DFVF_LASTBETA_UBYTE4 = 0x1000,
    pl3DFVF_LASTBETA_D3DCOLOR = 0x8000,
};
// The argument is a count and not an index: pl3DFVF_TEX(2), 0x200, declares sets 0 and 1.
constexpr uint32_t pl3DFVF_TEX(uint32_t count) { return count << 8; }
// Size codes of texture coordinate set `index`: 2 floats unless told otherwise.
constexpr uint32_t pl3DFVF_TEXCOORDSIZE1(uint32_t index) { return 3u << (index * 2 + 16); }
// Two floats is code 0, so OR-ing it in changes nothing; it only lets a format spell the size out.
constexpr uint32_t pl3DFVF_TEXCOORDSIZE2(uint32_t) { return 0; }
// Each set has a two-bit field from bit 16 up, so index 1 gives 1 << 18 = 0x40000. The index must
// stay within 0 to 7, as a larger one shifts past the 32-bit word.
constexpr uint32_t pl3DFVF_TEXCOORDSIZE3(uint32_t index) { return 1u << (index * 2 + 16); }
constexpr uint32_t pl3DFVF_TEXCOORDSIZE4(uint32_t index) { return 2u << (index * 2 + 16); }

// Vertex declarations.
enum : uint8_t
{
    pl3DDECLTYPE_FLOAT1 = 0, pl3DDECLTYPE_FLOAT2 = 1, pl3DDECLTYPE_FLOAT3 = 2, pl3DDECLTYPE_FLOAT4 = 3,
    pl3DDECLTYPE_D3DCOLOR = 4, pl3DDECLTYPE_UBYTE4 = 5, pl3DDECLTYPE_SHORT2 = 6, pl3DDECLTYPE_SHORT4 = 7,
    // A trailing N means normalized: byte 255 reads as 1.0 in UBYTE4N but as 255.0 in UBYTE4.
    pl3DDECLTYPE_UBYTE4N = 8, pl3DDECLTYPE_SHORT2N = 9, pl3DDECLTYPE_SHORT4N = 10, pl3DDECLTYPE_USHORT2N = 11,
    pl3DDECLTYPE_USHORT4N = 12, pl3DDECLTYPE_UDEC3 = 13, pl3DDECLTYPE_DEC3N = 14, pl3DDECLTYPE_FLOAT16_2 = 15,
    pl3DDECLTYPE_FLOAT16_4 = 16, pl3DDECLTYPE_UNUSED = 17,
};
enum : uint8_t { pl3DDECLMETHOD_DEFAULT = 0 };
enum : uint8_t
{
    // POSITION is still to be transformed, whereas POSITIONT is already in screen space.
    pl3DDECLUSAGE_POSITION = 0, pl3DDECLUSAGE_BLENDWEIGHT = 1, pl3DDECLUSAGE_BLENDINDICES = 2,
    pl3DDECLUSAGE_NORMAL = 3, pl3DDECLUSAGE_PSIZE = 4, pl3DDECLUSAGE_TEXCOORD = 5, pl3DDECLUSAGE_TANGENT = 6,
    pl3DDECLUSAGE_BINORMAL = 7, pl3DDECLUSAGE_TESSFACTOR = 8, pl3DDECLUSAGE_POSITIONT = 9,
    pl3DDECLUSAGE_COLOR = 10, pl3DDECLUSAGE_FOG = 11, pl3DDECLUSAGE_DEPTH = 12, pl3DDECLUSAGE_SAMPLE = 13,
};
// The members add up to 8 bytes without padding, so an array of elements has a fixed stride.
struct pl3DVertexElement
{
    uint16_t stream;     // 0xFF ends a declaration
    uint16_t offset;     // bytes from the start of the vertex
    uint8_t type;        // pl3DDECLTYPE_*
    uint8_t method;      // pl3DDECLMETHOD_DEFAULT
    uint8_t usage;       // pl3DDECLUSAGE_*
    // Separates elements of the same usage, such as texture coordinate sets 0 and 1.
    uint8_t usageIndex;
};
// Closes an element array that has no separate length. 0xFF cannot be mistaken for a stream, as
// those number 0 to 15.
constexpr pl3DVertexElement pl3DDECL_END = {0xFF, 0, pl3DDECLTYPE_UNUSED, 0, 0, 0};
constexpr uint32_t pl3DMAX_STREAMS = 16;

// Capabilities.
enum : uint32_t { pl3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000, pl3DDEVCAPS_PUREDEVICE = 0x100000 };
enum : uint32_t { pl3DPTEXTURECAPS_POW2 = 0x2, pl3DPTEXTURECAPS_CUBEMAP = 0x800, pl3DPTEXTURECAPS_MIPMAP = 0x4000 };

// Plain structures.
struct pl3DRect { int32_t left, top, right, bottom; };
struct pl3DBox { uint32_t left, top, right, bottom, front, back; };
// With row vectors, transforms apply from left to right, world * view * projection, and a
// translation sits in m[3][0] to m[3][2].
struct pl3DMatrix { float m[4][4]; }; // rows; a point is a row vector multiplied on the left
struct pl3DVector { float x, y, z; };
struct pl3DColorValue { float r, g, b, a; };

struct pl3DViewport
{
    uint32_t x, y, width, height; // pixels of the render target
    float minZ, maxZ;             // depth range, 0 to 1
};

struct pl3DMaterial
{
    pl3DColorValue diffuse, ambient, specular, emissive;
    float power;
};

struct pl3DLight
{
    uint32_t type; // pl3DLIGHT_*
    pl3DColorValue diffuse, specular, ambient;
    pl3DVector position, direction; // world space
    float range;
    float falloff;
    // Constant, linear and quadratic terms: the light is divided by a0 + a1 * d + a2 * d * d at
    // distance d.
    float attenuation0, attenuation1, attenuation2;
    float theta; // inner cone angle, radians
    float phi;   // outer cone angle, radians
};

struct pl3DDisplayMode
{
    uint32_t width, height, refreshRate; // pixels, Hz
    uint32_t format;                     // pl3DFormat
};

// A default-constructed object describes a window-sized X8R8G8B8 back buffer in windowed mode
// without a depth buffer.
struct pl3DPresentParameters
{
    uint32_t backBufferWidth = 0;  // 0: the window's client size
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = pl3DFMT_X8R8G8B8;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t swapEffect = pl3DSWAPEFFECT_DISCARD;
    uint32_t deviceWindow = 0;     // plWindow handle; 0: the focus window
    int32_t windowed = 1;
    int32_t enableAutoDepthStencil = 0;
    uint32_t autoDepthStencilFormat = pl3DFMT_UNKNOWN;
    uint32_t flags = 0;            // pl3DPRESENTFLAG_*
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = pl3DPRESENT_INTERVAL_DEFAULT;
};

// The text sits in fixed arrays inside the structure, so a copy is complete by itself; a
// description has room for 511 characters and its terminator.
struct pl3DAdapterIdentifier
{
    char driver[512];
    char description[512];
    char deviceName[32];
    uint32_t vendorId, deviceId, subSysId, revision;
};

struct pl3DCaps
{
    uint32_t deviceType;
    uint32_t adapterOrdinal;
    uint32_t devCaps;             // pl3DDEVCAPS_*
    uint32_t textureCaps;         // pl3DPTEXTURECAPS_*
    uint32_t maxTextureWidth, maxTextureHeight;
    uint32_t maxTextureAspectRatio;
    uint32_t maxAnisotropy;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
    uint32_t maxActiveLights;
    uint32_t maxUserClipPlanes;
    uint32_t maxVertexBlendMatrices;
    float maxPointSize;
    uint32_t maxPrimitiveCount;
    uint32_t maxVertexIndex;
    uint32_t maxStreams;
    uint32_t maxStreamStride;
    uint32_t vertexShaderVersion; // 2.0 unless set by pl3DInterface::SetShaderVersionsOverride
    uint32_t pixelShaderVersion;
    uint32_t numSimultaneousRTs;
    uint32_t presentationIntervals;
    uint32_t maxCubeTextureSize;  // the largest cube face edge (at most maxTextureWidth)
};

// Member order matters: pl3DSurface::GetDesc fills this by position, so a member inserted or moved
// here would silently shift its values.
struct pl3DSurfaceDesc
{
    uint32_t format;
    uint32_t type;  // pl3DRTYPE_*
    uint32_t usage;
    uint32_t pool;
    uint32_t multiSampleType, multiSampleQuality;
    uint32_t width, height;
};

struct pl3DBufferDesc
{
    uint32_t format; // pl3DFMT_VERTEXDATA, INDEX16 or INDEX32
    uint32_t type;
    uint32_t usage;
    uint32_t pool;
    uint32_t size; // bytes
    uint32_t fvf;  // vertex buffers
};

// Filled by a lock and meant for use only until the matching unlock, which may free the staging
// memory behind bits.
struct pl3DLockedRect
{
    // Step rows by this value and never by width times pixel size; for a staging copy it depends
    // on the locked rectangle's width, not the surface's.
    int32_t pitch; // bytes from one row (or row of 4 x 4 blocks) to the next
    void* bits;
};
